/*
 * Checks the printer list kept in the preferences, the raw TCP send and the raster form of a
 * ticket. The list tests read, change and save through the same functions, then compare the
 * encoded JSON so that stray changes to the texts show up. The network tests run their server in
 * the test's own thread: it can accept and read because waiting on the send keeps the event loop
 * turning. A send that has returned does not mean the server has handled its last event, so those
 * tests wait for the sink before comparing bytes.
 */
#include "platform/secret_store.h"
#include "preferences.h"
#include "res_user/kitchen_raster.h"
#include "res_user/kitchen_ticket.h"
#include "res_user/printers.h"
#include "test_env.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

using namespace printers;

// A printer on 127.0.0.1: takes one connection and keeps every byte it gets.
class PrinterSink : public QObject
{
public:
    // Port 0 lets the system pick a free port, which a test then reads from server.serverPort(). A
    // failed listen is recorded in listening rather than reported here, so a test can choose
    // between failing and skipping.
    explicit PrinterSink(quint16 port = 0)
    {
        listening = server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *peer = server.nextPendingConnection();
            // Counted so a test can tell one connection from a retry, or show that none was made.
            ++connections;
            connect(peer, &QTcpSocket::readyRead, this, [this, peer] { received += peer->readAll(); });
            connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
                // Bytes still buffered at the disconnect are taken before closed is set. A test
                // that has waited for closed can therefore compare received as complete.
                received += peer->readAll();
                closed = true;
                // Deleted later because this runs inside one of the socket's own signals.
                peer->deleteLater();
            });
        });
    }
    QTcpServer server;
    bool listening = false;
    int connections = 0;
    bool closed = false;
    QByteArray received;
};

// Printer records in the preference store and the raw TCP send. Only
// loopback addresses are ever connected to.
class TestPrinters : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProfile> profile;
    // Keeps its files in the profile's folder, so it must be closed before the profile goes;
    // cleanup resets the two in that order.
    std::unique_ptr<Preferences> store;

    // Comparing encoded bytes also pins the order of the members and the exact texts, spaces
    // included.
    static QByteArray encoded(const PrinterList &list) { return json::encode(list.printers); }

    // Uses the default time limit. The wait runs the event loop, which a PrinterSink in the same
    // thread needs in order to accept and read.
    static bool send(const QString &host, const QString &port, const QString &text)
    {
        return QCoro::waitFor(printToIpNatively(host, port, text));
    }

