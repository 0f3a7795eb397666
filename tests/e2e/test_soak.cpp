// Restaurant terminals (three unless told) and the back office in a network namespace of
// their own, each making a random change every 100-300 ms (dishes added and
// taken away, orders opened, moved to another table, sent to the kitchen and
// placed) while the datagrams are cut off for a third of the time and the
// server refuses some sales. At the end every terminal's stored carts equal
// the server's, no placed order is open anywhere, every sale is on the server
// once, every kitchen ticket arrived whole, and no terminal crashed.
//   KASSORA_SOAK_SECONDS: how long the terminals change things (default 30).
//   KASSORA_SOAK_TERMINALS: how many terminals (default 3).
//   KASSORA_SOAK_SEED: the seed of the random changes (printed at the start
//   and with any failure, so a failed run can be made again).
#include "e2e_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>

#include <map>

using e2e::Terminal;

namespace {

// Dishes that go straight into the cart (no size or portion to choose), at
// the top of the menu so their cards are on screen.
const QStringList kDishes = {"Paneer Tikka", "Veg Spring Roll", "Hara Bhara Kabab", "Gobi Manchurian"};
const QByteArray kCut("\x1d\x56\x42\x00", 4);

// The slots that hold dishes, as comparable JSON (member order and 60/60.0 do not matter).
QJsonObject withLines(const QJsonObject &carts)
{
    QJsonObject out;
    for (auto it = carts.begin(); it != carts.end(); ++it)
        if (it.value().isArray() && !it.value().toArray().isEmpty())
            out.insert(it.key(), it.value());
    return out;
}

bool isOrderKey(const QString &key)
{
    return key.startsWith("Pickup #") || key.startsWith("Delivery #");
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

    struct Driven {
        std::unique_ptr<Terminal> terminal;
        QStringList script; // the commands of the change under way
        QString sent;       // the last command sent
        int changes = 0;
        QString active;
    };

    const quint32 m_seed = qEnvironmentVariableIsSet("KASSORA_SOAK_SEED")
        ? quint32(qEnvironmentVariable("KASSORA_SOAK_SEED").toULong())
        : QRandomGenerator::securelySeeded().generate();
    QRandomGenerator m_random{m_seed};
    std::vector<Driven> m_terminals;
    QStringList m_tables;
    QElapsedTimer m_clock;
    qint64 m_deadline = 0;
    bool m_stopping = false;
    // Per pickup/delivery key: when it was last opened and last placed (wall-clock ms; a sale by the terminal's own clock).
    std::map<QString, qint64> m_opened, m_placed;
    QStringList m_invoices;     // RES-… of orders the server took at once
    std::map<QString, QString> m_invoiceSlots; // each RES-… and the slot it was placed from
    std::map<QString, QStringList> m_soldOrders; // "slot|order id" → the invoices (or offline ids) that sold it
    QStringList m_queuedIds;    // OFF-… of orders queued on a terminal
    int m_kotsSent = 0, m_kotsFailed = 0, m_notPlaced = 0;
    QStringList m_problems;     // answers no terminal should give

    QString pick(const QStringList &from) { return from.at(int(m_random.bounded(quint32(from.size())))); }

    // One random change, as a short script of commands.
    QStringList randomChange(const Driven &driven)
    {
        const QString dish = "dish_" + pick(kDishes);
        const QString slot = m_random.bounded(4) == 0 && !driven.active.isEmpty() ? driven.active : pick(m_tables);
        const quint32 roll = m_random.bounded(100);
        if (roll < 40)
            return {"slot " + slot, "tap " + dish};
        if (roll < 55)
            return {"slot " + slot, "minus " + dish.mid(5)};
        if (roll < 65)
            return {QString("new ") + (m_random.bounded(2) ? "Pickup" : "Delivery"), "tap " + dish, "tap " + dish};
        if (roll < 75)
            return {"slot " + slot, "tap " + dish, "swaps"};
        if (roll < 85)
            return {"slot " + slot, "tap " + dish, "kot"};
        // Placing: orders need a customer first.
        if (isOrderKey(slot))
            return {"slot " + slot, "tap " + dish, "customer", "place"};
        return {"slot " + slot, "tap " + dish, "place"};
    }

    void next(Driven &driven)
    {
        if (driven.script.isEmpty()) {
            if (m_stopping || m_clock.elapsed() >= m_deadline)
                return;
            ++driven.changes;
            driven.script = randomChange(driven);
        }
        const QString command = driven.script.takeFirst();
        driven.sent = command;
        driven.terminal->send(command, [this, &driven, command](const QString &answer) {
            answered(driven, command, answer);
            if (driven.script.isEmpty())
                QTimer::singleShot(100 + int(m_random.bounded(201)), [this, &driven] { next(driven); });
            else
                next(driven);
        });
    }

    void answered(Driven &driven, const QString &command, const QString &answer)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (command.startsWith("slot ") && answer == "missing") {
            driven.script.clear(); // the slot went meanwhile: this change is not made
            driven.active.clear();
        } else if (answer.startsWith("active ")) {
            driven.active = answer.mid(7);
            if (command.startsWith("new ") || command.startsWith("swap "))
                m_opened[driven.active] = now;
        } else if (command == "swaps") {
            const QStringList targets = answer.mid(6).split('|', Qt::SkipEmptyParts);
            if (!targets.isEmpty())
                driven.script.prepend("swap " + pick(targets));
        } else if (command == "place") {
            // When the terminal had the sale done, not when this driver heard of it.
            const QString invoice = answer.section(' ', 1, 1);
            const qint64 doneAt = answer.section(' ', 2, 2).toLongLong();
            const QStringList orders = answer.section(' ', 3, 3).split(',', Qt::SkipEmptyParts);
            const QString placed = answer.section(' ', 4);
            if (invoice.startsWith("RES-") || invoice.startsWith("OFF-")) {
                for (const QString &order : orders) {
                    if (order == "-")
                        continue;
                    m_soldOrders[placed + '|' + order].append(invoice);
                }
            }
            if (invoice.startsWith("RES-")) {
                m_invoices.append(invoice);
                m_invoiceSlots[invoice] = placed;
            } else if (invoice.startsWith("OFF-")) {
                m_queuedIds.append(invoice);
            } else {
                ++m_notPlaced; // the slot was emptied by another terminal meanwhile
                return;
            }
            if (isOrderKey(placed))
                m_placed[placed] = doneAt;
        } else if (command == "kot") {
            if (answer.startsWith("kot sent"))
                ++m_kotsSent;
            else if (answer.contains("offline or out of paper"))
                ++m_kotsFailed;
        } else if (answer.isEmpty() || answer.startsWith("error")) {
            m_problems.append(command + " → " + (answer.isEmpty() ? QString("no answer") : answer));
        }
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS"))
            QSKIP("needs a network namespace of its own (run as root through netns-run)");
        QVERIFY(e2e::run({"ip", "link", "set", "lo", "up"}));
    }

