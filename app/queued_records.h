#pragma once

#include <QString>

#include "common/json.h"

#include <optional>

// How the shop's queued rows (`offline_sales`, `offline_payments`) are read
// back: what the home screen shows of a queued sale and what the offline
// sync sends. A row whose payload cannot be read is kept and shown, never sent.
namespace queued_records {

// The recent-sales card of a queued sale ("PENDING SYNC"), stamped `now`.
Json saleForView(const QString &offlineId, const QString &payload, const QString &now);

// The sale to send again; nullopt when the payload is no JSON object.
std::optional<Json> saleToSend(const QString &payload);

// A queued payment or cash-out to send again; nullopt when the payload is no
// JSON object, its `is_cash_out` is not a boolean, or a cash-out has no
// finite amount.
struct Payment {
    bool cashOut = false;
    Json payload;          // a payment: sent as it is
    QString source;        // a cash-out: its members
    QString remarks;
    double amount = 0;
};
std::optional<Payment> paymentToSend(const QString &payload);

} // namespace queued_records
