// The readers of what a terminal stored: the printer list, an old
// preferences.json, the shop's queued payloads and the restaurant's queue of
// sales. Input: byte 0 picks the reader, byte 1 the batch limits, the rest is
// the stored text.

#include "fuzz_support.h"

#include "preferences.h"
#include "preferences_import.h"
#include "queued_records.h"
#include "res_user/printers.h"
#include "res_user/res_offline_queue.h"

#include <cmath>

namespace {

// Two values count as the same when they encode to the same bytes. Json's own == is looser: it
// takes an integer 1 and a floating 1.0 as equal.
bool sameText(const Json &a, const Json &b)
{
    return json::encode(a) == json::encode(b);
}

void printerList(const QString &text)
{
    const printers::PrinterList list = printers::printerListFromStored(text);
    // Any text given, even an empty or unreadable one, has to come back marked as stored and with
    // an array, which the loop and the second read below rely on.
    FUZZ_CHECK(list.stored && list.printers.is_array());
    for (const Json &printer : list.printers) {
        FUZZ_CHECK(printer.is_object());
        (void)printers::inputError(printers::nameOf(printer), printers::ipOf(printer), printers::portOf(printer));
        (void)printers::portNumberOf(printers::portOf(printer));
    }
    // What is saved of it reads back the same, with nothing left out.
    const printers::PrinterList again =
        printers::printerListFromStored(QString::fromUtf8(json::encode(list.printers)));
    FUZZ_CHECK(again.error.isEmpty() && sameText(again.printers, list.printers));
    // A copy is edited so that list.printers keeps its size for the comparison. The add may be
    // refused, so the size is checked only when it reports success.
    Json edited = list.printers;
    if (printers::addPrinter(edited, QStringLiteral("Bar"), QStringLiteral("127.0.0.1"), QStringLiteral("9100")))
        FUZZ_CHECK(edited.size() == list.printers.size() + 1);
    // The index is one past the last printer, whether or not the add took place; on an empty list
    // that is 0.
    FUZZ_CHECK(!printers::removePrinterAt(edited, qsizetype(edited.size())));
    FUZZ_CHECK(printers::printerListFromStored(std::nullopt).printers.empty());
}

void oldPreferences(const QByteArray &bytes)
{
    const std::optional<preferences_import::Contents> contents = preferences_import::read(bytes);
    const std::optional<Json> parsed = json::parse(bytes);
    FUZZ_CHECK(contents.has_value() == (parsed && parsed->is_object()));
    if (!contents)
        return;
    // The token is looked up in the parsed text because the reader has already taken it out of
    // rest.
    FUZZ_CHECK(contents->hadToken == parsed->contains(prefkeys::authToken));
    FUZZ_CHECK(!contents->rest.contains(prefkeys::authToken));
    // One entry per remaining member: a token and two other members give two entries.
    FUZZ_CHECK(contents->entries.size() == contents->rest.size());
    for (const preferences_import::Entry &entry : contents->entries) {
        // Never the token, and each value as the file held it.
        FUZZ_CHECK(entry.key != QLatin1String(prefkeys::authToken));
        // at() throws for a key that rest lacks, so an invented entry ends the run here.
        const Json &held = contents->rest.at(entry.key.toStdString());
        switch (entry.kind) {
        case preferences_import::Entry::Text:
            // Text entries hold the bare string without JSON quotes, whereas the Other kind below
            // holds JSON text that has to be parsed before comparing.
            FUZZ_CHECK(held.is_string() && entry.text == QByteArray::fromStdString(held.get<std::string>()));
            break;
        case preferences_import::Entry::Integer:
            FUZZ_CHECK(held.is_number_integer() && Json(entry.integer) == held);
            break;
        case preferences_import::Entry::Other: {
            const std::optional<Json> again = json::parse(entry.text);
            FUZZ_CHECK(again && sameText(*again, held));
            break;
        }
        }
    }
}

void queuedPayload(const QString &payload)
{
    // A card is made for every payload, even one that cannot be parsed, so a queued sale still
    // shows up in the view.
    const Json card = queued_records::saleForView(QStringLiteral("id-1"), payload, QStringLiteral("now"));
    FUZZ_CHECK(card.is_object() && card.value("invoice_number", Json()) == "PENDING SYNC");
    const std::optional<Json> sale = queued_records::saleToSend(payload);
    // Shown as unreadable exactly when it is never sent.
    FUZZ_CHECK(card.contains("unreadable") == !sale);
    if (sale)
        FUZZ_CHECK(sale->is_object());
    const std::optional<queued_records::Payment> payment = queued_records::paymentToSend(payload);
    // A flag such as 1 or "true" is not read as a boolean: the payload still counts as a sale, but
    // not as a payment.
    if (sale && sale->contains("is_cash_out") && !sale->at("is_cash_out").is_boolean())
        FUZZ_CHECK(!payment);
    if (payment) {
        if (payment->cashOut)
            FUZZ_CHECK(std::isfinite(payment->amount)); // JSON has no other kind of number
        else
            FUZZ_CHECK(payment->payload.is_object());
    }
}

void restaurantQueue(const QString &text, uint8_t limits)
{
    const res_offline_queue::Stored stored = res_offline_queue::fromText(text);
    FUZZ_CHECK(stored.list.is_array());
    if (stored.unreadable) {
        // Unreadable text is handed back whole beside an empty list, so nothing of it is lost and
        // there is nothing to batch.
        FUZZ_CHECK(*stored.unreadable == text && stored.list.empty());
        return;
    }
    // The low three bits give 1 to 8 sales, the upper five 16 to 2000 bytes. For 0x2B that is 1 +
    // 3 = 4 sales and 16 + 64 * 5 = 336 bytes.
    const qsizetype maxSales = 1 + (limits & 0x7);
    const qsizetype maxBytes = 16 + 64 * (limits >> 3);
    // The batches hold the queue in order, each within the limits (or one record alone).
    Json left = stored.list;
    size_t next = 0;
    while (next < stored.list.size()) {
        const Json batch = res_offline_queue::nextBatch(stored.list, next, maxSales, maxBytes);
        // An empty batch would leave next where it is and the loop would not end.
        FUZZ_CHECK(batch.is_array() && !batch.empty() && qsizetype(batch.size()) <= maxSales);
        Json body = Json::object();
        body["sales"] = batch;
        // The limit applies to the whole body with its "sales" wrapper, not to the bare records.
        FUZZ_CHECK(batch.size() == 1 || json::encode(body).size() <= maxBytes);
        for (size_t i = 0; i < batch.size(); ++i)
            FUZZ_CHECK(batch[i] == stored.list[next + i]);
        next += batch.size();
        // Sent records leave the copy only; stored.list must stay untouched because next indexes
        // into it.
        res_offline_queue::removeSent(left, batch);
    }
    FUZZ_CHECK(left.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The two leading bytes are choices, not text. Bytes 3 and 0 alone run the restaurant queue on
    // empty text with limits of 1 sale and 16 bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    // fromUtf8 replaces invalid sequences, so only oldPreferences, which takes the raw bytes, sees
    // broken UTF-8.
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 4) {
    case 0: printerList(text); break;
    case 1: oldPreferences(bytes); break;
    case 2: queuedPayload(text); break;
    default: restaurantQueue(text, data[1]); break;
    }
    return 0;
}
