#pragma once

#include "api.h"
#include "router.h"

#include <QString>

#include <optional>
#include <utility>

namespace backoffice {

class Store;
struct ServerConfig;

// A request the handler refuses: thrown while reading the request or inside
// a transaction (which then rolls back), answered by refusing().
struct Refusal {
    int status;
    QString message;
};

// The two failure shapes of the endpoints: {"success": false, "message"}
// and {"status": false, "message"}.
enum class Shape { Success, Status };

template<typename F>
Handler refusing(Shape shape, F handler)
{
    return [shape, handler = std::move(handler)](const ApiRequest &request) -> ApiReply {
        try {
            return handler(request);
        } catch (const Refusal &refusal) {
            return shape == Shape::Success ? refusalReply(refusal.status, refusal.message)
                                           : failureReply(refusal.status, refusal.message);
        }
    };
}

// A request with an Idempotency-Key header runs once per route and key: a
// repeat gets the first successful answer again without being applied again
// (the key is recorded in the same transaction as the work). A key already
// used for a different body is refused. Without the header, the handler
// runs as it is.
inline constexpr qsizetype kMaxIdempotencyKeyLength = 200;
Handler idempotent(Store &store, Shape shape, Handler handler);

// The request's Idempotency-Key header, trimmed; empty when absent.
QString idempotencyKeyOf(const ApiRequest &request);

// The request's JSON (or form) object; throws Refusal when it cannot be read.
Json requestObject(const ServerConfig &config, const ApiRequest &request);

// An optional offline_id: absent, or non-empty text of at most 100
// characters; throws Refusal otherwise.
std::optional<QString> offlineIdOf(const Json &body);

// Money is stored in whole paise so that sums are exact; answers carry
// rupees as JSON numbers. Requests above this many rupees are refused: far
// beyond any till, far below where paise stop fitting a double exactly.
inline constexpr double kMaxRupees = 1e9;

// Nearest paisa, halves away from zero.
qint64 toPaise(double rupees);
double toRupees(qint64 paise);

enum class Read { Absent, Invalid, Ok };

// A member holding a finite JSON number or a text that parses as one.
// Absent also when the member is null.
Read readNumber(const Json &object, const char *name, double *value);
// A member holding an integer, a number with no fraction, or a text that
// parses as an integer. Absent also when null.
Read readId(const Json &object, const char *name, qint64 *value);
// A member holding text (trimmed); Absent when missing, null or blank.
// *value is left as it was, or set to "" when it was a null string.
Read readText(const Json &object, const char *name, QString *value);

// Stored timestamps: UTC, ISO-8601 with milliseconds, all the same length,
// so that text order is time order.
QString timestampNow();
// The stored form of the time `ms` milliseconds ago.
QString timestampAgo(qint64 ms);
// A stored timestamp as the tills get it: ISO-8601 in the server's local
// time with its UTC offset.
std::string clientTime(const QString &stored);
// A stored timestamp as the restaurant tills show it, as they get it: the
// server's local time as "YYYY-MM-DD HH:MM".
std::string clientMinute(const QString &stored);
// The server's local today as [from, to) in stored timestamps.
std::pair<QString, QString> todayRange();

// The next invoice number of a series, e.g. "INV-2026-000123" for prefix
// "INV" (the year is the local one). Call inside the transaction that
// stores the invoice: numbers are never reused, even after a deletion.
QString nextInvoiceNumber(Store &store, const QString &prefix);

// {id, name, mobile, ledger_balance}, by name.
Json customersJson(Store &store);
Json customerJson(qint64 id, const QString &name, const QString &mobile, qint64 ledgerPaise);
// The customer's ledger balance in paise, or nullopt for an unknown id.
std::optional<qint64> customerLedger(Store &store, qint64 customerId);

// A settings value, or fallback when the key is not set.
QString setting(Store &store, const QString &key, const QString &fallback = {});

// "delivery", "pickup" or "dine_in" from a slot key, as the tills sort their
// orders: a key naming a delivery or a pickup, else a table.
QString orderKind(const QString &slot);

} // namespace backoffice
