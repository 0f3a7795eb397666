/*
 * Reads members of request objects, runs requests at most once per key, and converts money, times
 * and records between their stored and their sent form. The readers report Absent, Invalid or Ok
 * and leave the decision to the caller; requestObject() and offlineIdOf() throw a Refusal instead.
 * Amounts are whole paise and times are UTC text inside the database, and become rupees and local
 * time only on the way out. The invoice counter and the idempotency keys rely on running in the
 * same transaction as the work they belong to.
 */
#include "records.h"

#include "request_body.h"
#include "server_config.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QSqlQuery>
#include <QTimeZone>

#include <cmath>

namespace backoffice {

QString idempotencyKeyOf(const ApiRequest &request)
{
    return QString::fromLatin1(request.http.value("Idempotency-Key")).trimmed();
}

// The lookup, the handler and the record of its answer share one transaction, so a key is never
// stored without its work or the other way round. A Refusal thrown by the handler is not caught
// here. The returned handler holds the store by reference, so the store must outlive it.
Handler idempotent(Store &store, Shape shape, Handler handler)
{
    return [&store, shape, handler = std::move(handler)](const ApiRequest &request) -> ApiReply {
        const QString key = idempotencyKeyOf(request);
        if (key.isEmpty())
            return handler(request);
        auto refuse = [shape](const QString &message) {
            return shape == Shape::Success ? refusalReply(422, message) : failureReply(422, message);
        };
        if (key.size() > kMaxIdempotencyKeyLength)
            return refuse(QStringLiteral("The Idempotency-Key is too long."));
        // Accepts printable ASCII without the space. The header was read as Latin-1, one character
        // per byte, so a byte above 0x7e is seen and refused here; outer blanks were already
        // trimmed.
        for (const QChar c : key)
            if (c.unicode() < 0x21 || c.unicode() > 0x7e)
                return refuse(QStringLiteral("The Idempotency-Key holds characters it cannot hold."));

        // Taken over the raw bytes: the same JSON with other spacing or member order counts as a
        // different request under that key.
        const QString hash = QString::fromLatin1(
                QCryptographicHash::hash(request.http.body(), QCryptographicHash::Sha256).toHex());
        ApiReply reply;
        store.transaction([&] {
            QSqlQuery earlier = store.exec(QStringLiteral("SELECT request_hash, status, body FROM "
                                                          "idempotency_keys WHERE route = ? AND key = ?"),
                                           {request.path, key});
            // A known key ends here either way: the handler is not called, and the caller gets a
            // 422 for another body or the stored status and body for the same one.
            if (earlier.next()) {
                if (earlier.value(0).toString() != hash) {
                    reply = refuse(QStringLiteral("This Idempotency-Key was used for another request."));
                    return;
                }
                const QByteArray body = earlier.value(2).toString().toUtf8();
                reply.status = earlier.value(1).toInt();
                reply.body = Json::parse(body.cbegin(), body.cend(), nullptr, false);
                return;
            }
            reply = handler(request);
            // Only what was applied is remembered: a refused request may be
            // sent again once whatever refused it has changed.
            if (reply.status >= 200 && reply.status < 300)
                store.exec(QStringLiteral("INSERT INTO idempotency_keys (route, key, request_hash, status, "
                                          "body, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                           {request.path, key, hash, reply.status, QString::fromUtf8(encodeJson(reply.body)),
                            timestampNow()});
        });
        return reply;
    };
}

Json requestObject(const ServerConfig &config, const ApiRequest &request)
{
    BodyError error = BodyError::None;
    auto body = parseBody(request.http, config.maxBodyBytes, &error);
    if (!body) {
        // Only the status and the message are taken from the ready-made reply. Thrown as a
        // Refusal, they are sent in the failure shape of the endpoint that catches it.
        const ApiReply reply = bodyErrorReply(error);
        throw Refusal{reply.status, toQString(reply.body.value("message", std::string()))};
    }
    return std::move(*body);
}

std::optional<QString> offlineIdOf(const Json &body)
{
    constexpr qsizetype kMaxLength = 100;
    QString id;
    // A blank offline_id is reported as Absent by readText(), so it is treated like a missing one
    // and not refused.
    switch (readText(body, "offline_id", &id)) {
    case Read::Absent:
        return std::nullopt;
    case Read::Invalid:
        throw Refusal{422, QStringLiteral("The offline_id must be text.")};
    case Read::Ok:
        break;
    }
    if (id.size() > kMaxLength)
        throw Refusal{422, QStringLiteral("The offline_id is too long.")};
    return id;
}

// Rounding is needed because most decimal amounts have no exact double: 19.99 * 100.0 gives
// 1998.9999999999998, which a plain cast would cut to 1998, while llround() gives 1999. Check the
// amount against kMaxRupees first, as the result is unspecified when it does not fit.
qint64 toPaise(double rupees)
{
    return qint64(std::llround(rupees * 100.0));
}

double toRupees(qint64 paise)
{
    return double(paise) / 100.0;
}

// Writes *value only on Ok, so a caller's default survives the other results. An object that lacks
// the member and a value that is no object at all both give Absent.
Read readNumber(const Json &object, const char *name, double *value)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return Read::Absent;
    double number = 0;
    if (it->is_number()) {
        number = it->get<double>();
    } else if (it->is_string()) {
        bool ok = false;
        // Parses in the C locale: "12.50" is read as 12.5, "12,50" is Invalid.
        number = toQString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return Read::Invalid;
    } else {
        return Read::Invalid;
    }
    if (!std::isfinite(number))
        return Read::Invalid;
    *value = number;
    return Read::Ok;
}