private slots:
    void init()
    {
        profile = std::make_unique<TestProfile>();
        store = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(store->open());
    }

    void cleanup()
    {
        store.reset();
        profile.reset();
    }

    // The first three columns are what gets stored, the last three what is expected: the list,
    // whether it came from the store, and whether an error text is set. Where no list is stored,
    // one printer is built from the older keys, each missing one filled by its default.
    void reading_data()
    {
        QTest::addColumn<QVariant>("stored"); // null: key absent
        QTest::addColumn<QVariant>("legacyIp");
        QTest::addColumn<QVariant>("legacyPort");
        QTest::addColumn<QByteArray>("printers");
        QTest::addColumn<bool>("fromStore");
        QTest::addColumn<bool>("error");
        const QVariant none;
        const QByteArray mainDefault = R"([{"name":"Main Printer","ip":"192.168.1.100","port":"9100"}])";
        QTest::newRow("fresh install") << none << none << none << mainDefault << false << false;
        QTest::newRow("legacy printer") << none << QVariant("10.0.0.9") << QVariant("9101")
                                        << QByteArray(R"([{"name":"Main Printer","ip":"10.0.0.9","port":"9101"}])")
                                        << false << false;
        // Either older key counts without the other. An address alone gets port 9100, and in the
        // next row a port alone gets the default address.
        QTest::newRow("legacy address only") << none << QVariant("10.0.0.9") << none
                                             << QByteArray(R"([{"name":"Main Printer","ip":"10.0.0.9","port":"9100"}])")
                                             << false << false;
        QTest::newRow("legacy port as a number") << none << none << QVariant(qint64(9200))
                                                 << QByteArray(R"([{"name":"Main Printer","ip":"192.168.1.100","port":"9200"}])")
                                                 << false << false;
        // An empty list is a choice, not an absence: it wins over both the older address and the
        // default. Treating it as missing would bring back printers the user has deleted.
        QTest::newRow("empty list stays empty") << QVariant("[]") << QVariant("10.0.0.9") << none << QByteArray("[]")
                                                << true << false;
        QTest::newRow("stored list, as typed")
            << QVariant(R"([{"name":" Bar ","ip":"bar.local","port":"abc"},{"name":"K","ip":"10.0.0.5","port":"9100"}])")
            << none << none
            << QByteArray(R"([{"name":" Bar ","ip":"bar.local","port":"abc"},{"name":"K","ip":"10.0.0.5","port":"9100"}])")
            << true << false;
        // An unreadable value gives an empty list with an error and still counts as stored.
        // Falling back to the default instead would hide that something is there, and the next
        // save could replace it unnoticed.
        QTest::newRow("not JSON") << QVariant("[{\"name\":") << none << none << QByteArray("[]") << true << true;
        QTest::newRow("not a list") << QVariant(R"({"name":"K"})") << none << none << QByteArray("[]") << true << true;
        QTest::newRow("null") << QVariant("null") << none << none << QByteArray("[]") << true << true;
        // The key exists but getString finds no text, since the value has another type. That must
        // be reported as an error and not be taken for a fresh install.
        QTest::newRow("stored as a number") << QVariant(qint64(3)) << none << none << QByteArray("[]") << true << true;
        // The number and the bare string are dropped and the one record is kept, but the error is
        // still set so the loss does not go unnoticed.
        QTest::newRow("some entries not records")
            << QVariant(R"([1,{"name":"K","ip":"10.0.0.5","port":"9100"},"x"])") << none << none
            << QByteArray(R"([{"name":"K","ip":"10.0.0.5","port":"9100"}])") << true << true;
    }

    void reading()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, legacyIp);
        QFETCH(QVariant, legacyPort);
        QFETCH(QByteArray, printers);
        QFETCH(bool, fromStore);
        QFETCH(bool, error);
        // The variant's type picks the call: a qint64 is stored as an integer, other valid values
        // as text, and an invalid one leaves the key absent. A failed QVERIFY here leaves only the
        // lambda.
        const auto put = [this](const char *key, const QVariant &value) {
            if (value.typeId() == QMetaType::LongLong)
                QVERIFY(QCoro::waitFor(store->setInt(key, value.toLongLong())));
            else if (value.isValid())
                QVERIFY(QCoro::waitFor(store->setString(key, value.toString())));
        };
        put(prefkeys::printersList, stored);
        put(prefkeys::printerIp, legacyIp);
        put(prefkeys::printerPort, legacyPort);
        // Taken after the setup writes and before the read, so a difference later can come from
        // the read alone.
        const QByteArray fileBefore = profile->allFileBytes();

        const PrinterList list = readPrinterList(store.get());
        QCOMPARE(encoded(list), printers);
        QCOMPARE(list.stored, fromStore);
        QCOMPARE(!list.error.isEmpty(), error);
        // Reading never writes: neither the default nor a repaired list.
        QCOMPARE(profile->allFileBytes(), fileBefore);
        // The default must not be saved merely because it was shown; a row without a stored list
        // has to end without one.
        QCOMPARE(store->containsKey(prefkeys::printersList), stored.isValid());
    }

    // The default list holds one printer, so index 0 is the sole valid one. The two refused calls
    // must leave it in place for the third to remove.
    void deletingTheDefaultStoresAnEmptyList()
    {
        PrinterList list = readPrinterList(store.get());
        QVERIFY(!removePrinterAt(list.printers, 1));
        QVERIFY(!removePrinterAt(list.printers, -1));
        QVERIFY(removePrinterAt(list.printers, 0));
        QVERIFY(QCoro::waitFor(savePrinterList(store.get(), list.printers)));
        // The empty list is stored as the text "[]" and the key is not removed. An absent key
        // would bring the default printer back at the next start.
        QCOMPARE(store->getString(prefkeys::printersList), std::optional<QString>("[]"));

        // As after a restart: a fresh store on the same folder.
        store = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        // The assignment above has already destroyed the first store, so this one reads the list
        // from disk.
        QCoro::waitFor(store->open());
        const PrinterList again = readPrinterList(store.get());
        QCOMPARE(encoded(again), QByteArray("[]"));
        QVERIFY(again.stored);
    }

    void addingKeepsTheTextsAsTyped()
    {
        PrinterList list = readPrinterList(store.get());
        QVERIFY(!addPrinter(list.printers, "", "10.0.0.5", "9100"));
        QVERIFY(!addPrinter(list.printers, "Bar", "", "9100"));
        // A port typed onto the default, or out of range, is refused with a reason.
        for (const char *port : {"91009100", "0", "65536", "-1"}) {
            QVERIFY(!addPrinter(list.printers, "Bar", "10.0.0.6", port));
            QCOMPARE(inputError("Bar", "10.0.0.6", port), QString("The port must be a number from 1 to 65535."));
        }
        QCOMPARE(inputError("", "10.0.0.6", "9100"), QString("Enter the printer's name."));
        // The checks ask for the name, then the address, then the port, and an empty text means
        // the input is accepted. The upper limit, 65535, is still allowed.
        QCOMPARE(inputError("Bar", "", "9100"), QString("Enter the printer's IP address."));
        QCOMPARE(inputError("Bar", "10.0.0.6", "65535"), QString());
        // The refused calls added nothing; this is still the default printer.
        QCOMPARE(list.printers.size(), 1u);
        // A port that is not a number is accepted and kept, unlike 65536, which is one but out of
        // range. Printing then uses 9100 for it, as portNumbers shows.
        QVERIFY(addPrinter(list.printers, " Kitchen ", "10.0.0.5 ", "abc"));
        // Saving writes the whole list, so the default printer becomes a stored record along with
        // the new one.
        QVERIFY(QCoro::waitFor(savePrinterList(store.get(), list.printers)));
        const PrinterList saved = readPrinterList(store.get());
        QCOMPARE(encoded(saved), QByteArray(R"([{"name":"Main Printer","ip":"192.168.1.100","port":"9100"},)"
                                            R"({"name":" Kitchen ","ip":"10.0.0.5 ","port":"abc"}])"));
        QCOMPARE(portOf(saved.printers.at(1)), QString("abc"));
        // A record edited by hand with a numeric port still reads as text.
        QCOMPARE(portOf(Json::parse(R"({"port":9101})")), QString("9101"));
    }

    // Two kinds of bad port are told apart. Text that cannot be read as a whole number falls back
    // to 9100, while a number that was read but is no usable port gives none, so nothing is sent
    // to a printer the user did not mean.
    void portNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: no connection is made
        QTest::newRow("port") << "9101" << 9101;
        QTest::newRow("surrounding spaces") << " 9101 " << 9101;
        QTest::newRow("not a number") << "abc" << 9100;
        QTest::newRow("empty") << "" << 9100;
        QTest::newRow("decimal point") << "9100.5" << 9100;
        // Twenty nines exceed 2^64, so the text fails to parse and falls back. The next row,
        // 70000, parses but does not fit a port, so it gets no port.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << 9100;
        QTest::newRow("above 65535") << "70000" << -1;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("negative") << "-9100" << -1;
    }

    void portNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        const std::optional<quint16> number = portNumberOf(text);
        // An empty result becomes -1, a value no quint16 can have, so it cannot be confused with a
        // real port.
        QCOMPARE(number ? int(*number) : -1, port);
    }

    void ticketReachesThePrinterByteForByte()
    {
        PrinterSink sink;
        QVERIFY(sink.listening);
        // The escapes decode to a rupee sign and a Devanagari word, so the ticket has characters
        // of several bytes each.
        const Json cart = Json::parse("[{\"name\":\"Paneer \\u20b9 \\u092a\\u0928\\u0940\\u0930\",\"qty\":2,"
                                      "\"sent_qty\":0,\"notes\":\"extra butter\"}]");
        const QString ticket = kitchen_ticket::generateReceiptText(kitchen_ticket::kTitle, "Pickup #1", cart, nullptr);
        QVERIFY(send("127.0.0.1", QString::number(sink.server.serverPort()), ticket));
        // The send can return before the sink has handled the disconnect, so this waits for it.
        QTRY_VERIFY(sink.closed);
        QCOMPARE(sink.connections, 1);
        QCOMPARE(sink.received, ticket.toUtf8());
        // The cut command ends in a zero byte. Code that measured the text as a C string would
        // lose that byte, and the paper would not be cut properly.
        QVERIFY(sink.received.endsWith(QByteArray::fromHex("1d564200")));
        QVERIFY(sink.received.contains("Paneer \xE2\x82\xB9 "));
    }

    void largeTextIsHandedOverWhole()
    {
        PrinterSink sink;
        QVERIFY(sink.listening);
        QString text;
        // The repeating alphabet makes lost, doubled or swapped stretches visible, and with one
        // byte per character the sizes can be compared directly.
        for (int i = 0; i < 200000; ++i)
            text += QChar(u'a' + i % 26);
        // Sent to a host name rather than a numeric address, so resolving the name is covered as
        // well.
        QVERIFY(send("localhost", QString::number(sink.server.serverPort()), text));
        QTRY_VERIFY(sink.closed);
        QCOMPARE(sink.received.size(), text.size());
        QCOMPARE(sink.received, text.toUtf8());
    }

    // Written is not delivered: a printer that resets mid-ticket or stops
    // reading gives false within the limit; one that reads slowly gets
    // every byte and true.
    void deliveryIsOnlyWhatThePrinterTook_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("ticketBytes");
        QTest::addColumn<bool>("delivered");
        // The system's buffers can take 4,096 bytes at once, so a send that trusted its own write
        // would report success here.
        QTest::newRow("resets after 1,536 bytes") << "reset" << 4096 << false;
        QTest::newRow("stops reading") << "stall" << 400'000 << false;
        // At up to 2,048 bytes every 10 ms, 60,000 bytes take about 30 reads, some 300 ms, well
        // within the limit of 2,500 ms.
        QTest::newRow("reads slowly") << "slow" << 60'000 << true;
    }

    void deliveryIsOnlyWhatThePrinterTook()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, ticketBytes);
        QFETCH(bool, delivered);
        QTcpServer server;
        // Listening comes first because the socket descriptor needed for the buffer size below
        // does not exist before it.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // A printer's small buffer: accepted sockets inherit it.
        const int small = 4096;
        ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        QByteArray received;
        QTimer slowReader;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = server.nextPendingConnection();
            peer->setParent(&server);
            if (behaviour == "reset") {
                // Caps what Qt takes from the socket, so the rest of the ticket stays in the
                // system's buffers.
                peer->setReadBufferSize(1536);
                connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
                    received += peer->read(1536 - received.size());
                    if (received.size() >= 1536) {
                        // Linger switched on with zero seconds makes the close send a reset
                        // instead of an orderly end, as a printer losing power or crashing might.
                        // It has to be set before the abort.
                        const linger reset{1, 0};
                        ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                        peer->abort();
                    }
                });
            } else if (behaviour == "slow") {
                // With a small buffer the reading pace is set by the timer and not by how fast
                // data arrives.
                peer->setReadBufferSize(2048);
                connect(&slowReader, &QTimer::timeout, peer, [&, peer] {
                    received += peer->read(2048);
                    // Stops once the connection is gone and nothing is left to read. Stopping at
                    // the disconnect alone could drop buffered bytes.
                    if (peer->state() != QAbstractSocket::ConnectedState && !peer->bytesAvailable())
                        slowReader.stop();
                });
                connect(peer, &QTcpSocket::disconnected, peer, [&, peer] { received += peer->readAll(); });
                slowReader.start(10);
            } else {
                peer->setReadBufferSize(1); // takes one byte, then nothing more
            }
        });
        QString ticket;
        for (int i = 0; i < ticketBytes; ++i)
            ticket += QChar(u'a' + i % 26);
        QElapsedTimer clock;
        clock.start();
        // A limit of 2.5 seconds keeps the stalled case short. The 6 seconds checked below leave
        // slack for a busy machine but still catch a send that ignores its limit.
        const bool ok = QCoro::waitFor(printToIpNatively("127.0.0.1", QString::number(server.serverPort()), ticket,
                                                         std::chrono::milliseconds(2500)));
        QCOMPARE(ok, delivered);
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
        if (delivered) {
            // The sender may be done before the slow reader has emptied its buffer, so this waits
            // for the count. In the failing cases the number of bytes taken is not fixed and is
            // not checked.
            QTRY_COMPARE(received.size(), qsizetype(ticketBytes));
            QCOMPARE(received, ticket.toUtf8());
        }
    }

    void refusedOrUnusableAddressesAnswerFalse()
    {
        // Listening briefly yields a port that was free. Leaving the block closes it, so a
        // connection there is refused.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        QVERIFY(!send("127.0.0.1", QString::number(closedPort), "ticket"));
        QVERIFY(!send("", "9100", "ticket"));
        PrinterSink sink;
        QVERIFY(sink.listening);
        // 65536 + the sink's port would be the sink's port if cut to 16 bits.
        QVERIFY(!send("127.0.0.1", QString::number(65536 + sink.server.serverPort()), "ticket"));
        // Gives a wrongly made connection time to reach the sink; without running the event loop
        // the count would be zero in any case.
        QTest::qWait(50);
        QCOMPARE(sink.connections, 0);
    }

    void unparsablePortPrintsOn9100()
    {
        // Needs the real default port, which another program may hold, so a failed listen skips
        // the test instead of failing it.
        PrinterSink sink(kDefaultPortNumber);
        if (!sink.listening)
            QSKIP("127.0.0.1:9100 is in use on this machine");
        QVERIFY(send("127.0.0.1", "abc", "x"));
        QTRY_VERIFY(sink.closed);
        QCOMPARE(sink.received, QByteArray("x"));
    }

    // Printing as an image is two members beside the three; a reader that
    // knows nothing of them still reads the record, and the list keeps them.
    void imageChoiceIsAnExtraMember()
    {
        const Json plain = makePrinter("Kitchen", "10.0.0.5", "9100");
        QVERIFY(!printsAsImage(plain));
        // A record without a paper width counts as the wide roll of 576 dots; 58 mm gives 384
        // below.
        QCOMPARE(paperDotsOf(plain), 576);
        const Json narrow = withImageChoice(plain, true, 58);
        QCOMPARE(QString::fromUtf8(json::encode(narrow)),
                 QString(R"({"name":"Kitchen","ip":"10.0.0.5","port":"9100","print_as_image":true,"paper_width_mm":58})"));
        QVERIFY(printsAsImage(narrow));
        QCOMPARE(paperDotsOf(narrow), 384);
        QCOMPARE(nameOf(narrow) + ipOf(narrow) + portOf(narrow), QString("Kitchen10.0.0.59100"));
        // Switching the choice off drops both extra members, the width included, so the record
        // equals one that never had them.
        QCOMPARE(withImageChoice(narrow, false, 58), plain); // off: back to the plain record
        // A round trip through the stored text: the extra members must neither count as an error
        // nor be stripped by the list reader.
        const PrinterList read = printerListFromStored(QString::fromUtf8(json::encode(Json::array({narrow, plain}))));
        QVERIFY(read.error.isEmpty());
        QCOMPARE(read.printers[0], narrow);
        // A flag of another kind is no choice.
        QVERIFY(!printsAsImage(Json::parse(R"({"name":"K","print_as_image":"yes"})")));
    }

    // The image goes as GS v 0 bands of at most 128 rows, as wide as the
    // roll, then the text ticket's own feed and cut; what a printer would
    // draw from them is the image itself.
    void imageBandsReadBack()
    {
        // One ticket is drawn for both roll widths, so the same text has to fit 576 and 384 dots.
        const QString ticket = kitchen_ticket::generateReceiptText(
            "*** KOT ***", "T2", Json::parse(R"([{"id":1,"name":"Dal Makhani","qty":2}])"), Json());
        for (const int dots : {kitchen_raster::kDots80mm, kitchen_raster::kDots58mm}) {
            const QImage image = kitchen_raster::render(ticket, dots);
            QCOMPARE(image.width(), dots);
            const QByteArray bytes = kitchen_raster::escPos(image);
            // The length is given because the last byte is zero: three line feeds and four bytes
            // of cut command make 7. Without it the expected ending would stop before the zero.
            QVERIFY(bytes.endsWith(QByteArray("\n\n\n\x1d\x56\x42\x00", 7)));
            // The number of bands is the height divided by 128, rounded up. An image of 300 rows
            // gives 427 / 128 = 3 bands of 128, 128 and 44 rows, and one of exactly 128 rows gives
            // 1.
            QCOMPARE(bytes.count(QByteArray("\x1d\x76\x30\x00", 4)), (image.height() + 127) / 128);
            const QImage back = kitchen_raster::decode(bytes);
            QCOMPARE(back.size(), image.size());
            // Both sides are brought to one format first, so the comparison is about pixels and
            // not about how each image stores them.
            QCOMPARE(back.convertToFormat(QImage::Format_Grayscale8), image.convertToFormat(QImage::Format_Grayscale8));
        }
        // Bytes without a band give a null image. So does the header below, which announces 72
        // bytes by 255 rows and is followed by no data: an incomplete band is refused, not drawn
        // in part.
        QVERIFY(kitchen_raster::decode("plain text").isNull());
        QVERIFY(kitchen_raster::decode(QByteArray("\x1d\x76\x30\x00\x48\x00\xff\x00", 8)).isNull()); // cut short
    }
};

// Drawing an image ticket needs fonts, so a GUI application.
QTEST_MAIN(TestPrinters)
#include "test_printers.moc"
