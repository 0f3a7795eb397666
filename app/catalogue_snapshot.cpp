/*
 * Turns a catalogue into one flat block of bytes and back, and keeps that block in a file.
 * encode() writes a header (magic, version, byte order, id, payload size, digest) and then the
 * payload blocks; decodeFrom() checks the header and reads the blocks in the same order, so the
 * two must change together. A copy made for another id, or damaged, gives nullopt. load() maps the
 * file and leaves products, texts and offsets where they lie, held alive by a shared storage
 * pointer, and falls back to reading the file whole when it cannot be mapped.
 */
#include "catalogue_snapshot.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace catalogue_snapshot {

namespace {

constexpr char kMagic[8] = {'K', 'S', 'C', 'A', 'T', 'L', 'G', '\n'};
constexpr quint32 kVersion = 2; // 2: blocks start on 8 bytes, so texts can be read in place
constexpr quint32 kByteOrder = 0x01020304; // a copy from another byte order is not read
constexpr qsizetype kIdSize = kIdLength;
// Magic, version, byte order, id, payload size and digest. With the 32 hex digits newId() gives,
// this comes to 64 bytes, so blocks aligned within the payload are aligned within the file too.
constexpr qsizetype kHeaderSize = 8 + 4 + 4 + kIdSize + 8 + 8;


// How a product id was received. Scalars are kept as they are; anything
// else as its JSON text.
enum class IdKind : quint8 { Null, Boolean, Integer, Unsigned, Float, String, Other };

// encode() writes 0 for a missing price or stock, so these bits are what tells "no price" from a
// price of 0. They are stored in the file: giving a bit another meaning needs a new kVersion.
enum Flag : quint8 { HasPrice = 1, HasStock = 2, Loose = 4 };

// One product as it lies in the file, copied byte for byte in both directions. Fields run from the
// widest to the narrowest, so there is no hidden padding: three doubles and two qint64 take 40
// bytes, five qint32 take 20, and the last four bytes bring it to 64. Changing a field changes the
// file format.
struct PackedProduct {
    double price;
    double stock;
    double unitWeight;
    qint64 idValue; // the integer or the double's bits; for texts, where they start in idTexts
    qint64 text;
    qint32 nameSize;
    qint32 skuSize;
    qint32 priceSize;
    qint32 stockSize;
    qint32 idTextSize;
    IdKind idKind;
    quint8 flags;
    quint8 unused[2];
};
static_assert(sizeof(PackedProduct) == 64);

// Collects blocks in memory. Padding goes before a block and not after it, so a payload may end
// off an 8-byte boundary. "Tea" becomes a count of 3 in eight bytes and six bytes of UTF-16; the
// next block then adds two zeros first.
class Writer
{
public:
    // Each block starts on 8 bytes (the header is 64), so a mapped copy's
    // texts and numbers are aligned where they lie.
    void align()
    {
        while (m_bytes.size() % 8 != 0)
            m_bytes.append('\0');
    }
    void raw(const void *data, qsizetype size) { m_bytes.append(static_cast<const char *>(data), size); }
    template<typename T>
    void number(T value)
    {
        raw(&value, sizeof value);
    }
    void text(QStringView text)
    {
        align();
        number<quint64>(quint64(text.size()));
        raw(text.data(), text.size() * qsizetype(sizeof(QChar)));
    }
    void bytes(QByteArrayView bytes)
    {
        align();
        number<quint64>(quint64(bytes.size()));
        raw(bytes.data(), bytes.size());
    }
    // Copies the items as raw memory, so it suits plain values only. Works for whatever has size()
    // and data(), which lets it take both a vector and CatalogueOffsets.
    template<typename Values>
    void array(const Values &values)
    {
        align();
        number<quint64>(quint64(values.size()));
        raw(values.data(), qsizetype(values.size() * sizeof(*values.data())));
    }
    QByteArray &result() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Every read is checked against what is left; a count is checked before
// anything is allocated for it.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    // Skips the padding before a block; it must be zeros.
    bool align()
    {
        while (m_at % 8 != 0) {
            if (m_at >= m_bytes.size() || m_bytes[m_at] != '\0')
                return false;
            ++m_at;
        }
        return true;
    }

