// A restaurant terminal driven through its real QML from another process:
// it signs in through the sign-in screen, opens the POS tab, then answers
// one line per command read from stdin.
//   res_terminal <profile folder> <email> <password> [stored cart map]
// The API base URL comes from KASSORA_API_BASE_URL. Commands:
//   tap <objectName>     click the visible item          → "ok" | "missing"
//   qty <dish name>      the count on the dish's card     → "qty <text>"
//   cart <slot>          the slot's lines as JSON         → "cart <json>"
//   active               the active slot                  → "active <key>"
//   stats                outside changes by datagram/poll → "stats <n> <m>"
//   keys                 the slots held, '|' between      → "keys <k1|k2>"
//   new <Pickup|Delivery> a new order slot, made active   → "active <key>"
//   customer             chooses the first customer       → "customer <name>"
//   place                PLACE ORDER on the active slot   → "placed <invoice> <ms> <orders> <slot>" | "not placed"
//   placeshot <file.png> the same, with a picture of the dialog that answered
//                        (<ms>: this terminal's wall clock when the sale was done;
//                        <orders>: the order ids its lines named, ',' between, "-" for none)
//   minus <dish name>    the card's minus                 → "ok" | "missing"
//   slot <key>           makes the slot active            → "active <key>" | "missing" (no such pill)
//   tables               the table pills, '|' between      → "tables <t1|t2>"
//   swaps                where the active order may move  → "swaps <k1|k2>"
//   swap <target>        moves the active order there     → "active <key>"
//   printer <ip> <port>  adds a kitchen printer           → "ok" | "refused"
//   kot                  PRINT KOT to the last printer     → "kot sent <n>" | "kot <message>"
//   move <target> <n> <dish name>  n of the active slot's dish to target (a table,
//                        new:Pickup, new:Delivery, new:split) → "moved <n> <slot>" | "not moved"
//   stored               pos_master_carts as stored       → "stored <json>"
//   queued               restaurant sales still queued    → "queued <n>"
//   reopen               the Tables tab, then POS again   → "ready" | "error <why>"
//   stamp <objectName>   tap, with the monotonic time just before → "tapped <ns>" | "missing"
//   watch <n> <dish name> answers once a frame shows n on the dish's card,
//                        with the time that frame was made → "seen <ns>" | "seen timeout"
//                        (for the latency bench; other commands go on meanwhile)
//   shot <file.png>      a picture of the window          → "ok" | "refused"
//   quit
#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_pos_screen.h"

#include <QApplication>
#include <QCoroTask>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <iostream>
#include <string>
#include <thread>

