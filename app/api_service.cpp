#include "api_service.h"

#include "common/delete_later.h"

#include "platform/paths.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace {

// One manager for the process: replies outlive the screen that asked, so a
// screen closed mid-request never pulls a reply from under its coroutine.
QNetworkAccessManager &networkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct LoginFailure {
    QString text;
};

QString requireText(const Json &parent, const char *key, const char *where)
{
    if (!parent.is_object())
        throw LoginFailure{QStringLiteral("%1 is not an object").arg(QLatin1String(where))};
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_string())
        throw LoginFailure{QStringLiteral("%1.%2 is missing or not text").arg(QLatin1String(where), QLatin1String(key))};
    return json::toQString(it->get_ref<const std::string &>());
}

} // namespace

ApiService::ApiService(Preferences *preferences)
    : m_preferences(preferences)
{
}

Preferences *ApiService::prefs() const
{
    return m_preferences ? m_preferences : ServiceRegistry::currentPreferences();
}

QString ApiService::baseUrl()
{
    QString url = qEnvironmentVariable(kBaseUrlEnv).trimmed();
    if (url.isEmpty()) {
        // Kept apart from the preference store, so signing out keeps it.
        QSettings settings(paths::configDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        url = settings.value(QStringLiteral("api_base_url")).toString().trimmed();
    }
    if (url.isEmpty())
        url = QString::fromLatin1(kDefaultBaseUrl);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

std::optional<QUrl> ApiService::endpointUrl(const QString &path, QString *error)
{
    const QString base = baseUrl();
    const QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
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
        body += QUrl::toPercentEncoding(name, " ").replace(' ', '+');
        body += '=';
        body += QUrl::toPercentEncoding(value, " ").replace(' ', '+');
    }
    return body;
}

Json ApiService::failure(const char *key, const QString &message)
{
    Json result = Json::object();
    result[key] = false;
    result["message"] = message.toStdString();
    return result;
}

std::optional<Json> ApiService::decodeObject(const QByteArray &body, QString *error)
{
    std::optional<Json> decoded = json::parse(body, error);
    if (decoded && !decoded->is_object()) {
        if (error)
            *error = QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    return decoded;
}

std::optional<QString> ApiService::getToken() const
{
    Preferences *store = prefs();
    if (!store)
        return std::nullopt;
    for (const char *key : {prefkeys::authToken, prefkeys::authTokenFallback, prefkeys::tokenFallback}) {
        if (store->containsKey(QLatin1String(key)))
            return store->getString(QLatin1String(key));
    }
    return std::nullopt;
}

QCoro::Task<ApiService::HttpAnswer> ApiService::send(QByteArray verb, QString path, HeaderSet headers,
                                                     QByteArray body, TokenLookup lookup)
{
    HttpAnswer answer;
    QString urlError;
    const std::optional<QUrl> url = endpointUrl(path, &urlError);
    if (!url) {
        answer.error = urlError;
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

    // A 3xx is an answer like any other, and no cookie outlives its request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkAccessManager &manager = networkManager();
    LaterPtr<QNetworkReply> reply;
    if (verb == "GET")
        reply.reset(manager.get(request));
    else if (verb == "DELETE")
        reply.reset(manager.deleteResource(request));
    else
        reply.reset(manager.sendCustomRequest(request, verb, body));
    reply->setParent(nullptr);

    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        answer.received = true;
        answer.status = status.toInt();
        answer.body = reply->readAll();
    } else {
        answer.error = reply->errorString();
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

    auto serverError = [](const QString &error) { return failure("success", QStringLiteral("Server error: ") + error); };
    if (!answer.received)
        co_return serverError(answer.error);

    QString parseError;
    const std::optional<Json> decoded = decodeObject(answer.body, &parseError);
    if (!decoded)
        co_return serverError(parseError);
    const Json &data = *decoded;

    const auto statusIt = data.find("status");
    const bool accepted = answer.status == 200 && statusIt != data.end() && statusIt->is_boolean()
        && statusIt->get<bool>();
    const auto messageIt = data.find("message");
    const Json message = messageIt != data.end() ? *messageIt : Json();

    if (!accepted) {
        Json result = failure("success", QStringLiteral("Login Failed"));
        if (!message.is_null())
            result["message"] = message;
        co_return result;
    }

    if (!store)
        co_return serverError(QStringLiteral("the preference store is not available"));

    // Each value is stored before the next is read, so what was stored stays
    // when a later value turns out to be wrong.
    try {
        const auto dataIt = data.find("data");
        const Json session = dataIt != data.end() ? *dataIt : Json();
        const QString token = requireText(session, "token", "data");
        co_await store->setString(QLatin1String(prefkeys::authToken), token);

        const auto userIt = session.find("user");
        const Json user = userIt != session.end() ? *userIt : Json();
        const QString name = requireText(user, "name", "data.user");
        co_await store->setString(QLatin1String(prefkeys::userName), name);

        const auto roleIt = user.find("role");
        QString role = QStringLiteral("salesman");
        if (roleIt != user.end() && !roleIt->is_null()) {
            if (!roleIt->is_string())
                throw LoginFailure{QStringLiteral("data.user.role is not text")};
            role = json::toQString(roleIt->get_ref<const std::string &>());
        }
        co_await store->setString(QLatin1String(prefkeys::userRole), role);

        const auto modeIt = user.find("restaurant_mode");
        qint64 mode = 0;
        if (modeIt != user.end() && !modeIt->is_null()) {
            if (!modeIt->is_number_integer())
                throw LoginFailure{QStringLiteral("data.user.restaurant_mode is not an integer")};
            mode = modeIt->get<qint64>();
        }
        co_await store->setInt(QLatin1String(prefkeys::restaurantMode), mode);
    } catch (const LoginFailure &e) {
        co_return serverError(e.text);
    }

    Json result = Json::object();
    result["success"] = true;
    result["message"] = message;
    co_return result;
}

QCoro::Task<void> ApiService::logout()
{
    Preferences *store = prefs();
    const std::optional<QString> token = getToken();
    if (token) {
        const HttpAnswer answer = co_await send("POST", QStringLiteral("logout"), HeaderSet::Read);
        if (!answer.received)
            throw ApiError(answer.error);
    }
    if (store && !co_await store->clear())
        qWarning().noquote() << "Kassora: signing out could not clear everything:" << store->lastError();
}
