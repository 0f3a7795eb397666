/*
 * Sends requests to the back office and manages the session they need. send() is the common path:
 * it resolves the URL, adds headers and bearer token, starts the request on the process-wide
 * network manager, watches its size and timing, and returns an HttpAnswer with either a response
 * or an error text. login() hands that answer to api_answers and stores the listed values;
 * logout() tells the server before it clears them. The limits are shared by the whole process,
 * while the base URL is looked up for each request from the environment, a settings file or a
 * default.
 */
#include "api_service.h"

#include "catalogue_snapshot.h"

#include "common/delete_later.h"
#include "common/logging.h"

#include "platform/paths.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

// Idle limit for a replay that brings no limits of its own; send() applies it.
std::chrono::milliseconds g_replayInactivityLimit{60000};
ApiService::Limits g_restaurantWrite{std::chrono::milliseconds(15000), std::chrono::milliseconds(60000)};
ApiService::Limits g_restaurantRead{std::chrono::milliseconds(10000), std::chrono::milliseconds(60000)};

// An upload body that can be read once only. The HTTP layer resends a
// request on its own when the connection closes before the answer; with a
// body it cannot rewind, it gives up instead (ContentReSendError), so a
// sale or a transfer reaches the server at most once per call.
class ReadOnceDevice : public QIODevice
{
public:
    explicit ReadOnceDevice(QByteArray data)
        : m_data(std::move(data))
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }
    // The base class counts bytes it has already pulled from readData() into its own buffer but
    // not yet handed on; without them a reader would see too few.
    qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_position >= m_data.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // Ten bytes read four at a time give 4, 4 and 2, then -1 for the end. A request for no
        // bytes while data is left gives 0, which does not mean the end.
        const qint64 count = qMin(max, qint64(m_data.size()) - m_position);
        if (count <= 0)
            return m_position >= m_data.size() ? -1 : 0;
        memcpy(out, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// Records which of our own limits ended a request. abort() gives the reply the same cancelled
// error in all three cases, so the reason has to be kept apart.
struct AnswerWatch {
    bool tooLarge = false;
    bool stalled = false;
    bool overdue = false;
};

// One manager for the process: replies outlive the screen that asked, so a
// screen closed mid-request never pulls a reply from under its coroutine.
QPointer<QNetworkAccessManager> s_networkManager;

// Created on first use, on the caller's thread; Qt allows a manager to be used only from the
// thread it lives in. The QPointer turns null when the manager is deleted.
QNetworkAccessManager &networkManager()
{
    if (!s_networkManager) {
        s_networkManager = new QNetworkAccessManager(QCoreApplication::instance());
        // Deleted while the application object is still whole: its network
        // thread may deliver one more event as it stops, and the application's
        // children are only deleted once the application is gone (a crash at exit).
        qAddPostRoutine([] { delete s_networkManager.data(); });
    }
    return *s_networkManager;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name that is not a numeric address gives a null QHostAddress, so it is refused
    // without a DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

ApiService::ApiService(Preferences *preferences)
    : m_preferences(preferences)
{
}

std::chrono::milliseconds ApiService::replayInactivityLimit()
{
    return g_replayInactivityLimit;
}

void ApiService::setReplayInactivityLimit(std::chrono::milliseconds limit)
{
    g_replayInactivityLimit = limit;
}

ApiService::Limits ApiService::restaurantWriteLimits()
{
    return g_restaurantWrite;
}

ApiService::Limits ApiService::restaurantReadLimits()
{
    return g_restaurantRead;
}

void ApiService::setRestaurantLimits(Limits write, Limits read)
{
    g_restaurantWrite = write;
    g_restaurantRead = read;
}

Preferences *ApiService::prefs() const
{
    return m_preferences ? m_preferences : ServiceRegistry::currentPreferences();
}

QString ApiService::baseUrl()
{
    // The environment wins over the file, and the file over the built-in default. A value of
    // spaces only counts as unset.
    QString url = qEnvironmentVariable(kBaseUrlEnv).trimmed();
    if (url.isEmpty()) {
        // Kept apart from the preference store, so signing out keeps it. The
        // file is read again only when it changes, not on every request.
        struct SettingsCache {
            QString path;
            bool exists = false;
            QDateTime modified;
            qint64 size = -1;
            QString url;
        };
        // One copy per thread, so no lock is needed. Its path starts empty and cannot equal the
        // real one, so the first lookup on a thread reads the file.
        static thread_local SettingsCache cache;
        const QString path = paths::configDir() + QStringLiteral("/settings.ini");
        const QFileInfo info(path);
        if (cache.path != path || cache.exists != info.exists() || cache.modified != info.lastModified()
            || cache.size != info.size()) {
            QSettings settings(path, QSettings::IniFormat);
            cache = {path, info.exists(), info.lastModified(), info.size(),
                     settings.value(QStringLiteral("api_base_url")).toString().trimmed()};
        }
        url = cache.url;
    }
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultBaseUrl);
    // Paths are appended as they are: a base ending in /api and the path login must give
    // /api/login, not /apilogin.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

std::optional<QUrl> ApiService::endpointUrl(const QString &path, QString *error)
{
    const QString base = baseUrl();
    const QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Checked after joining base and path, so a path that makes the URL invalid is refused too.
    // Plain http passes only for a loopback host, as the password and the bearer token would
    // otherwise cross a network unencrypted.
    const bool allowed = url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())));
    if (!allowed) {
        if (error)
            *error = QStringLiteral("The API base URL must be https:// (plain http:// only to this machine): ") + base;
        return std::nullopt;
    }
    return url;
}

