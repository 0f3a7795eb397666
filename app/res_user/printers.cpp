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

PrinterList readPrinterList(const Preferences *store)
{
    const QString key = QLatin1String(prefkeys::printersList);
    if (store && store->containsKey(key))
        return printerListFromStored(store->getString(key));
    // Legacy single-printer keys; a port stored as a number is taken as its text.
    QString ip = QLatin1String(kDefaultIp);
    QString port = QLatin1String(kDefaultPort);
    if (store) {
        if (const auto legacyIp = store->getString(QLatin1String(prefkeys::printerIp)))
            ip = *legacyIp;
        if (const auto legacyPort = store->getString(QLatin1String(prefkeys::printerPort)))
            port = *legacyPort;
        else if (const auto number = store->getInt(QLatin1String(prefkeys::printerPort)))
            port = QString::number(*number);
    }
    PrinterList list;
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

QCoro::Task<bool> printToIpNatively(QString host, QString portText, QString text, std::chrono::milliseconds limit)
{
    co_return co_await printBytesToIp(std::move(host), std::move(portText), text.toUtf8(), limit);
}

QCoro::Task<bool> printBytesToIp(QString host, QString portText, QByteArray bytes, std::chrono::milliseconds limit)
{
    const std::optional<quint16> port = portNumberOf(portText);
    if (!port || host.isEmpty())
        co_return false;
    const QDeadlineTimer deadline(limit);

    QTcpSocket socket;
    SocketEvents events(&socket);
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, &events, &SocketEvents::changed);
    expiry.start(limit);
    socket.connectToHost(host, *port);
    while ((socket.state() == QAbstractSocket::HostLookupState || socket.state() == QAbstractSocket::ConnectingState)
           && !deadline.hasExpired())
        co_await qCoro(&events, &SocketEvents::changed);
    if (socket.state() != QAbstractSocket::ConnectedState || events.failed) {
        socket.abort();
        co_return false;
    }
    // The delivery works on its own copy of the connection; this socket lets
    // go at once so that it reads nothing of it.
    QCoro::Task<bool> delivery = platform::deliverAll(socket.socketDescriptor(), bytes, deadline);
    socket.abort();
    co_return co_await std::move(delivery);
}

} // namespace printers

#include "printers.moc"
