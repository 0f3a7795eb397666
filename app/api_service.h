#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "common/json.h"

#include <optional>
#include <stdexcept>

class Preferences;

// Thrown by logout alone, when its request could not be sent.
class ApiError : public std::runtime_error
{
public:
    explicit ApiError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// The only code that talks to the back office. Holds no state of its own:
// every operation is a coroutine on the UI event loop that never throws
// (logout aside) and answers a result map.
class ApiService
{
public:
    static constexpr auto kDefaultBaseUrl = "https://backoffice.kassora.app/api/";
    static constexpr auto kBaseUrlEnv = "KASSORA_API_BASE_URL";

    enum class HeaderSet { Read, Write, Login };

    // What came back from one request: a response of any status, or a
    // transport error (received == false).
    struct HttpAnswer {
        bool received = false;
        int status = 0;
        QByteArray body;
        QString error;
    };

    explicit ApiService(Preferences *preferences = nullptr);

    // KASSORA_API_BASE_URL, else api_base_url in $XDG_CONFIG_HOME/Kassora/settings.ini,
    // else the built-in default. Always ends with '/'.
    static QString baseUrl();
    // Only https://, or plain http:// to a loopback address, is used.
    static std::optional<QUrl> endpointUrl(const QString &path, QString *error);
    // An id put into a path stays one path segment.
    static QString pathSegment(const QString &id);
    static QByteArray formEncode(const QList<std::pair<QString, QString>> &fields);

    QCoro::Task<Json> login(QString email, QString password);
    QCoro::Task<void> logout();

    // auth_token, else authToken, else token.
    std::optional<QString> getToken() const;

    QCoro::Task<HttpAnswer> send(QByteArray verb, QString path, HeaderSet headers, QByteArray body = {},
                                 std::optional<QString> token = std::nullopt);

private:
    Preferences *prefs() const;
    Preferences *m_preferences;
};
