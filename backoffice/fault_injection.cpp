/*
 * Lets a tester make chosen API requests fail on purpose: answer with a canned response, hang, or
 * drop the connection. control manages the rules over HTTP, where POST adds one, GET lists them
 * and DELETE clears them. intercept is given a request with its socket and looks for the first
 * rule that fits its method and path. Both work on m_rules, whose order decides which rule wins.
 * When a rule applies, intercept acts on the socket directly, bypassing the normal reply path.
 */
#include "fault_injection.h"

#include "request_body.h"

#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcFaults, "kassora.backoffice.faults", QtInfoMsg)

namespace backoffice {

namespace {

constexpr int kMaxDelayMs = 600'000;

// Gives the method in upper case, "Post" becoming "POST", because addRule stores rule methods that
// way and intercept compares them exactly. A value without an enum name gives an empty array,
// which only fits rules for any method.
QByteArray methodOf(const QHttpServerRequest &request)
{
    const char *key =
            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
    return key ? QByteArray(key).toUpper() : QByteArray();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // A rule may use any code from 100 to 599, so the rest share a placeholder; clients go by the
    // number.
    default: return "Status";
    }
}

// The whole answer as bytes; the connection closes after it, so a canned
// answer never leaves the till's connection in an odd state.
QByteArray rawAnswer(const FaultInjector::Rule &rule)
{
    // HTTP allows no body with 1xx, 204 and 304, so a body given in such a rule is dropped along
    // with its headers.
    const bool bodyless = rule.status < 200 || rule.status == 204 || rule.status == 304;
    const QByteArray body = bodyless ? QByteArray() : rule.body;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(rule.status) + ' '
            + reasonPhrase(rule.status) + "\r\n";
    if (!bodyless)
        answer += "Content-Type: " + rule.contentType + "\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n" + body;
    return answer;
}

// "pos/data", "/pos/data" and "/api/pos/data" all name the same endpoint.
QString normalisedPath(QString path)
{
    // Strips every leading slash but only one "api/". Rules are stored in this form while
    // intercept compares its apiPath as given, so that path must arrive without the leading slash
    // and "api/".
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.startsWith(u"api/"))
        path.remove(0, 4);
    return path;
}

bool matchesPath(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

const char *actionName(FaultInjector::Action action)
{
    switch (action) {
    case FaultInjector::Action::Respond: return "respond";
    case FaultInjector::Action::Hang: return "hang";
    case FaultInjector::Action::Drop: return "drop";
    }
    return "?";
}

// An integer member within [low, high], or fallback when absent.
std::optional<int> intMember(const Json &body, const char *name, int low, int high, int fallback)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return fallback;
    // Rejects fractions and numbers in quotes; an empty result means a bad value, never a missing
    // one.
    if (!it->is_number_integer())
        return std::nullopt;
    // Read as 64 bits before the range test, so 3000000000 is refused instead of wrapping into an
    // int.
    const qint64 value = it->get<qint64>();
    if (value < low || value > high)
        return std::nullopt;
    return int(value);
}

} // namespace

const QString FaultInjector::kControlPath = QStringLiteral("/_faults");

ApiReply FaultInjector::control(const QHttpServerRequest &request, qint64 maxBodyBytes)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Post:
        return addRule(request, maxBodyBytes);
    case QHttpServerRequest::Method::Get:
        return listRules();
    case QHttpServerRequest::Method::Delete: {
        // Counted before clearing, since the reply reports how many rules were removed.
        const qint64 cleared = m_rules.size();
        clear();
        Json body = Json::object();
        body["status"] = true;
        body["message"] = "Faults cleared";
        body["cleared"] = cleared;
        return {200, std::move(body), {}};
    }
    default:
        return messageReply(405, "Method not allowed.");
    }
}