    // Compares with what is left rather than adding to m_at, so a huge size cannot overflow the
    // check. On failure neither the position nor the output changes.
    bool raw(void *out, qsizetype size)
    {
        if (size < 0 || size > m_bytes.size() - m_at)
            return false;
        if (size == 0)
            return true; // an empty vector's or text's buffer may be null: no copy at all
        std::memcpy(out, m_bytes.data() + m_at, size_t(size));
        m_at += size;
        return true;
    }
    template<typename T>
    bool number(T &value)
    {
        return raw(&value, sizeof value);
    }
    // Reads a block's count and refuses one whose items could not fit in the rest. With 100 bytes
    // left after the count and 64-byte items, 1 passes and 2 does not. Dividing avoids the
    // overflow that multiplying an arbitrary count could cause, and the callers can then multiply
    // freely.
    bool count(qsizetype &value, qsizetype itemSize)
    {
        quint64 n = 0;
        if (!align() || !number(n) || n > quint64(left() / itemSize))
            return false;
        value = qsizetype(n);
        return true;
    }
    bool text(QString &text)
    {
        qsizetype size = 0;
        if (!count(size, sizeof(QChar)))
            return false;
        text = QString(size, Qt::Uninitialized);
        return raw(text.data(), size * qsizetype(sizeof(QChar)));
    }
    // The text where it lies, not copied: the bytes must outlive it.
    bool textInPlace(QString &text)
    {
        qsizetype size = 0;
        if (!count(size, sizeof(QChar)))
            return false;
        const char *at = m_bytes.data() + m_at;
        // A QChar cannot be read from an odd address. Stepping back over the count lets text()
        // read the block again from its start and copy it instead; the padding is already behind,
        // so align() has nothing more to skip.
        if (reinterpret_cast<quintptr>(at) % alignof(char16_t) != 0) {
            m_at -= qsizetype(sizeof(quint64));
            return this->text(text);
        }
        // fromRawData neither copies nor owns the characters, and they are not followed by a
        // terminating zero. Code that gets this text must go by its size.
        text = QString::fromRawData(reinterpret_cast<const QChar *>(at), size);
        m_at += size * qsizetype(sizeof(QChar));
        return true;
    }
    bool bytes(QByteArray &bytes)
    {
        qsizetype size = 0;
        if (!count(size, 1))
            return false;
        bytes = QByteArray(size, Qt::Uninitialized);
        return raw(bytes.data(), size);
    }
    template<typename T>
    bool array(std::vector<T> &values)
    {
        qsizetype size = 0;
        if (!count(size, sizeof(T)))
            return false;
        values.resize(size_t(size));
        return raw(values.data(), qsizetype(size * sizeof(T)));
    }
    // Where `count` items of `itemSize` bytes lie, not copied.
    bool arrayInPlace(const char *&at, qsizetype &count, qsizetype itemSize)
    {
        if (!this->count(count, itemSize))
            return false;
        at = m_bytes.data() + m_at;
        m_at += count * itemSize;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    qsizetype left() const { return m_bytes.size() - m_at; }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// Compact JSON. The replace handler puts U+FFFD for invalid UTF-8, where the default one would
// throw and lose the whole copy over one bad string.
std::string jsonText(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Expects a zeroed record, since a null id sets nothing but its kind and the scalar kinds leave
// idTextSize alone. Text ids are appended to the shared idTexts, with their start and size kept in
// the record.
void packId(const Json &id, PackedProduct &packed, QByteArray &idTexts)
{
    const auto textAt = [&](const std::string &text) {
        packed.idValue = idTexts.size();
        packed.idTextSize = qint32(text.size());
        idTexts.append(text.data(), qsizetype(text.size()));
    };
    switch (id.type()) {
    case Json::value_t::null:
        packed.idKind = IdKind::Null;
        break;
    case Json::value_t::boolean:
        packed.idKind = IdKind::Boolean;
        packed.idValue = id.get<bool>() ? 1 : 0;
        break;
    case Json::value_t::number_integer:
        packed.idKind = IdKind::Integer;
        packed.idValue = id.get<Json::number_integer_t>();
        break;
    case Json::value_t::number_unsigned: {
        packed.idKind = IdKind::Unsigned;
        const Json::number_unsigned_t value = id.get<Json::number_unsigned_t>();
        // The bits are copied, not the value converted, so an id above the signed range survives:
        // 18446744073709551615 is held as -1 and comes back unchanged in unpackId().
        std::memcpy(&packed.idValue, &value, sizeof value);
        break;
    }
    case Json::value_t::number_float: {
        packed.idKind = IdKind::Float;
        const double value = id.get<double>();
        std::memcpy(&packed.idValue, &value, sizeof value);
        break;
    }
    case Json::value_t::string:
        packed.idKind = IdKind::String;
        textAt(id.get_ref<const std::string &>());
        break;
    default:
        packed.idKind = IdKind::Other;
        textAt(jsonText(id));
        break;
    }
}

// The reverse of packId(), giving back the same JSON type. False means the record cannot be used:
// a text range outside idTexts, JSON that does not parse, or an unknown kind.
bool unpackId(const PackedProduct &packed, const QByteArray &idTexts, Json &id)
{
    const auto text = [&]() -> std::optional<QByteArrayView> {
        // The start is checked first, so the subtraction cannot go negative. With 10 bytes of
        // idTexts, a start of 8 and a size of 3 is refused because only 2 are left.
        if (packed.idValue < 0 || packed.idTextSize < 0 || packed.idValue > idTexts.size()
            || packed.idTextSize > idTexts.size() - packed.idValue)
            return std::nullopt;
        return QByteArrayView(idTexts).sliced(packed.idValue, packed.idTextSize);
    };
    switch (packed.idKind) {
    case IdKind::Null:
        id = Json();
        return true;
    case IdKind::Boolean:
        id = packed.idValue != 0;
        return true;
    case IdKind::Integer:
        id = Json::number_integer_t(packed.idValue);
        return true;
    case IdKind::Unsigned: {
        Json::number_unsigned_t value;
        std::memcpy(&value, &packed.idValue, sizeof value);
        id = value;
        return true;
    }
    case IdKind::Float: {
        double value;
        std::memcpy(&value, &packed.idValue, sizeof value);
        id = value;
        return true;
    }
    case IdKind::String:
        if (const auto bytes = text()) {
            id = std::string(bytes->data(), size_t(bytes->size()));
            return true;
        }
        return false;
    case IdKind::Other:
        if (const auto bytes = text()) {
            if (std::optional<Json> parsed = json::parse(bytes->toByteArray())) {
                id = std::move(*parsed);
                return true;
            }
        }
        return false;
    }
    // Reached when the kind byte read from the file matches none of the enum's values.
    return false;
}

// Copied into a local rather than read through a cast pointer, so the record may lie at any
// address. The caller keeps index below the record count; it is not checked here.
PackedProduct packedAt(const char *records, size_t index)
{
    PackedProduct packed;
    std::memcpy(&packed, records + index * sizeof(PackedProduct), sizeof packed);
    return packed;
}

CatalogueTextsAt textsOf(const PackedProduct &packed)
{
    return {packed.text, packed.nameSize, packed.skuSize, packed.priceSize, packed.stockSize};
}

std::optional<CatalogueProduct> unpack(const PackedProduct &from, const QByteArray &idTexts)
{
    CatalogueProduct p;
    // Written as a negated comparison so that NaN is refused along with zero and negative weights.
    if (!unpackId(from, idTexts, p.id) || !(from.unitWeight > 0))
        return std::nullopt;
    if (from.flags & HasPrice)
        p.price = from.price;
    if (from.flags & HasStock)
        p.stock = from.stock;
    p.unitWeight = from.unitWeight;
    p.loose = from.flags & Loose;
    p.texts = textsOf(from);
    return p;
}

// The packed records where they lie in a mapped copy, each unpacked when it
// is asked for; all of them were unpacked once when the copy was read.
class MappedProducts final : public CatalogueProductSource
{
public:
    MappedProducts(const char *records, size_t count, QByteArray idTexts, std::shared_ptr<const void> storage)
        : m_records(records), m_count(count), m_idTexts(std::move(idTexts)), m_storage(std::move(storage))
    {
    }
    size_t size() const override { return m_count; }
    CatalogueProduct product(size_t index) const override
    {
        // Unpacks anew on each call, and an id of kind Other is parsed from JSON again, so callers
        // in a loop should keep the result. The empty product stands in for a record that fails,
        // which decodeFrom() has already ruled out for every index below m_count.
        return unpack(packedAt(m_records, index), m_idTexts).value_or(CatalogueProduct{});
    }
    // Takes the positions straight from the record without building the id, which makes it the
    // cheaper call when only texts are wanted.
    CatalogueTextsAt textsAt(size_t index) const override
    {
        return textsOf(packedAt(m_records, index));
    }

private:
    const char *m_records;
    size_t m_count;
    QByteArray m_idTexts;
    // Keeps the mapping that m_records points into for as long as this source lives, even if the
    // catalogue's own reference goes first.
    std::shared_ptr<const void> m_storage;
};

// What the search and the accessors rely on, checked on every copy read.
bool wellFormed(const Catalogue &catalogue)
{
    const size_t count = catalogue.products.size();
    // The size comparison must come first: it proves nameStart has at least one entry, which
    // front() and back() need even for an empty catalogue.
    if (catalogue.nameStart.size() != count + 1 || catalogue.skuStart.size() != count
        || catalogue.nameStart.front() != 0 || catalogue.nameStart.back() != catalogue.searchText.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        // Leaves room for the zero after each name and sku. For "tea\0a1\0" nameStart is {0, 7}
        // and skuStart is {4}: 4 is at least 1, and 7 is at least 5. Together with the first and
        // last entries checked above, this keeps every offset in order and inside the search text.
        if (catalogue.skuStart[i] < catalogue.nameStart[i] + 1 || catalogue.nameStart[i + 1] < catalogue.skuStart[i] + 1)
            return false;
        const CatalogueTextsAt p = catalogue.products.textsAt(i);
        // The sum is made in 64 bits, as four large 32-bit sizes could overflow an int. The start
        // is compared before it is subtracted, so the remaining length is not negative.
        if (p.text < 0 || p.nameSize < 0 || p.skuSize < 0 || p.priceSize < 0 || p.stockSize < 0
            || p.text > catalogue.texts.size()
            || qint64(p.nameSize) + p.skuSize + p.priceSize + p.stockSize > catalogue.texts.size() - p.text)
            return false;
    }
    return true;
}

} // namespace

QByteArray newId()
{
    return QUuid::createUuid().toRfc4122().toHex();
}

// Finds damage to the file; it is not a cryptographic hash. Works on eight bytes at a time, then
// on a zero-padded tail: 13 bytes make one word and a tail of 5. The length is mixed in at the
// start, so that trailing zeros lost from the tail still change the result. The value is stored,
// so any change here makes existing copies unreadable.
quint64 digest(QByteArrayView bytes)
{
    quint64 hash = 0x9E3779B97F4A7C15ULL ^ quint64(bytes.size());
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    quint64 tail = 0;
    if (at < bytes.size())
        std::memcpy(&tail, bytes.data() + at, size_t(bytes.size() - at));
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 29);
}

QByteArray encode(const Catalogue &catalogue, const QByteArray &id)
{
    Q_ASSERT(id.size() == kIdSize);
    Writer payload;
    QByteArray idTexts;
    std::vector<PackedProduct> packed(catalogue.products.size());
    for (size_t i = 0; i < packed.size(); ++i) {
        // operator[] returns by value; binding it to a const reference keeps that temporary alive
        // to the end of the loop body.
        const CatalogueProduct &p = catalogue.products[i];
        PackedProduct &out = packed[i];
        // Clears the unused bytes and the fields packId() may leave alone, so no stray memory
        // reaches the file and equal catalogues give equal bytes.
        std::memset(&out, 0, sizeof out);
        out.price = p.price.value_or(0);
        out.stock = p.stock.value_or(0);
        out.unitWeight = p.unitWeight;
        out.text = p.texts.text;
        out.nameSize = p.texts.nameSize;
        out.skuSize = p.texts.skuSize;
        out.priceSize = p.texts.priceSize;
        out.stockSize = p.texts.stockSize;
        out.flags = (p.price ? HasPrice : 0) | (p.stock ? HasStock : 0) | (p.loose ? Loose : 0);
        packId(p.id, out, idTexts);
    }
    payload.array(packed);
    payload.bytes(idTexts);
    payload.text(catalogue.texts);
    payload.text(catalogue.searchText);
    payload.array(catalogue.nameStart);
    payload.array(catalogue.skuStart);
    // Written by hand as a count alone, in the form Reader::count() expects; the categories follow
    // as separate text blocks.
    payload.align();
    payload.number<quint64>(quint64(catalogue.categories.size()));
    for (const QString &category : catalogue.categories)
        payload.text(category);
    const std::string customers = jsonText(catalogue.customers);
    payload.bytes(QByteArrayView(customers.data(), qsizetype(customers.size())));

    Writer file;
    file.raw(kMagic, sizeof kMagic);
    file.number(kVersion);
    file.number(kByteOrder);
    file.raw(id.constData(), kIdSize);
    file.number<quint64>(quint64(payload.result().size()));
    file.number<quint64>(digest(payload.result()));
    file.raw(payload.result().constData(), payload.result().size());
    return std::move(file.result());
}

namespace {

// With `storage`, the products and the two large texts are read where they
// lie in `bytes`, which `storage` keeps alive.
std::optional<Catalogue> decodeFrom(QByteArrayView bytes, const QByteArray &id, std::shared_ptr<const void> storage)
{
    if (bytes.size() < kHeaderSize || id.size() != kIdSize)
        return std::nullopt;
    // The reads below need no checks of their own, since the length was compared with kHeaderSize
    // above.
    Reader header(bytes.first(kHeaderSize));
    char magic[sizeof kMagic];
    quint32 version = 0;
    quint32 byteOrder = 0;
    char madeFor[kIdSize];
    quint64 size = 0;
    quint64 sum = 0;
    header.raw(magic, sizeof magic);
    header.number(version);
    header.number(byteOrder);
    header.raw(madeFor, kIdSize);
    header.number(size);
    header.number(sum);
    const QByteArrayView payload = bytes.sliced(kHeaderSize);
    // The digest stands last because it reads the whole payload; a wrong version, id or size is
    // refused before that cost. The size must match exactly, so both a cut-off and an extended
    // file are refused.
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0 || version != kVersion || byteOrder != kByteOrder
        || std::memcmp(madeFor, id.constData(), kIdSize) != 0 || size != quint64(payload.size()) || sum != digest(payload))
        return std::nullopt;

