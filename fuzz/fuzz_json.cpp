// json::parse on any bytes, then the encoders on whatever it returns.

#include "fuzz_support.h"

#include "common/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<Json> value = json::parse(text, &error);
    const int depth = json::nestingDepth(text);
    // The same answer as the library's own reader, member order and number
    // kinds included (only on small inputs: that reader is quadratic in members).
    if (depth <= json::kMaxDepth && size <= 8192) {
        std::optional<Json> reference;
        try {
            reference = Json::parse(text.constBegin(), text.constEnd());
        } catch (const Json::exception &) {
        }
        FUZZ_CHECK(value.has_value() == reference.has_value());
        if (value)
            FUZZ_CHECK(*value == *reference && json::encode(*value) == json::encode(*reference));
    }
    if (!value) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // Nothing deeper than the limit gets through.
    FUZZ_CHECK(depth <= json::kMaxDepth);

    // What is encoded parses again to the same text: a stored or sent record
    // reads back as it was written, and never with an exponent.
    const QByteArray encoded = json::encode(*value);
    const std::optional<Json> again = json::parse(encoded, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(json::encode(*again) == encoded);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // An 'e' outside a string can only be part of true/false or a number.
        if (encoded.at(i) == '"') {
            for (++i; i < encoded.size() && encoded.at(i) != '"'; ++i)
                if (encoded.at(i) == '\\')
                    ++i;
            continue;
        }
        if (encoded.at(i) == 'e' || encoded.at(i) == 'E')
            FUZZ_CHECK(i > 0 && (encoded.at(i - 1) == 'u' || encoded.at(i - 1) == 's'));
    }

    const QString shown = json::toText(*value);
    if (value->is_string())
        FUZZ_CHECK(shown == json::toQString(value->get_ref<const std::string &>()));
    else if (!value->is_null())
        FUZZ_CHECK(shown.toUtf8() == encoded);
    (void)json::toVariant(*value);
    if (value->is_object() && value->size() <= 64)
        for (auto it = value->begin(); it != value->end(); ++it)
            (void)json::memberText(*value, it.key().c_str());
    return 0;
}
