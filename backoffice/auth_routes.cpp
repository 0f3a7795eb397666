/*
 * Signs users in with an email and password and out again by their bearer token. A login parses
 * the body, checks the password, then stores a hash of a new token and hands the token itself out
 * in the answer; a logout removes the token its own request was authenticated with. The route
 * handlers keep references to the store and the config, so both must outlive the router.
 */
#include "auth_routes.h"

#include "credentials.h"
#include "request_body.h"
#include "router.h"
#include "server_config.h"
#include "store.h"

namespace backoffice {

namespace {

constexpr qsizetype kMaxDeviceNameLength = 255;

Json userJson(const AuthUser &user)
{
    Json json = Json::object();
    json["id"] = user.id;
    json["name"] = toStdString(user.name);
    json["email"] = toStdString(user.email);
    json["role"] = toStdString(user.role);
    json["restaurant_mode"] = user.restaurantMode;
    return json;
}

ApiReply login(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    BodyError bodyError = BodyError::None;
    const auto body = parseBody(request.http, config.maxBodyBytes, &bodyError);
    if (!body)
        return bodyErrorReply(bodyError);

    const auto email = stringField(*body, "email");
    // Not trimmed: a space at either end is part of the password.
    const auto password = stringField(*body, "password", Trim::No);
    if (!email || !password)
        return failureReply(422, QStringLiteral("The email and password fields are required."));
    // Optional: a missing name is stored as an empty one, and a longer one is cut to 255 UTF-16
    // units, not refused.
    QString deviceName = stringField(*body, "device_name").value_or(QString());
    deviceName.truncate(kMaxDeviceNameLength);

    const auto record = store.findUserByEmail(*email);
    if (!record)
        spendPasswordCheckTime();
    // The null test has to come first, as the second half reads the record. An unknown email and a
    // wrong password share one answer, so the text does not tell which it was.
    if (!record || !verifyPassword(*password, record->password))
        return failureReply(401, QStringLiteral("Invalid email or password"));

    const QString token = newApiToken();
    store.addToken(record->user.id, apiTokenHash(token), deviceName);

    Json data = Json::object();
    data["token"] = toStdString(token);
    data["user"] = userJson(record->user);
    Json answer = Json::object();
    answer["status"] = true;
    answer["message"] = "Login successful";
    answer["data"] = std::move(data);
    return {200, std::move(answer), {{"Cache-Control", "no-store"}}};
}

ApiReply logout(Store &store, const ApiRequest &request)
{
    // The session is read without a test: dispatch() answers 401 before it calls the handler of a
    // non-public route that has none.
    store.removeToken(request.session->tokenId);
    Json body = Json::object();
    body["status"] = true;
    body["message"] = "Logged out successfully";
    return {200, std::move(body), {}};
}

} // namespace

void addAuthRoutes(Router &router, Store &store, const ServerConfig &config)
{
    using Method = Router::Method;
    // Public because a client has no token yet when it calls this.
    router.add(Method::Post, u"login",
               [&store, &config](const ApiRequest &r) { return login(store, config, r); },
               Access::Public);
    router.add(Method::Post, u"logout", [&store](const ApiRequest &r) { return logout(store, r); });
}

} // namespace backoffice
