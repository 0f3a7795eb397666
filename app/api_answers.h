#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/json.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// How ApiService reads what the back office answered: one function per kind
// of answer, from the received bytes to the result map an operation hands
// back. No I/O, no event loop: safe on a worker, and fed hostile answers by
// the fuzzing targets.
namespace api_answers {

// What came back from one request: a response of any status, or a
// transport error (received == false).
struct HttpAnswer {
    bool received = false;
    int status = 0;
    QByteArray body;
    QString error;
};

// {key: false, "message": message}; key is "success" or "status".
Json failure(const char *key, const QString &message);
// The body as a JSON object; anything else is an error of the operation.
std::optional<Json> decodeObject(const QByteArray &body, QString *error);
// Characters a bearer token may hold on the wire: visible ASCII, no space or
// control character (so no header can be smuggled with it).
bool isSendableToken(const QString &token);

// The sign-in answer: the session values to store, in this order (each is
// stored before the next is read, so what was stored stays when a later one
// turns out to be wrong), then the result. Writes come only when accepted.
struct Login {
    using Value = std::variant<QString, qint64>;
    bool accepted = false;
    std::vector<std::pair<const char *, Value>> writes;
    Json result;
};
Login login(const HttpAnswer &answer);

// A shop call: an accepted status hands back the decoded object; another
// status gives statusText + code, any error errorText + error.
Json retail(const HttpAnswer &answer, const QList<int> &accepted, const QString &statusText,
            const QString &errorText);
// The catalogue (pos/data): the whole object when its `success` is true.
Json posData(const HttpAnswer &answer);

// A restaurant fetch: the `data` object (or the whole body) of a 200 answer;
// nothing on any failure.
std::optional<Json> resFetch(const HttpAnswer &answer, bool dataMember);
// A restaurant change (sale, queued sales): a 2xx answer's object, else
// {status: false, message}.
Json resStatus(const HttpAnswer &answer, const QString &statusText);
// The server's own answer of any status (delete, new table), else "Network Error".
Json resAnyStatus(const HttpAnswer &answer);
// The delete passcode check: the 200 answer, else {success: false, message}.
Json passcode(const HttpAnswer &answer);

} // namespace api_answers