    Reader in(payload);
    const char *records = nullptr;
    qsizetype count = 0;
    QByteArray idTexts;
    Catalogue catalogue;
    qsizetype categoryCount = 0;
    const auto text = [&](QString &out) { return storage ? in.textInPlace(out) : in.text(out); };
    const auto offsets = [&](CatalogueOffsets &out) {
        const char *at = nullptr;
        qsizetype size = 0;
        if (storage) {
            if (!in.arrayInPlace(at, size, sizeof(qsizetype)))
                return false;
            out.readInPlace(reinterpret_cast<const qsizetype *>(at), size_t(size));
            return true;
        }
        std::vector<qsizetype> values;
        if (!in.array(values))
            return false;
        out.adopt(std::move(values));
        return true;
    };
    // The order of these reads is the order of encode()'s writes. The record pointer is taken in
    // place in both modes; without storage it is used only until the records have been copied
    // below. A category needs at least its own 8-byte count, which is why 8 bounds the number of
    // them.
    if (!in.arrayInPlace(records, count, sizeof(PackedProduct)) || !in.bytes(idTexts) || !text(catalogue.texts)
        || !text(catalogue.searchText) || !offsets(catalogue.nameStart) || !offsets(catalogue.skuStart)
        || !in.count(categoryCount, 8))
        return std::nullopt;
    catalogue.categories.reserve(categoryCount);
    for (qsizetype i = 0; i < categoryCount; ++i) {
        QString category;
        if (!in.text(category))
            return std::nullopt;
        catalogue.categories.append(std::move(category));
    }
    QByteArray customers;
    // Bytes left over after the last block mean the payload is not what encode() writes, so the
    // copy is refused.
    if (!in.bytes(customers) || !in.atEnd())
        return std::nullopt;
    std::optional<Json> parsedCustomers = json::parse(customers);
    if (!parsedCustomers || !parsedCustomers->is_array())
        return std::nullopt;
    catalogue.customers = std::move(*parsedCustomers);

