#pragma once

#include <QString>

#include "common/json.h"

#include <optional>

// The restaurant's queue of sales not yet on the server, as it is stored
// (`offline_sales`: a JSON array) and as it is sent: plain data, no store.
namespace res_offline_queue {

struct Stored {
    Json list = Json::array();
    std::optional<QString> unreadable; // the stored text, when it is not a list
};
// What a stored text holds.
Stored fromText(const QString &text);

// The records from `from` on that fit in one request (at most `maxSales`
// records and `maxBytes` of body; always at least one record).
Json nextBatch(const Json &queue, size_t from, qsizetype maxSales, qsizetype maxBytes);

// Takes one equal entry out of `list` for each record of `sent`, wherever it
// is: checkouts append meanwhile, and another run may have removed some.
void removeSent(Json &list, const Json &sent);

} // namespace res_offline_queue
