#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QHttpServerRequest;

// Answers keep their member order: clients and tests compare them as text.
using Json = nlohmann::ordered_json;

namespace backoffice {

struct AuthUser {
    qint64 id = 0;
    QString name;
    QString email;
    QString role;
    int restaurantMode = 0;
};

// A signed-in terminal: the user behind a bearer token.
struct Session {
    qint64 tokenId = 0;
    AuthUser user;
};

struct ApiRequest {
    const QHttpServerRequest &http;
    QString path;                   // below /api/, e.g. "login" or "orders/12"
    QHash<QString, QString> params; // {name} segments of the route
    std::optional<Session> session; // set on every route that needs a token
};

struct ApiReply {
    int status = 200;
    Json body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// {"message": text}: the shape of errors outside the login envelope.
ApiReply messageReply(int status, const char *message);
// {"status": false, "message": text}
ApiReply failureReply(int status, const QString &message);
// {"success": false, "message": text}: the refusal shape of the retail
// endpoints and of the passcode check.
ApiReply refusalReply(int status, const QString &message);
// The same reply with "success" in place of "status" (for body errors on
// endpoints that answer in the success/message shape).
ApiReply asRefusal(ApiReply reply);

// Compact UTF-8; invalid UTF-8 in a string becomes U+FFFD instead of throwing.
QByteArray encodeJson(const Json &value);

QString toQString(const std::string &text);
std::string toStdString(const QString &text);

} // namespace backoffice