ApiReply FaultInjector::addRule(const QHttpServerRequest &request, qint64 maxBodyBytes)
{
    // JSON whatever the Content-Type says: test scripts often leave curl's default.
    const QByteArray bytes = request.body();
    if (bytes.size() > maxBodyBytes)
        return bodyErrorReply(BodyError::TooLarge);
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object.
    // The next test therefore catches broken JSON as well as arrays and plain values.
    const Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (!parsed.is_object())
        return bodyErrorReply(BodyError::Malformed);
    const Json *body = &parsed;

    Rule rule;
    const auto path = stringField(*body, "path");
    if (!path)
        return failureReply(422, QStringLiteral("A fault needs the path it applies to."));
    rule.path = normalisedPath(*path);

    // A missing method and "*" both leave rule.method empty, which intercept reads as any method.
    const QString method = stringField(*body, "method").value_or(QString()).toUpper();
    if (method != u"*")
        rule.method = method.toLatin1();

    const QString action = stringField(*body, "action").value_or(QStringLiteral("respond"));
    if (action == u"respond")
        rule.action = Action::Respond;
    else if (action == u"hang")
        rule.action = Action::Hang;
    else if (action == u"drop")
        rule.action = Action::Drop;
    else
        return failureReply(422, QStringLiteral("The action is \"respond\", \"hang\" or \"drop\"."));

    const auto status = intMember(*body, "status", 100, 599, 500);
    const auto delay = intMember(*body, "delay_ms", 0, kMaxDelayMs, 0);
    const auto times = intMember(*body, "times", 0, INT_MAX, 0);
    // Tests whether the values were accepted, not whether they are zero; a delay of 0 passes.
    if (!status || !delay || !times)
        return failureReply(422, QStringLiteral("status is 100-599, delay_ms 0-%1 and times 0 or "
                                                "more (0: until cleared).")
                                         .arg(kMaxDelayMs));
    rule.status = *status;
    rule.delayMs = *delay;
    // A request for 0 times becomes -1, which the countdown in intercept never touches; 3 stays 3.
    rule.timesLeft = *times == 0 ? -1 : *times;

    // A string is sent byte for byte, so a rule can answer with deliberately broken JSON such as
    // "{oops"; other values are encoded as JSON.
    const auto content = body->find("body");
    if (content != body->end() && content->is_string())
        rule.body = QByteArray::fromStdString(content->get<std::string>());
    else if (content != body->end() && !content->is_null())
        rule.body = encodeJson(*content);
    rule.contentType = stringField(*body, "content_type")
                               .value_or(QStringLiteral("application/json"))
                               .toLatin1();
    // rawAnswer puts this text straight into the header, where a line break would end the line
    // early and garble the answer.
    if (rule.contentType.contains('\r') || rule.contentType.contains('\n'))
        return failureReply(422, QStringLiteral("The content type must be one line."));

    // Assigned after all the checks, so a refused rule uses up no id. Appending puts the new rule
    // behind older ones that fit the same request.
    rule.id = m_nextId++;
    m_rules.append(rule);
    qCInfo(lcFaults).noquote() << "fault" << rule.id << actionName(rule.action)
                               << (rule.method.isEmpty() ? QByteArray("*") : rule.method)
                               << rule.path;
    Json answer = Json::object();
    answer["status"] = true;
    answer["message"] = "Fault added";
    answer["id"] = rule.id;
    return {201, std::move(answer), {}};
}

ApiReply FaultInjector::listRules() const
{
    Json list = Json::array();
    for (const Rule &rule : m_rules) {
        Json json = Json::object();
        json["id"] = rule.id;
        json["method"] = rule.method.isEmpty() ? "*" : rule.method.toStdString();
        json["path"] = toStdString(rule.path);
        json["action"] = actionName(rule.action);
        json["status"] = rule.status;
        json["delay_ms"] = rule.delayMs;
        // null stands for a rule that stays until cleared.
        json["times_left"] = rule.timesLeft < 0 ? Json(nullptr) : Json(rule.timesLeft);
        list.push_back(std::move(json));
    }
    Json answer = Json::object();
    answer["status"] = true;
    answer["faults"] = std::move(list);
    return {200, std::move(answer), {}};
}

// Returns true when a rule has taken over the request, so the caller must not answer it as well;
// on false the socket is untouched.
bool FaultInjector::intercept(const QHttpServerRequest &request, const QString &apiPath,
                              QTcpSocket *socket)
{
    const QByteArray method = methodOf(request);
    const auto found = std::find_if(m_rules.begin(), m_rules.end(), [&](const Rule &rule) {
        return (rule.method.isEmpty() || rule.method == method) && matchesPath(rule.path, apiPath);
    });
    if (found == m_rules.end())
        return false;
    // Copied because the erase below invalidates the iterator, while the action still needs the
    // rule.
    const Rule rule = *found;
    // With times 2, the first hit leaves 1 and the second reaches 0 and removes the rule, yet
    // still gets its fault.
    if (found->timesLeft > 0 && --found->timesLeft == 0)
        m_rules.erase(found);
    qCInfo(lcFaults).noquote() << "fault" << rule.id << actionName(rule.action) << method
                               << apiPath;

    switch (rule.action) {
    case Action::Hang:
        // Nothing is written; the connection stays open until the client
        // gives up or the server stops.
        break;
    case Action::Drop:
        // Queued: the HTTP layer is still inside its read handler.
        QTimer::singleShot(rule.delayMs, socket, [socket] { socket->abort(); });
        break;
    case Action::Respond: {
        const QByteArray answer = rawAnswer(rule);
        // The socket is the timer's context, so if it is destroyed during the delay the callback
        // does not run. The answer is captured by value because this function has returned by
        // then, and disconnectFromHost sends pending bytes before closing, unlike abort.
        QTimer::singleShot(rule.delayMs, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
        break;
    }
    }
    return true;
}

} // namespace backoffice
