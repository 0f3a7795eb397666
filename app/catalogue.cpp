/*
 * Builds the product catalogue from parsed JSON or straight from cached text, and searches it.
 * Both routes feed records to one builder, which packs the display texts of all products into one
 * string and the lower-case names and SKUs into another. Products refer to the first by offset and
 * sizes, while `nameStart` and `skuStart` index the second. The accessors and the search depend on
 * these offsets, so the strings, the index lists and the product order must change together.
 */
#include "catalogue.h"

#include "common/money.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// `allow_loose_sale`: true or 1.
bool isLooseAllowed(const Json &record)
{
    const auto it = record.find("allow_loose_sale");
    if (it == record.end())
        return false;
    // Text such as "1" or "true" does not count, only a boolean or a number.
    return (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() == 1);
}

// Adds products one record at a time; used for a server answer and for the
// cached text alike, so both give the same catalogue.
class CatalogueBuilder
{
public:
    explicit CatalogueBuilder(size_t expected)
    {
        m_catalogue.products.reserve(expected);
        // One more than the products, for the end mark that `finish` appends.
        m_catalogue.nameStart.reserve(expected + 1);
        m_catalogue.skuStart.reserve(expected);
    }

    void add(Json &record)
    {
        // A record that is not an object is left out entirely, so it takes no row and no index
        // entry.
        if (!record.is_object())
            return;
        Catalogue &catalogue = m_catalogue;
        CatalogueProduct product;
        if (auto id = record.find("id"); id != record.end())
            product.id = std::move(*id);
        const QString name = json::memberText(record, "name");
        const QString sku = json::memberText(record, "sku");
        const QString priceText = json::memberText(record, "selling_price");
        const QString stockText = json::memberText(record, "stock_quantity");
        product.price = money::numberOf(record.value("selling_price", Json()));
        product.stock = money::numberOf(record.value("stock_quantity", Json()));
        product.unitWeight = money::numberOf(record.value("unit_weight", Json(1.0))).value_or(1.0);
        // Written as a negation so that NaN is caught along with zero and negative weights.
        if (!(product.unitWeight > 0))
            product.unitWeight = 1;
        product.loose = isLooseAllowed(record);
        // The caller's record is emptied here, so everything needed from it must have been read
        // above.
        record = Json(); // the record is not needed any more: free it as we go

        // Only the start and four lengths are kept, so the texts must be appended below in this
        // very order. "Tea", "T1", "10" and "5" are stored as "TeaT1105" with sizes 3, 2, 2 and 1.
        product.texts = {catalogue.texts.size(), int(name.size()), int(sku.size()), int(priceText.size()),
                         int(stockText.size())};
        catalogue.texts += name;
        catalogue.texts += sku;
        catalogue.texts += priceText;
        catalogue.texts += stockText;

        // Positions are measured in the lower-case string itself, because lower-casing can change
        // a text's length. "Tea" and "T1" as the first product give "tea", NUL, "t1", NUL, with
        // the name at 0 and the SKU at 4.
        catalogue.nameStart.push_back(catalogue.searchText.size());
        catalogue.searchText += name.toLower();
        catalogue.searchText += QChar(0);
        catalogue.skuStart.push_back(catalogue.searchText.size());
        catalogue.searchText += sku.toLower();
        catalogue.searchText += QChar(0);
        // Each non-empty SKU is listed once, in order of first appearance; the set avoids
        // searching the list for every product.
        if (!sku.isEmpty() && !m_seen.contains(sku)) {
            m_seen.insert(sku);
            catalogue.categories.append(sku);
        }
        catalogue.products.push_back(std::move(product));
    }

    Catalogue finish(Json customers)
    {
        Catalogue &catalogue = m_catalogue;
        // The end mark gives the last product an end as well: with the single product "Tea"/"T1",
        // `nameStart` becomes 0, 7. `matches` reads entry `index + 1` and relies on it.
        catalogue.nameStart.push_back(catalogue.searchText.size());
        catalogue.texts.squeeze();
        catalogue.searchText.squeeze();
        catalogue.products.shrink_to_fit();
        catalogue.customers = customers.is_array() ? std::move(customers) : Json::array();
        // Moves the catalogue out, so the builder is spent after this call.
        return std::move(m_catalogue);
    }

private:
    Catalogue m_catalogue;
    QSet<QString> m_seen;
};