namespace {

QQuickView *g_view = nullptr;

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

QQuickItem *item(const QString &name) { return find(g_view->contentItem(), name); }

bool waitFor(const QString &name, int ms = 20000)
{
    return QTest::qWaitFor([&] { return item(name) != nullptr; }, ms);
}

bool click(QQuickItem *target)
{
    if (!target)
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(g_view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(60); // never two presses close enough to read as a double click
    return true;
}

void type(const QString &field, const QString &text)
{
    click(item(field));
    for (const QChar c : text)
        QTest::keyClick(g_view, c.toLatin1());
}

ResPosScreenState *posState()
{
    return g_view->rootObject() ? g_view->rootObject()->findChild<ResPosScreenState *>("resPosState") : nullptr;
}

void reply(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

int fail(const char *why)
{
    std::cerr << "res_terminal: " << why << std::endl;
    return 3;
}

bool popupOpen(const char *name)
{
    QObject *popup = g_view->rootObject() ? g_view->rootObject()->findChild<QObject *>(name) : nullptr;
    return popup && popup->property("opened").toBool();
}

void closeDialog(const QString &button)
{
    if (!button.isEmpty() && waitFor(button, 5000)) {
        QTest::qWait(300); // opened and still
        click(item(button));
    }
}

// Leaves the POS tab for the Tables tab and comes back: the POS screen is
// made afresh and sends what is queued.
// A dialog left open by the storm (a message, a KOT answer) is modal and
// would eat the tab's click, so it is closed first; its name is kept for
// the error line.
QString closeOpenPopups()
{
    QStringList closed;
    if (!g_view->rootObject())
        return {};
    for (QObject *object : g_view->rootObject()->findChildren<QObject *>()) {
        if (object->inherits("QQuickPopup") && object->property("opened").toBool()) {
            closed << (object->objectName().isEmpty() ? QString("unnamed") : object->objectName());
            QMetaObject::invokeMethod(object, "close");
        }
    }
    return closed.join(',');
}

QString reopenPos()
{
    QString closed;
    bool left = false;
    for (int attempt = 0; attempt < 3 && !left; ++attempt) {
        const QString now = closeOpenPopups();
        if (!now.isEmpty())
            closed += (closed.isEmpty() ? "" : ",") + now;
        QTest::qWait(300); // the popup's exit transition
        click(item("bottomTab0"));
        left = QTest::qWaitFor([] { return !posState(); }, 5000);
    }
    if (!left)
        return "error the POS tab stayed" + (closed.isEmpty() ? QString() : " (closed " + closed + ")");
    QTest::qWait(300);
    click(item("bottomTab1"));
    if (!QTest::qWaitFor([] { return posState() && !posState()->loading(); }, 20000))
        return "error the POS tab did not load";
    return "ready";
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One watch at a time: checked as each frame is made (and at once).
void watchDish(const QString &dish, const QString &count)
{
    auto *watch = new QObject(g_view);
    const auto check = [watch, dish, count] {
        QQuickItem *shown = find(item("dish_" + dish), "dishQuantity");
        if (!shown || shown->property("text").toString() != count)
            return false;
        reply(QString("seen %1").arg(monotonicNs()));
        watch->deleteLater();
        return true;
    };
    if (check())
        return;
    QObject::connect(g_view, &QQuickWindow::afterAnimating, watch, [check] { check(); });
    QTimer::singleShot(10000, watch, [watch] {
        reply("seen timeout");
        watch->deleteLater();
    });
}

void answer(const QString &line)
{
    const QString command = line.section(' ', 0, 0);
    const QString argument = line.section(' ', 1);
    ResPosScreenState *state = posState();
    if (command == "quit") {
        QCoreApplication::quit();
    } else if (command == "tap") {
        reply(click(item(argument)) ? "ok" : "missing");
    } else if (command == "stamp") {
        const qint64 at = monotonicNs();
        reply(click(item(argument)) ? QString("tapped %1").arg(at) : QString("missing"));
    } else if (command == "watch") {
        watchDish(argument.section(' ', 1), argument.section(' ', 0, 0));
    } else if (command == "qty") {
        QQuickItem *count = find(item("dish_" + argument), "dishQuantity");
        reply("qty " + (count ? count->property("text").toString() : QString("missing")));
    } else if (!state) {
        reply("error no POS screen");
    } else if (command == "cart") {
        reply("cart " + QString::fromUtf8(json::encode(state->carts().cart(argument))));
    } else if (command == "active") {
        reply("active " + state->activeSlot());
    } else if (command == "keys") {
        reply("keys " + state->carts().keys().join('|'));
    } else if (command == "new") {
        state->createOrderSlot(argument);
        reply("active " + state->activeSlot());
    } else if (command == "customer") {
        const QVariantList found = state->searchCustomers({});
        if (!found.isEmpty())
            state->chooseCustomer(found.first().toMap().value("key").toString());
        reply("customer " + state->customerName());
    } else if (command == "place" || command == "placeshot") {
        const QString placing = state->activeSlot();
        QStringList orders;
        for (const Json &line : state->currentCart())
            if (const QString id = LiveCartSync::orderOfLine(line); !id.isEmpty() && !orders.contains(id))
                orders << id;
        qint64 doneAt = 0;
        QObject when;
        QObject::connect(state, &ResPosScreenState::showReceiptDialog, &when,
                         [&doneAt] { doneAt = QDateTime::currentMSecsSinceEpoch(); });
        QSignalSpy receipt(state, &ResPosScreenState::showReceiptDialog);
        QSignalSpy refused(state, &ResPosScreenState::showErrorModal);
        QSignalSpy askedForCustomer(state, &ResPosScreenState::showCustomerModal);
        state->checkout({});
        const bool shown = QTest::qWaitFor([&] {
            return receipt.count() > 0 || refused.count() > 0 || askedForCustomer.count() > 0;
        }, 30000) && receipt.count() > 0;
        if (command == "placeshot") { // a picture of the dialog that answered, as a person saw it
            QTest::qWait(1000); // the dialog's entrance is over
            g_view->grabWindow().save(argument);
        }
        // The dialog that answered is closed, so the next tap reaches the screen.
        closeDialog(shown ? "receiptClose" : refused.count() > 0 ? "messageOk" : "");
        reply(shown ? QString("placed %1 %2 %3 %4")
                              .arg(receipt.at(0).at(0).toMap().value("invoice").toString())
                              .arg(doneAt)
                              .arg(orders.isEmpty() ? QString("-") : orders.join(','), placing)
                    : QString("not placed"));
    } else if (command == "minus") {
        reply(click(find(item("dish_" + argument), "dishMinus")) ? "ok" : "missing");
    } else if (command == "slot") {
        // Only a slot that has a pill can be chosen, as on the screen.
        if (!state->tablePills().contains(argument) && !state->orderPills().contains(argument))
            return reply("missing");
        state->selectSlot(argument);
        reply("active " + state->activeSlot());
    } else if (command == "tables") {
        reply("tables " + state->tablePills().join('|'));
    } else if (command == "swaps") {
        reply("swaps " + state->swapCandidates().join('|'));
    } else if (command == "swap") {
        state->swapTo(argument);
        reply("active " + state->activeSlot());
    } else if (command == "printer") {
        reply(state->addPrinter("Kitchen", argument.section(' ', 0, 0), argument.section(' ', 1, 1)) ? "ok"
                                                                                                     : "refused");
    } else if (command == "kot") {
        QSignalSpy choice(state, &ResPosScreenState::showKotPrinterChoice);
        QSignalSpy sent(state, &ResPosScreenState::showKotSuccess);
        QSignalSpy refused(state, &ResPosScreenState::showErrorModal);
        state->printKot();
        if (choice.count() > 0) {
            // The printer is chosen in the dialog, as a person would.
            closeDialog(QString("kotPrinter%1").arg(choice.at(0).at(0).toList().size() - 1));
            (void)QTest::qWaitFor([&] { return sent.count() > 0 || refused.count() > 0; }, 15000);
        }
        closeDialog(refused.count() > 0 ? "messageOk" : "");
        if (sent.count() > 0 && QTest::qWaitFor([] { return popupOpen("kotSentPopup"); }, 5000)) {
            QTest::keyClick(g_view, Qt::Key_Escape); // it would close itself a little later
            (void)QTest::qWaitFor([] { return !popupOpen("kotSentPopup"); }, 3000);
        }
        if (sent.count() > 0)
            reply(QString("kot sent %1").arg(sent.at(0).at(0).toList().size()));
        else
            reply("kot " + (refused.count() > 0 ? refused.at(0).at(0).toString() : QString("no answer")));
    } else if (command == "move") {
        const QString target = argument.section(' ', 0, 0);
        const qint64 count = argument.section(' ', 1, 1).toLongLong();
        const QString dish = argument.section(' ', 2);
        QVariantList moves;
        for (const Json &line : state->carts().cart(state->activeSlot()))
            if (line.is_object() && json::memberText(line, "name") == dish)
                moves.append(QVariantMap{{"lineKey", MasterCarts::lineKey(line)}, {"quantity", count}});
        const QString from = state->activeSlot();
        const MasterCarts before = state->carts();
        const qint64 moved = state->cart()->moveDishes(target, moves);
        QString slot = target;
        for (const QString &key : state->carts().keys())
            if (key != from && state->carts().cart(key) != before.cart(key))
                slot = key; // the slot that took them: a new order or split may reuse an emptied key
        reply(moved > 0 ? QString("moved %1 %2").arg(moved).arg(slot) : QString("not moved"));
    } else if (command == "stored") {
        const Preferences *store = ServiceRegistry::currentPreferences();
        reply("stored " + (store ? store->getString("pos_master_carts").value_or("{}") : QString("{}")));
    } else if (command == "queued") {
        const std::optional<Json> queue = state->offlineSales()->queued();
        reply(QString("queued %1").arg(queue ? qsizetype(queue->size()) : -1));
    } else if (command == "stats") {
        reply(QString("stats %1 %2").arg(state->sync()->datagramChanges()).arg(state->sync()->pollChanges()));
    } else if (command == "reopen") {
        reply(reopenPos());
    } else if (command == "shot") {
        reply(g_view->grabWindow().save(argument) ? "ok" : "refused");
    } else {
        reply("error unknown command");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString profile = args[1];

    ServiceRegistry services;
    services.setConnectivity(std::make_unique<FakeConnectivityMonitor>());
    services.setPrintService(std::make_unique<SystemPrintService>());
    services.setPreferences(std::make_unique<Preferences>(profile + "/config", std::make_shared<MemorySecretStore>()));
    services.setDatabase(std::make_unique<DatabaseHelper>(profile + "/data"));
    ServiceRegistry::setCurrent(&services);

    QQuickView view;
    g_view = &view;
    view.resize(1280, 800);
    kassora::appMain(&view);
    view.show();

    if (!waitFor("emailField"))
        return fail("no sign-in screen");
    QTest::qWait(300);
    type("emailField", args[2]);
    type("passwordField", args[3]);
    click(item("signInButton"));
    if (!waitFor("tablesTab"))
        return fail("not signed in to the restaurant");
    if (args.size() > 4)
        QCoro::waitFor(services.preferences()->setString("pos_master_carts", args[4]));
    // Once the sign-in screen has made way for the home screen.
    (void)QTest::qWaitFor([] {
        QQuickItem *stack = item("screenStack");
        return stack && !stack->property("busy").toBool();
    }, 5000);
    QTest::qWait(300);
    click(item("bottomTab1"));
    if (!waitFor("resPosScreen") || !QTest::qWaitFor([] { return posState() && !posState()->loading(); }, 20000))
        return fail("the POS tab did not load");
    if (!posState()->online())
        return fail("the POS tab is offline");
    QTest::qWait(300);
    reply("ready");

    std::thread reader([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(qApp, [text] { answer(text); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    reader.detach();
    const int rc = kassora::runUntilQuit(&view); // as the program quits, SIGTERM included
    ServiceRegistry::setCurrent(nullptr);
    return rc;
}
