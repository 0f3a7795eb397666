/*
 * Turns a received HTTP answer into the JSON result that an operation returns, and for a sign-in
 * also into the list of values to store. The readers deal with transport errors, the status and
 * the body, though the order of the last two differs between them. decodeObject() parses the body
 * and admits only objects, and failure() builds the error maps. The functions share no state and
 * touch no storage; login() only lists its writes for the caller to carry out.
 */
#include "api_answers.h"
#include <QCoreApplication>

#include "preferences.h"

namespace api_answers {

namespace {

// Thrown by the checks of login() and caught there, so it never leaves that function; its text
// becomes the end of the "Server error: " message.
struct LoginFailure {
    QString text;
};

// Names the exact member in its error: a missing token gives "data.token is missing or not text".
// An empty string passes here; the token gets its own check afterwards.
QString requireText(const Json &parent, const char *key, const char *where)
{
    if (!parent.is_object())
        throw LoginFailure{QStringLiteral("%1 is not an object").arg(QLatin1String(where))};
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_string())
        throw LoginFailure{QStringLiteral("%1.%2 is missing or not text").arg(QLatin1String(where), QLatin1String(key))};
    return json::toQString(it->get_ref<const std::string &>());
}

// The member, or null when absent (also when `parent` is no object).
Json memberOrNull(const Json &parent, const char *key)
{
    if (!parent.is_object())
        return Json();
    const auto it = parent.find(key);
    return it != parent.end() ? *it : Json();
}

// `fallback` with the server's `message` in place of its own, when there is one.
Json withServerMessage(Json fallback, const Json &decoded)
{
    const auto message = decoded.find("message");
    if (message != decoded.end() && !message->is_null())
        fallback["message"] = *message;
    return fallback;
}

} // namespace

Json failure(const char *key, const QString &message)
{
    Json result = Json::object();
    result[key] = false;
    result["message"] = message.toStdString();
    return result;
}

// Text that is no JSON gets the parser's error; valid JSON of another kind, such as [1], gets the
// text set here. `error` may be null when the caller needs no reason.
std::optional<Json> decodeObject(const QByteArray &body, QString *error)
{
    std::optional<Json> decoded = json::parse(body, error);
    if (decoded && !decoded->is_object()) {
        if (error)
            *error = QStringLiteral("the answer is not a JSON object");
        return std::nullopt;
    }
    return decoded;
}