// Reads the cached text event by event: each product record is assembled
// with just the members the catalogue uses, handed to the builder and
// dropped, so 50,000 whole records never exist at once. What it gives is
// what parsing the text and building from it gives.
class CacheReader
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The number of products is not known in advance when reading event by event.
    CacheReader() : m_builder(0) {}

    bool null() { return value(Json()); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return value(Json(v)); }
    bool string(string_t &v) { return value(Json(std::move(v))); }
    bool binary(binary_t &v) { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t &key)
    {
        // Keys inside a skipped value may overwrite this one. That does no harm, as the next
        // member brings its own key before its value.
        if (!m_building.empty())
            m_building.back().key = std::move(key);
        else if (m_depth == 1)
            m_rootKey = std::move(key);
        return true;
    }
    // Returning false ends the parse, and `fromCache` then gives no catalogue.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    bool isObject() const { return m_rootIsObject; }
    Catalogue finish() { return m_builder.finish(std::move(m_customers)); }

private:
    // A container being assembled, and the key its next member goes under.
    struct Open {
        // Points into the parent container. It stays valid because a parent gets no new member or
        // element while a child is still open.
        Json *value;
        std::string key;
    };
    // Which part of the document is being read: nothing of interest, the product list, one product
    // in it, or the customers.
    enum class Target { None, Products, Product, Customers };

    static bool wanted(const std::string &key)
    {
        static const std::array<std::string_view, 7> keys = {"id", "name", "sku", "selling_price",
                                                             "stock_quantity", "unit_weight", "allow_loose_sale"};
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    // Where a value met at the current depth goes (null: dropped).
    Json *slotFor()
    {
        if (!m_building.empty()) {
            Open &top = m_building.back();
            if (top.value->is_array()) {
                // The empty element is added first, so that the caller has a place to write the
                // value or container into.
                top.value->push_back(Json());
                return &top.value->back();
            }
            // A later duplicate key replaces the earlier value, as the parser does.
            return &(*top.value)[top.key];
        }
        return nullptr;
    }

    bool value(Json v)
    {
        // Inside a skipped value, scalars need no counting; only containers change the depth.
        if (m_skip > 0)
            return true;
        // The filter applies to direct members of a product only; whatever is nested in a wanted
        // member is kept whole.
        if (m_building.size() == 1 && m_target == Target::Product && !wanted(m_building.back().key))
            return true;
        if (Json *slot = slotFor()) {
            *slot = std::move(v);
        } else if (m_depth == 1) {
            // The last member of a name counts, as in a parsed object.
            if (m_rootKey == "products")
                m_builder = CatalogueBuilder(0); // not a list: no products
            else if (m_rootKey == "customers")
                m_customers = std::move(v);
        }
        return true;
    }

    bool open(Json empty)
    {
        // Counted for skipped containers too, since `close` lowers it for each one.
        ++m_depth;
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        if (m_depth == 1) {
            m_rootIsObject = empty.is_object();
            // A root array is skipped to its end, and `isObject` then makes `fromCache` refuse the
            // text.
            if (!m_rootIsObject)
                m_skip = 1;
            return true;
        }
        if (!m_building.empty()) {
            // Inside a product or the customers: a member or element of its own.
            Open &top = m_building.back();
            // For a product with "tags": [2], the list sets the skip count to 1, the 2 is ignored,
            // and the closing bracket brings the count back to 0 inside the product.
            if (m_building.size() == 1 && m_target == Target::Product && !wanted(top.key)) {
                m_skip = 1;
                return true;
            }
            Json *slot = slotFor();
            *slot = std::move(empty);
            m_building.push_back({slot, {}});
            return true;
        }
        if (m_depth == 2 && m_rootKey == "products") {
            // A repeated `products` member starts over, so the products of the earlier one are
            // discarded.
            m_builder = CatalogueBuilder(0);
            if (empty.is_array())
                m_target = Target::Products;
            else
                m_skip = 1;
            return true;
        }
        if (m_depth == 2 && m_rootKey == "customers") {
            m_customers = std::move(empty);
            m_target = Target::Customers;
            // Makes the customers the outermost container being assembled. No member is filtered,
            // as the target is not a product.
            m_building.push_back({&m_customers, {}});
            return true;
        }
        // Root, list and product are depths 1, 2 and 3. A list nested directly in the product list
        // falls through and is skipped.
        if (m_depth == 3 && m_target == Target::Products && empty.is_object()) {
            m_product = Json::object();
            m_target = Target::Product;
            m_building.push_back({&m_product, {}});
            return true;
        }
        m_skip = 1;
        return true;
    }

    bool close()
    {
        --m_depth;
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (!m_building.empty()) {
            m_building.pop_back();
            if (m_building.empty()) {
                if (m_target == Target::Product) {
                    // The finished product goes to the builder at once, which empties it; the next
                    // one starts from a fresh object.
                    m_builder.add(m_product);
                    m_target = Target::Products;
                } else {
                    m_target = Target::None;
                }
            }
            return true;
        }
        // The depth has already been lowered, so 1 means that the product list itself has just
        // closed.
        if (m_target == Target::Products && m_depth == 1)
            m_target = Target::None;
        return true;
    }

    CatalogueBuilder m_builder;
    Json m_customers = Json::array();
    Json m_product;
    std::vector<Open> m_building;
    std::string m_rootKey;
    Target m_target = Target::None;
    int m_depth = 0;
    int m_skip = 0; // depth inside a value that is not kept
    bool m_rootIsObject = false;
};

} // namespace

