// The stored catalogue: the cached JSON read event by event, and its binary
// copy. Input: byte 0 even = cached JSON text (the rest); odd = the payload of
// a binary copy, given a valid header and checksum so the reader's own checks
// are reached.

#include "fuzz_support.h"

#include "catalogue.h"
#include "catalogue_snapshot.h"

#include <cstring>

namespace {

const QByteArray kId = QByteArray("0123456789abcdef0123456789abcdef");

// Bit for bit, so that a NaN equals itself.
bool sameNumber(std::optional<double> a, std::optional<double> b)
{
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}

bool sameProduct(const CatalogueProduct &a, const CatalogueProduct &b)
{
    return json::encode(a.id) == json::encode(b.id) && a.id.type() == b.id.type() && sameNumber(a.price, b.price)
        && sameNumber(a.stock, b.stock) && sameNumber(a.unitWeight, b.unitWeight) && a.texts.text == b.texts.text
        && a.texts.nameSize == b.texts.nameSize && a.texts.skuSize == b.texts.skuSize
        && a.texts.priceSize == b.texts.priceSize && a.texts.stockSize == b.texts.stockSize && a.loose == b.loose;
}

bool same(const Catalogue &a, const Catalogue &b)
{
    if (a.products.size() != b.products.size())
        return false;
    for (size_t i = 0; i < a.products.size(); ++i)
        if (!sameProduct(a.products[i], b.products[i]))
            return false;
    return a.texts == b.texts && a.searchText == b.searchText && a.nameStart == b.nameStart
        && a.skuStart == b.skuStart && a.categories == b.categories
        && json::encode(a.customers) == json::encode(b.customers);
}

// Whatever a catalogue holds, showing and searching it stays inside its buffers.
void use(const Catalogue &catalogue)
{
    for (size_t i = 0; i < catalogue.size(); ++i) {
        (void)catalogue.name(i);
        (void)catalogue.sku(i);
        (void)catalogue.priceText(i);
        (void)catalogue.stockText(i);
    }
    for (const QString &query : {QStringLiteral("a"), QStringLiteral("ri"), QString(QChar(0))}) {
        for (const int row : catalogue.search(query))
            FUZZ_CHECK(row >= 0 && size_t(row) < catalogue.size());
    }
}

void fromCache(const QByteArray &text)
{
    const std::optional<Catalogue> read = Catalogue::fromCache(text);
    const std::optional<Json> parsed = json::parse(text);
    // Read event by event, it is what parsing the whole text and building from it gives.
    FUZZ_CHECK(read.has_value() == (parsed && parsed->is_object()));
    if (!read)
        return;
    Json products = parsed->value("products", Json());
    if (!products.is_array())
        products = Json::array();
    const Catalogue built = Catalogue::build(std::move(products), parsed->value("customers", Json()));
    FUZZ_CHECK(same(*read, built));
    use(*read);
    // The search finds exactly the products whose name or sku hold the query.
    const QString query = QStringLiteral("a");
    std::vector<int> expected;
    for (size_t i = 0; i < read->size(); ++i)
        if (read->matches(i, query))
            expected.push_back(int(i));
    FUZZ_CHECK(read->search(query) == expected);

    // Its binary copy reads back as the same catalogue, under its own id only.
    const QByteArray copy = catalogue_snapshot::encode(*read, kId);
    const std::optional<Catalogue> back = catalogue_snapshot::decode(copy, kId);
    FUZZ_CHECK(back && same(*back, *read));
    QByteArray otherId = kId;
    otherId[0] = 'f';
    FUZZ_CHECK(!catalogue_snapshot::decode(copy, otherId));
    FUZZ_CHECK(!catalogue_snapshot::decode(QByteArrayView(copy).chopped(1), kId));
}

void fromCopy(const QByteArray &payload)
{
    // The header as encode() writes it: magic, version 2, byte order, id, size, checksum.
    QByteArray file("KSCATLG\n", 8);
    const quint32 version = 2;
    const quint32 order = 0x01020304;
    const quint64 size = quint64(payload.size());
    const quint64 sum = catalogue_snapshot::digest(payload);
    file.append(reinterpret_cast<const char *>(&version), 4);
    file.append(reinterpret_cast<const char *>(&order), 4);
    file.append(kId);
    file.append(reinterpret_cast<const char *>(&size), 8);
    file.append(reinterpret_cast<const char *>(&sum), 8);
    file.append(payload);
    const std::optional<Catalogue> read = catalogue_snapshot::decode(file, kId);
    // Read in place (as a start reads the mapped file), it is the same catalogue or refused alike.
    auto held = std::make_shared<const QByteArray>(file);
    std::optional<Catalogue> inPlace = catalogue_snapshot::decodeInPlace(*held, kId, held);
    held.reset();
    FUZZ_CHECK(inPlace.has_value() == read.has_value());
    if (!read)
        return;
    FUZZ_CHECK(same(*inPlace, *read));
    use(*inPlace);
    inPlace.reset();
    use(*read);
    // What was taken is kept whole by the next copy made of it.
    const std::optional<Catalogue> again = catalogue_snapshot::decode(catalogue_snapshot::encode(*read, kId), kId);
    FUZZ_CHECK(again && same(*again, *read));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        fromCache(rest);
    else
        fromCopy(rest);
    return 0;
}