bool isSendableToken(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        // 0x21 is '!' and 0x7e is '~': one space (0x20), line break or accented letter such as é
        // (0xe9) refuses the whole token.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

Login login(const HttpAnswer &answer)
{
    Login read;
    auto serverError = [](const QString &error) { return failure("success", QCoreApplication::translate("ApiService", "Server error: ") + error); };
    if (!answer.received) {
        read.result = serverError(answer.error);
        return read;
    }
    QString parseError;
    const std::optional<Json> decoded = decodeObject(answer.body, &parseError);
    if (!decoded) {
        read.result = serverError(parseError);
        return read;
    }
    const Json &data = *decoded;

    const auto statusIt = data.find("status");
    // Only a JSON true counts; 1 or "true" is a refused login, as is an HTTP status other than
    // 200.
    read.accepted = answer.status == 200 && statusIt != data.end() && statusIt->is_boolean() && statusIt->get<bool>();
    const Json message = memberOrNull(data, "message");
    if (!read.accepted) {
        read.result = failure("success", QCoreApplication::translate("ApiService", "Login Failed"));
        if (!message.is_null())
            read.result["message"] = message;
        return read;
    }

    // The reading order is the storing order. When a check throws, accepted stays true and the
    // writes collected so far stay listed: a numeric role gives an error result with the token and
    // the name still to be stored.
    try {
        const Json session = memberOrNull(data, "data");
        const QString token = requireText(session, "token", "data");
        if (!isSendableToken(token))
            throw LoginFailure{QStringLiteral("data.token holds characters a bearer token cannot carry")};
        read.writes.emplace_back(prefkeys::authToken, token);

        const Json user = memberOrNull(session, "user");
        read.writes.emplace_back(prefkeys::userName, requireText(user, "name", "data.user"));

        // requireText() above has already rejected a user that is no object, so `user` can be
        // searched directly. An absent or null role falls back to "salesman"; another type is an
        // error.
        const auto roleIt = user.find("role");
        QString role = QStringLiteral("salesman");
        if (roleIt != user.end() && !roleIt->is_null()) {
            if (!roleIt->is_string())
                throw LoginFailure{QStringLiteral("data.user.role is not text")};
            role = json::toQString(roleIt->get_ref<const std::string &>());
        }
        read.writes.emplace_back(prefkeys::userRole, role);

        const auto modeIt = user.find("restaurant_mode");
        qint64 mode = 0;
        if (modeIt != user.end() && !modeIt->is_null()) {
            // Absent or null leaves 0. A number written as 1.0 or a boolean is refused, not
            // converted.
            if (!modeIt->is_number_integer())
                throw LoginFailure{QStringLiteral("data.user.restaurant_mode is not an integer")};
            mode = modeIt->get<qint64>();
        }
        read.writes.emplace_back(prefkeys::restaurantMode, mode);
    } catch (const LoginFailure &e) {
        read.result = serverError(e.text);
        return read;
    }

    read.result = Json::object();
    read.result["success"] = true;
    read.result["message"] = message;
    return read;
}

// The object's own `success` member is not looked at, unlike in posData(). The code is appended
// straight to the prefix: "Error: " and 500 give "Error: 500", so a prefix must bring its own
// separator.
Json retail(const HttpAnswer &answer, const QList<int> &accepted, const QString &statusText, const QString &errorText)
{
    if (!answer.received)
        return failure("success", errorText + answer.error);
    if (!accepted.contains(answer.status))
        return failure("success", statusText + QString::number(answer.status));
    QString error;
    std::optional<Json> decoded = decodeObject(answer.body, &error);
    if (!decoded)
        return failure("success", errorText + error);
    return std::move(*decoded);
}

Json posData(const HttpAnswer &answer)
{
    const QString networkError = QCoreApplication::translate("ApiService", "Network error: ");
    if (!answer.received)
        return failure("success", networkError + answer.error);
    if (answer.status != 200)
        return failure("success", QCoreApplication::translate("ApiService", "Server returned error: ") + QString::number(answer.status));
    QString error;
    std::optional<Json> decoded = decodeObject(answer.body, &error);
    if (!decoded)
        return failure("success", networkError + error);
    // A 200 answer can still report a failure in its body; the server's message, if not null, then
    // replaces the default one.
    const auto success = decoded->find("success");
    if (success != decoded->end() && success->is_boolean() && success->get<bool>())
        return std::move(*decoded);
    return withServerMessage(failure("success", QCoreApplication::translate("ApiService", "Failed to load POS data")), *decoded);
}

std::optional<Json> resFetch(const HttpAnswer &answer, bool dataMember)
{
    if (!answer.received || answer.status != 200)
        return std::nullopt;
    std::optional<Json> decoded = decodeObject(answer.body, nullptr);
    if (!decoded || !dataMember)
        return decoded;
    const auto data = decoded->find("data");
    if (data == decoded->end() || !data->is_object())
        return std::nullopt;
    return std::move(*data);
}

Json resStatus(const HttpAnswer &answer, const QString &statusText)
{
    const QString networkError = QCoreApplication::translate("ApiService", "Network Error: ");
    if (!answer.received)
        return failure("status", networkError + answer.error);
    // Tested before the general range check, which would turn a 409 into a bare status text. A 409
    // without already_paid falls through to that check.
    if (answer.status == 409) {
        // An order the server knows as paid: its own words say which invoice.
        std::optional<Json> decoded = decodeObject(answer.body, nullptr);
        if (decoded && json::isTrue(*decoded, "already_paid"))
            return std::move(*decoded);
    }
    if (answer.status < 200 || answer.status > 299)
        return failure("status", statusText + QString::number(answer.status));
    QString error;
    std::optional<Json> decoded = decodeObject(answer.body, &error);
    return decoded ? std::move(*decoded) : failure("status", networkError + error);
}

// The HTTP code is dropped: a 500 with a JSON object is handed back just like a 200.
Json resAnyStatus(const HttpAnswer &answer)
{
    std::optional<Json> decoded = answer.received ? decodeObject(answer.body, nullptr) : std::nullopt;
    return decoded ? std::move(*decoded) : failure("status", QCoreApplication::translate("ApiService", "Network Error"));
}

// The body is decoded before the status is looked at, so a refusal with an unreadable body reads
// "Network Error", not "Invalid Passcode".
Json passcode(const HttpAnswer &answer)
{
    std::optional<Json> decoded = answer.received ? decodeObject(answer.body, nullptr) : std::nullopt;
    if (!decoded)
        return failure("success", QCoreApplication::translate("ApiService", "Network Error"));
    if (answer.status == 200)
        return std::move(*decoded);
    return withServerMessage(failure("success", QCoreApplication::translate("ApiService", "Invalid Passcode")), *decoded);
}

} // namespace api_answers
