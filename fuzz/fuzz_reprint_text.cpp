// The reprint preview and text from hostile sale records (a record, or an
// array of them as a history page holds).

#include "fuzz_support.h"

#include "res_user/res_reprint.h"

namespace {

void checkSale(const Json &sale)
{
    const QString text = res_reprint::text(sale);
    const QString preview = res_reprint::previewText(sale);
    const QString cut = res_reprint::cutSequence();
    FUZZ_CHECK(text.endsWith(cut));
    // The preview is the text without the cut, and the cut occurs only at the end.
    FUZZ_CHECK(preview == text.chopped(cut.size()));
    FUZZ_CHECK(!fuzz::hasControl(preview));
    FUZZ_CHECK(fuzz::encodesCleanly(text));
    (void)res_reprint::customerText(sale);
    (void)res_reprint::hasPasscode(sale);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> value =
        json::parse(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!value)
        return 0;
    checkSale(*value);
    if (value->is_array())
        for (const Json &sale : *value)
            checkSale(sale);
    return 0;
}