    // Every record is unpacked once, so a source never meets a bad one.
    if (!storage)
        catalogue.products.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        std::optional<CatalogueProduct> product = unpack(packedAt(records, i), idTexts);
        if (!product)
            return std::nullopt;
        if (!storage)
            catalogue.products.push_back(std::move(*product));
    }
    // Must follow the loop above, which still needs idTexts before it is moved away. The source
    // gets its own reference to storage.
    if (storage)
        catalogue.products.setSource(std::make_shared<MappedProducts>(records, size_t(count), std::move(idTexts), storage));
    // Runs once the products are in place, because it reads their text positions through
    // catalogue.products in either mode.
    if (!wellFormed(catalogue))
        return std::nullopt;
    catalogue.storage = std::move(storage);
    return catalogue;
}

} // namespace

std::optional<Catalogue> decode(QByteArrayView bytes, const QByteArray &id)
{
    return decodeFrom(bytes, id, nullptr);
}

// The offsets are read as qsizetype where they lie, so bytes should start on an 8-byte boundary,
// as a mapping does. storage must own the memory behind bytes; the catalogue returned keeps it.
std::optional<Catalogue> decodeInPlace(QByteArrayView bytes, const QByteArray &id, std::shared_ptr<const void> storage)
{
    Q_ASSERT(storage);
    return decodeFrom(bytes, id, std::move(storage));
}