// Takes both values as its own, because the builder empties each record as it goes.
Catalogue Catalogue::build(Json products, Json customers)
{
    CatalogueBuilder builder(products.size());
    for (Json &record : products)
        builder.add(record);
    return builder.finish(std::move(customers));
}

std::optional<Catalogue> Catalogue::fromCache(const QByteArray &text)
{
    // Text nested too deeply is refused before any of it is parsed.
    if (json::nestingDepth(text, json::kMaxDepth) > json::kMaxDepth)
        return std::nullopt;
    CacheReader reader;
    try {
        // Broken or cut-off text gives nothing at all, even when some products had already been
        // read.
        if (!Json::sax_parse(text.constBegin(), text.constEnd(), &reader) || !reader.isObject())
            return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    return reader.finish();
}

CatalogueTextsAt CatalogueProducts::textsAt(size_t index) const
{
    // A list with a source holds no offsets of its own to read here; the source answers for the
    // same index.
    if (m_source)
        return m_source->textsAt(index);
    return m_owned[index].texts;
}

QStringView Catalogue::name(size_t index) const
{
    // The four accessors return views into `texts`, which are valid only as long as that string is
    // neither changed nor destroyed.
    const CatalogueTextsAt p = products.textsAt(index);
    return QStringView(texts).sliced(p.text, p.nameSize);
}

QStringView Catalogue::sku(size_t index) const
{
    const CatalogueTextsAt p = products.textsAt(index);
    // Each field starts after the sizes of those before it: for "TeaT1105" starting at 0, the SKU
    // is the 2 characters from 3.
    return QStringView(texts).sliced(p.text + p.nameSize, p.skuSize);
}

QStringView Catalogue::priceText(size_t index) const
{
    const CatalogueTextsAt p = products.textsAt(index);
    return QStringView(texts).sliced(p.text + p.nameSize + p.skuSize, p.priceSize);
}

QStringView Catalogue::stockText(size_t index) const
{
    const CatalogueTextsAt p = products.textsAt(index);
    return QStringView(texts).sliced(p.text + p.nameSize + p.skuSize + p.priceSize, p.stockSize);
}

bool Catalogue::matches(size_t index, QStringView lowerQuery) const
{
    const QStringView text(searchText);
    const qsizetype name = nameStart[index];
    const qsizetype sku = skuStart[index];
    // The 1 subtracted leaves out the closing NUL. With starts 0 and 4 and the next product at 7,
    // the name is 3 characters from 0 and the SKU 2 from 4.
    return text.sliced(name, sku - 1 - name).contains(lowerQuery)
        || text.sliced(sku, nameStart[index + 1] - 1 - sku).contains(lowerQuery);
}

std::vector<int> Catalogue::search(QStringView lowerQuery) const
{
    std::vector<int> rows;
    // Each field ends with a NUL, so a query without one never matches across two.
    if (lowerQuery.contains(QChar(0))) {
        // Checks name and SKU separately, so a query holding a NUL cannot match across the
        // boundary between them.
        for (size_t i = 0; i < products.size(); ++i)
            if (matches(i, lowerQuery))
                rows.push_back(int(i));
        return rows;
    }
    const QStringView text(searchText);
    qsizetype from = 0;
    while ((from = text.indexOf(lowerQuery, from)) >= 0) {
        // Finds the first product starting after the match; the one before it holds the match.
        // With starts 0, 7 and 12, a match at 4 belongs to row 0 and one at exactly 7 to row 1.
        const auto next = std::upper_bound(nameStart.begin(), nameStart.end(), from);
        rows.push_back(int(next - nameStart.begin()) - 1);
        if (next == nameStart.end())
            break;
        // Goes on at the next product, so one that matches in both name and SKU is listed once and
        // the rows come out in ascending order.
        from = *next;
    }
    return rows;
}
