#include "queued_records.h"

#include "common/money.h"

#include <cmath>

namespace queued_records {

namespace {

std::optional<Json> objectOf(const QString &payload)
{
    std::optional<Json> value = json::parse(payload.toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

Json saleForView(const QString &offlineId, const QString &payload, const QString &now)
{
    Json record = Json::object();
    record["id"] = ("OFFLINE-" + offlineId).toStdString();
    record["invoice_number"] = "PENDING SYNC";
    if (const std::optional<Json> sale = objectOf(payload)) {
        record["total_amount"] = sale->value("total_amount", Json());
        record["payment_method"] = sale->value("payment_method", Json());
        record["created_at"] = now.toStdString();
        record["is_offline"] = true;
        record["items"] = sale->value("cart", Json::array());
    } else {
        // Kept, never sent, and shown so the shop can see it.
        record["total_amount"] = "?";
        record["payment_method"] = "unreadable";
        record["created_at"] = now.toStdString();
        record["is_offline"] = true;
        record["items"] = Json::array();
        record["unreadable"] = true;
    }
    return record;
}

std::optional<Json> saleToSend(const QString &payload)
{
    return objectOf(payload);
}

std::optional<Payment> paymentToSend(const QString &payload)
{
    std::optional<Json> record = objectOf(payload);
    if (!record)
        return std::nullopt;
    // A flag of another kind says neither: kept, never sent as the wrong thing.
    const auto flag = record->find("is_cash_out");
    if (flag != record->end() && !flag->is_boolean())
        return std::nullopt;
    Payment payment;
    if (json::isTrue(*record, "is_cash_out")) {
        // "inf" or "nan" as text reads as a number, but no body can carry it.
        const std::optional<double> amount = money::numberOf(record->value("amount", Json()));
        if (!amount || !std::isfinite(*amount))
            return std::nullopt;
        payment.cashOut = true;
        payment.amount = *amount;
        payment.source = json::toText(record->value("source", Json("")));
        payment.remarks = json::toText(record->value("remarks", Json("")));
        return payment;
    }
    payment.payload = std::move(*record);
    return payment;
}

} // namespace queued_records
