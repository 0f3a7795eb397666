/*
 * Decodes the stored queue text, cuts the list into request-sized batches and takes sent records
 * out again, keeping no state between calls.
 */
#include "res_offline_queue.h"

#include <algorithm>

namespace res_offline_queue {

Stored fromText(const QString &text)
{
    Stored queue;
    std::optional<Json> value = json::parse(text.toUtf8());
    if (!value || !value->is_array()) {
        queue.unreadable = text;
        return queue;
    }
    queue.list = std::move(*value);
    return queue;
}

Json nextBatch(const Json &queue, size_t from, qsizetype maxSales, qsizetype maxBytes)
{
    Json batch = Json::array();
    qsizetype bytes = qsizetype(sizeof "{\"sales\":[]}");
    for (size_t i = from; i < queue.size(); ++i) {
        const qsizetype size = json::encode(queue[i]).size() + 1;
        // The first record skips both limits, so a caller advancing by the batch size always moves
        // on. With maxBytes 100 and records of 50 bytes, 13 + 51 = 64 fits, but 115 does not.
        if (!batch.empty() && (qsizetype(batch.size()) >= maxSales || bytes + size > maxBytes))
            break;
        batch.push_back(queue[i]);
        bytes += size;
    }
    return batch;
}

void removeSent(Json &list, const Json &sent)
{
    for (const Json &record : sent) {
        const auto it = std::find(list.begin(), list.end(), record);
        if (it != list.end())
            list.erase(it);
    }
}

} // namespace res_offline_queue