bool save(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Permissions are narrowed to the owner before any content is written. QSaveFile writes to a
    // temporary file and puts it in place on commit(), so a failure at any step leaves an earlier
    // copy as it was, and a catalogue still mapped from that copy keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "Kassora: cannot keep a copy of the catalogue in" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

namespace {

// Placed one page off a 2 MiB boundary, so a kernel that keeps the file in
// 2 MiB page-cache folios cannot map a whole folio for one card's read:
// the copy's resident size stays what the cards and the search touch.
void *mapUnaligned(int fd, size_t size)
{
    constexpr size_t kFolio = size_t(2) << 20;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Reserves addresses without memory behind them, large enough to hold the file wherever the
    // boundary falls. The MAP_FIXED call below replaces whatever is at its address, so it must
    // land inside this reservation.
    void *area = ::mmap(nullptr, size + kFolio + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const auto start = reinterpret_cast<uintptr_t>(area);
    // Rounds up to a 2 MiB boundary and adds a page. With 4096-byte pages, a start of 0x201000
    // rounds to 0x400000 and gives 0x401000.
    const uintptr_t at = ((start + kFolio - 1) & ~(kFolio - 1)) + page;
    void *mapped = ::mmap(reinterpret_cast<void *>(at), size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::munmap(area, size + kFolio + page);
        return ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    const uintptr_t end = start + size + kFolio + page;
    // The file's last page counts as a whole: 5000 bytes at 0x401000 end at 0x403000. The
    // reservation on both sides is given back, leaving just the file's pages, so one munmap of the
    // mapped address and size later frees everything.
    const uintptr_t mappedEnd = (at + size + page - 1) & ~(page - 1);
    if (at > start)
        ::munmap(area, at - start);
    if (end > mappedEnd)
        ::munmap(reinterpret_cast<void *>(mappedEnd), end - mappedEnd);
    return mapped;
}

} // namespace

std::optional<Catalogue> load(const QString &path, const QByteArray &id)
{
    // Mapped, and the products and texts read in place: a start copies only
    // the small parts into the heap. Once checked, the pages go back to the page cache;
    // the cards and the search fault in what they read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    void *mapped = MAP_FAILED;
    // mmap refuses a length of zero, so an empty file goes to the fallback below, where decode()
    // rejects it as shorter than the header.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        mapped = mapUnaligned(fd, size_t(info.st_size));
    ::close(fd);
    // The descriptor can be closed by now because a mapping does not depend on it. Without a
    // mapping the file is read whole and decoded into the catalogue's own memory.
    if (mapped == MAP_FAILED) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return decode(file.readAll(), id);
    }
    const size_t size = size_t(info.st_size);
    // Owns the mapping from here on: the last holder to let go unmaps it.
    std::shared_ptr<const void> storage(mapped, [size](const void *at) { ::munmap(const_cast<void *>(at), size); });
    std::optional<Catalogue> catalogue =
        decodeInPlace(QByteArrayView(static_cast<const char *>(mapped), qsizetype(size)), id, std::move(storage));
    // Done only on success, since a refused copy has already dropped the last reference and
    // unmapped the pages. The mapping stays valid after this; a later read brings the page back
    // from the file.
    if (catalogue)
        ::madvise(mapped, size, MADV_DONTNEED);
    return catalogue;
}

} // namespace catalogue_snapshot