QString ApiService::pathSegment(const QString &id)
{
    // Also encodes '/' and '?', so an id stays one segment: a/b becomes a%2Fb.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QByteArray ApiService::formEncode(const QList<std::pair<QString, QString>> &fields)
{
    // application/x-www-form-urlencoded: space as '+', everything but
    // A-Z a-z 0-9 - . _ ~ percent-encoded.
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // The space is exempt from the encoding and then turned into '+'. A literal '+' is already
        // %2B by then, so "a b+c" becomes a+b%2Bc and the two stay distinct.
        body += QUrl::toPercentEncoding(name, " ").replace(' ', '+');
        body += '=';
        body += QUrl::toPercentEncoding(value, " ").replace(' ', '+');
    }
    return body;
}

std::optional<QString> ApiService::getToken() const
{
    Preferences *store = prefs();
    if (!store)
        return std::nullopt;
    // The first key that exists decides, whatever its value; a later one is tried only when those
    // before it are absent.
    for (const char *key : {prefkeys::authToken, prefkeys::authTokenFallback, prefkeys::tokenFallback}) {
        if (store->containsKey(QLatin1String(key)))
            return store->getString(QLatin1String(key));
    }
    return std::nullopt;
}

// Arguments are taken by value because the coroutine goes on after the caller's temporaries are
// gone. Failures come back as answer.error with received == false; a 4xx or 5xx is a received
// answer, so judging the status is left to the caller.
QCoro::Task<ApiService::HttpAnswer> ApiService::send(QByteArray verb, QString path, HeaderSet headers,
                                                     QByteArray body, TokenLookup lookup, std::optional<Replay> replay,
                                                     Limits limits)
{
    // A replay without limits could wait without end, so it gets the idle limit; a caller that
    // sets either limit keeps exactly what it passed.
    if (replay && limits.idle.count() <= 0 && limits.total.count() <= 0)
        limits.idle = g_replayInactivityLimit;
    HttpAnswer answer;
    QString urlError;
    const std::optional<QUrl> url = endpointUrl(path, &urlError);
    // Logged by path alone: a query may hold what a cashier searched for.
    const QString logPath = path.section(QLatin1Char('?'), 0, 0);
    if (!url) {
        answer.error = urlError;
        qCDebug(lcApi).noquote() << verb << logPath << "not sent: the base URL was rejected (not https, or not this machine for http)";
        co_return answer;
    }

    QNetworkRequest request(*url);
    request.setRawHeader("Accept", "application/json");
    if (headers != HeaderSet::Login) {
        std::optional<QString> bearer;
        if (lookup == TokenLookup::AuthTokenOnly) {
            if (Preferences *store = prefs())
                bearer = store->getString(QLatin1String(prefkeys::authToken));
        } else {
            bearer = getToken();
        }
        if (bearer)
            request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    }
    if (headers == HeaderSet::Write)
        request.setRawHeader("Content-Type", "application/json");
    else if (headers == HeaderSet::Login && !body.isEmpty())
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    if (replay && !replay->idempotencyKey.isEmpty())
        request.setRawHeader("Idempotency-Key", replay->idempotencyKey.toUtf8());

    // A 3xx is an answer like any other, and no cookie outlives its request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkAccessManager &manager = networkManager();
    LaterPtr<QNetworkReply> reply;
    if (verb == "GET") {
        reply.reset(manager.get(request));
    } else {
        // Even a DELETE or a body-less POST carries a (possibly empty) body
        // that cannot be rewound, so it too is never sent twice.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // Qt needs the length stated for a sequential body it may not buffer.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *upload = new ReadOnceDevice(body);
        reply.reset(manager.sendCustomRequest(request, verb, upload));
        // The device must last as long as the request reads from it, so the reply owns it.
        upload->setParent(reply.get());
    }
    // The manager is the reply's parent by default. Detached, the reply belongs to the LaterPtr
    // alone and is not deleted along with the manager.
    reply->setParent(nullptr);

    // The watchers are owned by the reply, which outlives this frame.
    QNetworkReply *raw = reply.get();
    auto watch = std::make_shared<AnswerWatch>();
    // The flag is set before abort(), which can emit finished() before it returns, so the code
    // after the await finds the reason. Testing the flag first keeps signals raised by the abort
    // from aborting again.
    auto refuseAbove = [raw, watch](qint64 bytes) {
        if (bytes > kMaxAnswerBytes && !watch->tooLarge) {
            watch->tooLarge = true;
            raw->abort();
        }
    };
    // The declared length first, then what has arrived (an answer may not declare it).
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, refuseAbove] {
        bool known = false;
        const qint64 declared = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            refuseAbove(declared);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, refuseAbove] { refuseAbove(raw->bytesAvailable()); });
    if (limits.idle.count() > 0) {
        auto *idle = new QTimer(raw);
        idle->setSingleShot(true);
        idle->setInterval(limits.idle);
        QObject::connect(idle, &QTimer::timeout, raw, [raw, watch] {
            watch->stalled = true;
            raw->abort();
        });
        // Restarting a running QTimer sets it back to its full interval, so only a silence as long
        // as limits.idle ends the request.
        auto progress = [idle] { idle->start(); };
        QObject::connect(raw, &QNetworkReply::uploadProgress, idle, progress);
        QObject::connect(raw, &QNetworkReply::downloadProgress, idle, progress);
        QObject::connect(raw, &QNetworkReply::metaDataChanged, idle, progress);
        QObject::connect(raw, &QNetworkReply::readyRead, idle, progress);
        QObject::connect(raw, &QNetworkReply::finished, idle, &QTimer::stop);
        idle->start();
    }
    // Never restarted, so it also ends an answer that keeps trickling in and holds the idle timer
    // off.
    if (limits.total.count() > 0) {
        auto *deadline = new QTimer(raw);
        deadline->setSingleShot(true);
        deadline->setInterval(limits.total);
        QObject::connect(deadline, &QTimer::timeout, raw, [raw, watch] {
            watch->overdue = true;
            raw->abort();
        });
        QObject::connect(raw, &QNetworkReply::finished, deadline, &QTimer::stop);
        deadline->start();
    }

    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Our own reasons come first: an aborted reply may already have a status from its headers, and
    // its cut-off body must not pass for an answer.
    if (watch->tooLarge) {
        answer.error = QStringLiteral("the answer is larger than %1 MB").arg(kMaxAnswerBytes >> 20);
    } else if (watch->stalled) {
        answer.error = QStringLiteral("no progress for %1 s; the request was abandoned")
                           .arg(double(limits.idle.count()) / 1000.0);
    } else if (watch->overdue) {
        answer.error = QStringLiteral("no answer within %1 s; the request was abandoned")
                           .arg(double(limits.total.count()) / 1000.0);
    } else if (status.isValid()) {
        answer.received = true;
        answer.status = status.toInt();
        answer.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::ContentReSendError) {
        answer.error = QStringLiteral("the connection closed before the answer arrived; the request was not sent again");
    } else {
        answer.error = reply->errorString();
    }
    if (answer.received) {
        qCDebug(lcApi).noquote() << verb << logPath << answer.status << answer.body.size() << "bytes";
    } else {
        // Our own reasons as written; Qt's only by kind, as its text carries the whole URL.
        const bool ours = watch->tooLarge || watch->stalled || watch->overdue;
        qCDebug(lcApi).noquote() << verb << logPath << "failed:"
                                 << (ours ? answer.error
                                          : QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>()
                                                                    .valueToKey(reply->error())));
    }
    co_return answer;
}