    void cleanupTestCase() { e2e::removeBroadcastLink(); }

    void init() { qInfo().noquote() << "soak seed" << m_seed << "(KASSORA_SOAK_SEED to run it again)"; }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "soak failed with seed" << m_seed;
    }

    void terminalsAgreeAfterAStorm()
    {
        const int seconds = qEnvironmentVariableIsSet("KASSORA_SOAK_SECONDS")
            ? qEnvironmentVariableIntValue("KASSORA_SOAK_SECONDS") : 30;
        QVERIFY(e2e::addBroadcastRoute());
        e2e::BackOffice backOffice;
        QVERIFY(backOffice.start());
        e2e::KitchenPrinter printer;

        const int terminals = qEnvironmentVariableIsSet("KASSORA_SOAK_TERMINALS")
            ? qMax(2, qEnvironmentVariableIntValue("KASSORA_SOAK_TERMINALS")) : 3;
        for (int i = 0; i < terminals; ++i) {
            Driven driven;
            driven.terminal = std::make_unique<Terminal>(backOffice.apiUrl());
            QVERIFY2(driven.terminal->nextLine() == "ready", qPrintable(driven.terminal->errors()));
            QCOMPARE(driven.terminal->ask(QString("printer 127.0.0.1 %1").arg(printer.port())), QString("ok"));
            m_terminals.push_back(std::move(driven));
        }
        m_tables = m_terminals[0].terminal->ask("tables").mid(7).split('|');
        QVERIFY(m_tables.size() >= 4);

        m_clock.start();
        m_deadline = qint64(seconds) * 1000;
        for (Driven &driven : m_terminals)
            next(driven);
        // A third of the time no datagram gets through; now and then the server refuses a sale.
        bool cut = false;
        int refusals = 0;
        while (m_clock.elapsed() < m_deadline) {
            QTest::qWait(250);
            const double at = double(m_clock.elapsed()) / double(m_deadline);
            if (!cut && at > 0.33 && at < 0.66) {
                QVERIFY(e2e::run({"ip", "route", "del", "default", "dev", "kassora-a"}));
                cut = true;
            } else if (cut && at >= 0.66) {
                QVERIFY(e2e::run({"ip", "route", "add", "default", "dev", "kassora-a"}));
                cut = false;
            }
            if (at > 0.2 && refusals < 4 && m_random.bounded(12) == 0) {
                backOffice.call("POST", "/_faults", R"({"path":"res/sales","method":"POST","status":503,"times":1})");
                ++refusals;
            }
        }
        m_stopping = true;
        const bool answered = QTest::qWaitFor([&] {
            return std::none_of(m_terminals.begin(), m_terminals.end(),
                                [](const Driven &d) { return d.terminal->busy(); });
        }, 60000);
        QStringList silent;
        for (size_t i = 0; i < m_terminals.size(); ++i)
            if (m_terminals[i].terminal->busy())
                silent << QString("terminal %1 (%2) on \"%3\": %4")
                              .arg(i).arg(m_terminals[i].terminal->running() ? "running" : "ended", m_terminals[i].sent,
                                          m_terminals[i].terminal->errors().right(2000));
        QVERIFY2(answered, qPrintable("a terminal stopped answering: " + silent.join("; ")));
        if (cut)
            QVERIFY(e2e::run({"ip", "route", "add", "default", "dev", "kassora-a"}));

        QStringList stats; // outside changes each terminal took, by datagram and by poll
        for (Driven &driven : m_terminals)
            stats << driven.terminal->ask("stats").mid(6).replace(' ', '/');

        // Once quiet, everyone settles on the server's copy by datagrams and polls alone.
        QJsonObject server;
        const auto agreed = [&] {
            server = withLines(backOffice.liveCarts());
            for (Driven &driven : m_terminals) {
                const QString stored = driven.terminal->ask("stored").mid(7);
                if (withLines(QJsonDocument::fromJson(stored.toUtf8()).object()) != server)
                    return false;
            }
            return true;
        };
        const auto explain = [&] {
            for (Driven &driven : m_terminals)
                qWarning().noquote() << "terminal:" << driven.terminal->ask("stored");
            qWarning().noquote() << "server:" << QJsonDocument(server).toJson(QJsonDocument::Compact);
        };
        QElapsedTimer settling;
        settling.start();
        const bool settled = QTest::qWaitFor(agreed, 30000);
        const qint64 settleMs = settling.elapsed();
        if (!settled)
            explain();
        QVERIFY2(settled, "the terminals' stored carts and the server's differ");

        // Each terminal opens its POS tab again, which sends what it queued;
        // the carts stay as they were.
        const QJsonObject before = server;
        for (Driven &driven : m_terminals)
            QCOMPARE(driven.terminal->ask("reopen", 40000), QString("ready"));
        for (Driven &driven : m_terminals)
            QCOMPARE(driven.terminal->askUntil("queued", "queued 0"), QString("queued 0"));
        if (!QTest::qWaitFor(agreed, 10000))
            explain();
        QCOMPARE(server, before);

        // No placed order is open anywhere: no slot, on the server or a
        // terminal, holds a line of an order that was sold from it. (Its
        // number may be taken again, and dishes added while it was being
        // placed stay as a new order.)
        QStringList storedMaps;
        for (Driven &driven : m_terminals)
            storedMaps << driven.terminal->ask("stored").mid(7);
        const QJsonObject fullServer = backOffice.liveCarts();
        const auto stillOpen = [&](const QJsonObject &map, const QString &where) {
            QStringList found;
            for (auto slot = map.begin(); slot != map.end(); ++slot)
                for (const QJsonValue &line : slot.value().toArray())
                    if (m_soldOrders.count(slot.key() + '|' + line.toObject().value("order").toString()))
                        found << QString("%1: %2 holds %3 of order %4, sold as %5")
                                     .arg(where, slot.key(), line.toObject().value("name").toString(),
                                          line.toObject().value("order").toString(),
                                          m_soldOrders[slot.key() + '|' + line.toObject().value("order").toString()].join(","));
            return found;
        };
        QStringList open = stillOpen(fullServer, "server");
        for (qsizetype i = 0; i < storedMaps.size(); ++i)
            open << stillOpen(QJsonDocument::fromJson(storedMaps[i].toUtf8()).object(), QString("terminal %1").arg(i));
        if (!open.isEmpty()) {
            qWarning().noquote() << "server:" << QJsonDocument(fullServer).toJson(QJsonDocument::Compact);
            for (const QString &map : storedMaps)
                qWarning().noquote() << "terminal:" << map;
        }
        QVERIFY2(open.isEmpty(), qPrintable(open.join("; ")));
        // And one placed without naming its order is not open unless opened again since.
        for (const auto &[key, placedAt] : m_placed) {
            const auto opened = m_opened.find(key);
            const bool reopened = opened != m_opened.end() && opened->second > placedAt;
            const bool named = std::any_of(m_soldOrders.begin(), m_soldOrders.end(),
                                           [&key](const auto &sold) { return sold.first.startsWith(key + '|'); });
            if (!reopened && !named)
                QVERIFY2(!server.contains(key), qPrintable(key + " was placed but is still open"));
        }

        // Every sale once: by invoice for those taken at once, by offline id for the queued.
        const QString db = backOffice.database();
        const QStringList invoices = sqliteColumn(db, "SELECT invoice_number FROM res_sales");
        const QStringList offlineIds = sqliteColumn(db, "SELECT offline_id FROM res_sales");
        // No receipt shows another's invoice (two terminals' sales taken for one).
        QStringList shown = m_invoices + m_queuedIds;
        shown.sort();
        for (qsizetype i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] != shown[i - 1], qPrintable(shown[i] + " shown by two sales"));
        for (const QString &invoice : m_invoices)
            QVERIFY2(invoices.count(invoice) == 1, qPrintable(invoice));
        // Each from the slot it was placed from.
        for (const auto &[invoice, slot] : m_invoiceSlots) {
            const QStringList table = sqliteColumn(db, "SELECT table_name FROM res_sales WHERE invoice_number = '"
                                                           + invoice + "'");
            QVERIFY2(table == QStringList{slot}, qPrintable(invoice + " placed from " + slot));
        }
        // A sale queued on one terminal while another sold the same order
        // (datagrams cut, the queue not yet sent) is refused when the queue
        // arrives and kept aside for a person: the order is sold once.
        const QStringList rejects = sqliteColumn(db, "SELECT reason || ' ' || payload FROM sync_rejects");
        int refusedTwice = 0;
        for (const QString &id : m_queuedIds) {
            const bool refusedAsPaid = std::any_of(rejects.begin(), rejects.end(), [&id](const QString &reject) {
                return reject.startsWith("This order was paid already") && reject.contains("\"" + id + "\"");
            });
            refusedTwice += refusedAsPaid ? 1 : 0;
            QVERIFY2(offlineIds.count(id) == (refusedAsPaid ? 0 : 1), qPrintable(id));
        }
        QVERIFY2(rejects.size() == refusedTwice, qPrintable(rejects.join("; ")));
        QCOMPARE(invoices.size(), m_invoices.size() + m_queuedIds.size() - refusedTwice);
        // No order sold twice: of the sales that named it, the server kept one.
        for (const auto &[order, sales] : m_soldOrders) {
            int kept = 0;
            for (const QString &sale : sales)
                kept += (sale.startsWith("OFF-") ? offlineIds.count(sale) : invoices.count(sale)) > 0 ? 1 : 0;
            QVERIFY2(kept == 1, qPrintable(order + " sold as " + sales.join(", ")));
        }

        // Every ticket the terminals counted as sent reached the printer whole.
        QTRY_COMPARE(printer.tickets.size(), m_kotsSent);
        for (const QByteArray &ticket : printer.tickets)
            QVERIFY(ticket.endsWith(kCut));
        QCOMPARE(m_kotsFailed, 0);

        int changes = 0;
        for (Driven &driven : m_terminals) {
            changes += driven.changes;
            QVERIFY2(!driven.terminal->errors().contains("res_terminal:"), qPrintable(driven.terminal->errors()));
        }
        QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join("; ")));
        for (Driven &driven : m_terminals)
            QVERIFY2(driven.terminal->quitCleanly(10000), qPrintable(driven.terminal->errors()));
        qInfo().noquote() << QString("soak (seed %10, %11 terminals): %1 s, %2 changes, %3 placed (%4 queued first, %5 found emptied), "
                                     "%6 kitchen tickets, %7 open slots at the end, settled in %8 ms; "
                                     "changes taken by datagram/poll per terminal: %9")
                                 .arg(seconds).arg(changes).arg(m_invoices.size() + m_queuedIds.size())
                                 .arg(m_queuedIds.size()).arg(m_notPlaced).arg(m_kotsSent).arg(server.size())
                                 .arg(settleMs).arg(stats.join(", ")).arg(m_seed).arg(terminals)
                          + QString("; %1 queued sales refused as sold elsewhere").arg(refusedTwice);
        m_terminals.clear();
    }
};

int main(int argc, char *argv[])
{
    // A long soak takes longer than the test library's 300 s for a function.
    const int seconds = qEnvironmentVariableIntValue("KASSORA_SOAK_SECONDS");
    if (seconds > 120 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(seconds) + 600) * 1000));
    QCoreApplication app(argc, argv);
    TestSoak test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_soak.moc"
