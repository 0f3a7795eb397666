/*
 * Keeps the list of network printers as JSON in the preferences and sends text to one of them over
 * raw TCP. Reading builds the list from the stored text or from the legacy single-printer keys;
 * adding and removing change the caller's copy, which lasts only once savePrinterList has written
 * it. Adding and sending both go through portNumberOf, so they agree on which port a text means.
 * The send waits on socket events until the connection stands, then passes it to the platform
 * delivery under the same deadline.
 */
#include "printers.h"

#include "preferences.h"

#include "platform/tcp_delivery.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

namespace printers {

namespace {

// One signal for "something happened on the socket", so a wait ends on an
// error as well as on progress.
class SocketEvents : public QObject
{
    Q_OBJECT
public:
    explicit SocketEvents(QTcpSocket *socket)
    {
        connect(socket, &QAbstractSocket::stateChanged, this, &SocketEvents::changed);
        connect(socket, &QIODevice::bytesWritten, this, [this](qint64 bytes) {
            written += bytes;
            emit changed();
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            failed = true;
            emit changed();
        });
    }
    // Set once and not cleared, so an error raised while nobody is waiting still counts at the
    // check after the connect loop.
    bool failed = false;
    qint64 written = 0; // handed to the operating system

signals:
    void changed();
};

} // namespace

Json makePrinter(const QString &name, const QString &ip, const QString &port)
{
    Json printer = Json::object();
    printer["name"] = json::fromQString(name);
    printer["ip"] = json::fromQString(ip);
    printer["port"] = json::fromQString(port);
    return printer;
}

QString nameOf(const Json &printer)
{
    return json::memberText(printer, "name");
}

QString ipOf(const Json &printer)
{
    return json::memberText(printer, "ip");
}

QString portOf(const Json &printer)
{
    return json::memberText(printer, "port");
}

PrinterList readPrinterList(const Preferences *store)
{
    PrinterList list;
    const QString key = QLatin1String(prefkeys::printersList);
    if (store && store->containsKey(key)) {
        // Set before the text is examined: a damaged value still counts as stored, and the default
        // printer does not appear in its place.
        list.stored = true;
        const std::optional<QString> text = store->getString(key);
        if (!text) {
            list.error = QStringLiteral("The saved printer list is not text.");
            return list;
        }
        QString why;
        const std::optional<Json> value = json::parse(text->toUtf8(), &why);
        if (!value || !value->is_array()) {
            list.error = QStringLiteral("The saved printer list could not be read")
                         + (why.isEmpty() ? QStringLiteral(": not a list.") : QStringLiteral(": ") + why);
            return list;
        }
        // Positions in the result can differ from the stored array: ["x", {…}] gives one printer
        // at index 0 and an error counting 1.
        qsizetype skipped = 0;
        for (const Json &element : *value) {
            if (element.is_object())
                list.printers.push_back(element);
            else
                ++skipped;
        }
        if (skipped > 0)
            list.error = QStringLiteral("%1 unreadable entries of the saved printer list were left out.").arg(skipped);
        return list;
    }
    // Legacy single-printer keys; a port stored as a number is taken as its text.
    QString ip = QLatin1String(kDefaultIp);
    // Address and port fall back separately, so a stored address without a stored port is paired
    // with 9100.
    QString port = QLatin1String(kDefaultPort);
    if (store) {
        if (const auto legacyIp = store->getString(QLatin1String(prefkeys::printerIp)))
            ip = *legacyIp;
        if (const auto legacyPort = store->getString(QLatin1String(prefkeys::printerPort)))
            port = *legacyPort;
        else if (const auto number = store->getInt(QLatin1String(prefkeys::printerPort)))
            port = QString::number(*number);
    }
    list.printers.push_back(makePrinter(QLatin1String(kMainPrinter), ip, port));
    return list;
}

QCoro::Task<bool> savePrinterList(Preferences *store, Json printers)
{
    // Anything but an array is refused here, because readPrinterList would reject it on the next
    // start.
    if (!store || !printers.is_array())
        co_return false;
    co_return co_await store->setString(QLatin1String(prefkeys::printersList), QString::fromUtf8(json::encode(printers)));
}

QString inputError(const QString &name, const QString &ip, const QString &port)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter the printer's name.");
    if (ip.trimmed().isEmpty())
        return QStringLiteral("Enter the printer's IP address.");
    // "abc" passes, since portNumberOf turns it into 9100; "0" and "70000" get this message.
    if (!portNumberOf(port))
        return QStringLiteral("The port must be a number from 1 to 65535.");
    return {};
}

bool addPrinter(Json &printers, const QString &name, const QString &ip, const QString &port)
{
    if (!inputError(name, ip, port).isEmpty())
        return false;
    // Reached only with usable input, so a refused entry leaves even a value that is not a list
    // untouched.
    if (!printers.is_array())
        printers = Json::array();
    printers.push_back(makePrinter(name, ip, port));
    return true;
}

bool removePrinterAt(Json &printers, qsizetype index)
{
    // Valid indexes run from 0 to size - 1; erasing outside them would be undefined behaviour, and
    // an empty list refuses every index.
    if (!printers.is_array() || index < 0 || size_t(index) >= printers.size())
        return false;
    printers.erase(printers.begin() + index);
    return true;
}

std::optional<quint16> portNumberOf(const QString &portText)
{
    bool ok = false;
    // Base 10 is fixed, so "010" means ten and "0x50" is no number, which gives the default port.
    const qint64 port = portText.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return kDefaultPortNumber;
    // Narrowing 70000 to 16 bits would print on some other port.
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QCoro::Task<bool> printToIpNatively(QString host, QString portText, QString text, std::chrono::milliseconds limit)
{
    const std::optional<quint16> port = portNumberOf(portText);
    if (!port || host.isEmpty())
        co_return false;
    const QByteArray bytes = text.toUtf8();
    // One deadline covers both stages: if connecting takes 3 of 10 seconds, the delivery has 7
    // left.
    const QDeadlineTimer deadline(limit);

    QTcpSocket socket;
    SocketEvents events(&socket);
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, &events, &SocketEvents::changed);
    expiry.start(limit);
    socket.connectToHost(host, *port);
    // The state is tested again after each wake-up, because going from lookup to connecting also
    // raises the signal without ending the wait.
    while ((socket.state() == QAbstractSocket::HostLookupState || socket.state() == QAbstractSocket::ConnectingState)
           && !deadline.hasExpired())
        co_await qCoro(&events, &SocketEvents::changed);
    // The loop also ends on a refusal or an expired deadline, so leaving it does not mean the
    // socket is connected.
    if (socket.state() != QAbstractSocket::ConnectedState || events.failed) {
        socket.abort();
        co_return false;
    }
    // The delivery works on its own copy of the connection; this socket lets
    // go at once so that it reads nothing of it.
    QCoro::Task<bool> delivery = platform::deliverAll(socket.socketDescriptor(), bytes, deadline);
    // Must follow the deliverAll call: aborting closes this socket's descriptor, and a QCoro task
    // already runs to its first suspension when called.
    socket.abort();
    co_return co_await std::move(delivery);
}

} // namespace printers

#include "printers.moc"