QCoro::Task<Json> ApiService::login(QString email, QString password)
{
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("device_name"), QStringLiteral("Salesman_Device")},
    };
    const QByteArray body = formEncode(fields);
    // Nothing of `this` is touched after an await: the caller may be gone.
    Preferences *store = prefs();
    const HttpAnswer answer = co_await send("POST", QStringLiteral("login"), HeaderSet::Login, body);

    const api_answers::Login read = api_answers::login(answer);
    // Without a store the session could not be kept, so an accepted login is reported as a
    // failure.
    if (read.accepted && !store)
        co_return failure("success", QStringLiteral("Server error: the preference store is not available"));
    // Written in order, each awaited before the next. The loop also runs when a later member was
    // wrong; the error result is returned after it.
    for (const auto &[key, value] : read.writes) {
        if (const auto *text = std::get_if<QString>(&value))
            co_await store->setString(QLatin1String(key), *text);
        else
            co_await store->setInt(QLatin1String(key), std::get<qint64>(value));
    }
    co_return read.result;
}

QCoro::Task<void> ApiService::logout()
{
    Preferences *store = prefs();
    const std::optional<QString> token = getToken();
    if (token) {
        // Any status counts as an answer, even a 401 for an expired token, and the sign-out goes
        // on. Only a transport failure throws, before the local session is touched, so the user
        // stays signed in and can try again.
        const HttpAnswer answer = co_await send("POST", QStringLiteral("logout"), HeaderSet::Read);
        if (!answer.received)
            throw ApiError(answer.error);
    }
    // Reached without a server call when there was no token. A clear that fails is only logged,
    // and the catalogue snapshot is erased either way.
    if (store && !co_await store->clear())
        qWarning().noquote() << "Kassora: signing out could not clear everything:" << store->lastError();
    if (store)
        catalogue_snapshot::erase(*store);
}