// 12, 12.0 and " 12 " are all read as 12, while 12.5 and the text "12.0" are Invalid. Like
// readNumber(), it leaves *value alone unless the result is Ok.
Read readId(const Json &object, const char *name, qint64 *value)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return Read::Absent;
    if (it->is_number_integer()) {
        *value = it->get<qint64>();
        return Read::Ok;
    }
    if (it->is_number_float()) {
        const double number = it->get<double>();
        // Up to 1e15 a double holds every whole number exactly, so the cast below cannot turn one
        // id into its neighbour.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 1e15)
            return Read::Invalid;
        *value = qint64(number);
        return Read::Ok;
    }
    if (it->is_string()) {
        bool ok = false;
        const qint64 number = toQString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (!ok)
            return Read::Invalid;
        *value = number;
        return Read::Ok;
    }
    return Read::Invalid;
}

Read readText(const Json &object, const char *name, QString *value)
{
    // A null QString would be stored as SQL NULL.
    if (value->isNull())
        *value = QStringLiteral("");
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return Read::Absent;
    if (!it->is_string())
        return Read::Invalid;
    const QString text = toQString(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return Read::Absent;
    *value = text;
    return Read::Ok;
}

namespace {

// Every stored time goes through here. The UTC conversion and the fixed three digits of
// milliseconds are what let the SQL compare timestamps as text.
QString storedForm(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString timestampNow()
{
    return storedForm(QDateTime::currentDateTimeUtc());
}

QString timestampAgo(qint64 ms)
{
    return storedForm(QDateTime::currentDateTimeUtc().addMSecs(-ms));
}

// Text that is not a timestamp is returned as it is, not dropped.
std::string clientTime(const QString &stored)
{
    QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!time.isValid())
        return toStdString(stored);
    time = time.toLocalTime();
    // Qt writes no offset for a plain local time. Fixing the offset makes the output end in, for
    // example, +05:30, and ISODate leaves out the milliseconds.
    time = time.toOffsetFromUtc(time.offsetFromUtc());
    return toStdString(time.toString(Qt::ISODate));
}

std::string clientMinute(const QString &stored)
{
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!time.isValid())
        return toStdString(stored);
    return toStdString(time.toLocalTime().toString(u"yyyy-MM-dd HH:mm"));
}

std::pair<QString, QString> todayRange()
{
    // Both ends are computed as the start of a local day. Adding 24 hours to the first would be
    // wrong on days when the clocks change, which last 23 or 25 hours.
    const QDate today = QDate::currentDate();
    return {storedForm(today.startOfDay()), storedForm(today.addDays(1).startOfDay())};
}

// The first call for "INV" in 2026 inserts 1 and gives INV-2026-000001; when the counter stands at
// 122, the next call gives INV-2026-000123. The year is part of the series, so counting starts at
// 1 again in a new year. Six digits are the minimum width, and 1000000 is printed in full.
QString nextInvoiceNumber(Store &store, const QString &prefix)
{
    const QString series = QStringLiteral("%1-%2").arg(prefix).arg(QDate::currentDate().year());
    // Raising the counter before reading it makes this transaction a writer first, so the number
    // read below is the one it has just taken.
    store.exec(QStringLiteral("INSERT INTO invoice_counters (series, last_number) VALUES (?, 1) "
                              "ON CONFLICT(series) DO UPDATE SET last_number = last_number + 1"),
               {series});
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT last_number FROM invoice_counters WHERE series = ?"), {series});
    if (!query.next())
        throw StoreError("invoice counter missing after its update");
    const qint64 number = storedInt(query.value(0), "invoice_counters.last_number");
    return QStringLiteral("%1-%2").arg(series).arg(number, 6, 10, QLatin1Char('0'));
}

Json customerJson(qint64 id, const QString &name, const QString &mobile, qint64 ledgerPaise)
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = toStdString(name);
    json["mobile"] = toStdString(mobile);
    json["ledger_balance"] = toRupees(ledgerPaise);
    return json;
}

Json customersJson(Store &store)
{
    // The id settles the order of customers with the same name, which would otherwise be free to
    // change between calls.
    QSqlQuery query = store.exec(QStringLiteral(
            "SELECT id, name, mobile, ledger_paise FROM customers ORDER BY name COLLATE NOCASE, id"));
    Json list = Json::array();
    while (query.next())
        list.push_back(customerJson(storedInt(query.value(0), "customers.id"),
                                    query.value(1).toString(), query.value(2).toString(),
                                    storedInt(query.value(3), "customers.ledger_paise")));
    return list;
}

std::optional<qint64> customerLedger(Store &store, qint64 customerId)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT ledger_paise FROM customers WHERE id = ?"),
                                 {customerId});
    if (!query.next())
        return std::nullopt;
    return storedInt(query.value(0), "customers.ledger_paise");
}

// A key stored with an empty value returns that empty value; the fallback is only for a key with
// no row.
QString setting(Store &store, const QString &key, const QString &fallback)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return query.next() ? query.value(0).toString() : fallback;
}

// Looks for the words or symbols anywhere in the key, in any case, unlike isOrderSlot(), which
// tests the start. Delivery is tested first, so a key naming both counts as a delivery.
QString orderKind(const QString &slot)
{
    const QString lower = slot.toLower();
    if (lower.contains(u"delivery") || lower.contains(QStringLiteral("\U0001F69A")))
        return QStringLiteral("delivery");
    if (lower.contains(u"pickup") || lower.contains(QStringLiteral("\U0001F6CD\uFE0F")))
        return QStringLiteral("pickup");
    return QStringLiteral("dine_in");
}

} // namespace backoffice
