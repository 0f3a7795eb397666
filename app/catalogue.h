#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/json.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// Where a product's texts lie in Catalogue::texts.
struct CatalogueTextsAt {
    qsizetype text = 0; // where they start
    int nameSize = 0;
    int skuSize = 0;   // 0 when absent
    int priceSize = 0; // selling_price as received
    int stockSize = 0; // stock_quantity as received
};

// One catalogue product: only what the cards, the search and a sale need,
// worked out once per load. Its texts live in the catalogue's one buffer.
struct CatalogueProduct {
    Json id; // as received; null when absent
    std::optional<double> price;
    std::optional<double> stock;
    double unitWeight = 1;
    CatalogueTextsAt texts;
    bool loose = false;
};

// Products that lie elsewhere than in the catalogue's own records: packed
// records read in place from a mapped copy on disk. Made only from records
// already checked, so every index below size() gives a whole product.
class CatalogueProductSource
{
public:
    virtual ~CatalogueProductSource() = default;
    virtual size_t size() const = 0;
    virtual CatalogueProduct product(size_t index) const = 0;
    virtual CatalogueTextsAt textsAt(size_t index) const = 0;
};

// A catalogue's products: its own records while it is built, or a source.
// A product is handed out by value, made on the spot from a source.
class CatalogueProducts
{
public:
    size_t size() const { return m_source ? m_source->size() : m_owned.size(); }
    bool empty() const { return size() == 0; }
    CatalogueProduct operator[](size_t index) const { return m_source ? m_source->product(index) : m_owned[index]; }
    CatalogueTextsAt textsAt(size_t index) const;

    void reserve(size_t count) { m_owned.reserve(count); }
    void push_back(CatalogueProduct product) { m_owned.push_back(std::move(product)); }
    void shrink_to_fit() { m_owned.shrink_to_fit(); }
    void setSource(std::shared_ptr<const CatalogueProductSource> source)
    {
        m_source = std::move(source);
        m_owned = {};
    }

private:
    std::vector<CatalogueProduct> m_owned;
    std::shared_ptr<const CatalogueProductSource> m_source;
};

// Positions in the search text: the catalogue's own while it is built, or
// read in place from a mapped copy (which the catalogue's storage keeps).
class CatalogueOffsets
{
public:
    size_t size() const { return m_inPlace ? m_inPlaceSize : m_owned.size(); }
    const qsizetype *begin() const { return m_inPlace ? m_inPlace : m_owned.data(); }
    const qsizetype *end() const { return begin() + size(); }
    const qsizetype *data() const { return begin(); }
    qsizetype operator[](size_t index) const { return begin()[index]; }
    qsizetype front() const { return *begin(); }
    qsizetype back() const { return end()[-1]; }
    bool operator==(const CatalogueOffsets &other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

    void reserve(size_t count) { m_owned.reserve(count); }
    void push_back(qsizetype offset) { m_owned.push_back(offset); }
    void adopt(std::vector<qsizetype> offsets)
    {
        m_owned = std::move(offsets);
        m_inPlace = nullptr;
        m_inPlaceSize = 0;
    }
    void readInPlace(const qsizetype *at, size_t count)
    {
        m_owned = {};
        m_inPlace = at;
        m_inPlaceSize = count;
    }

private:
    std::vector<qsizetype> m_owned;
    const qsizetype *m_inPlace = nullptr;
    size_t m_inPlaceSize = 0;
};

// A loaded catalogue, in a few large blocks rather than 200,000 small
// strings: the parser's freed heap can then be given back whole. The
// search runs over one lower-case text holding every product as
// "name\0sku\0", so a keystroke scans one buffer.
struct Catalogue {
    // What the texts are read from in place, when they are not the catalogue's
    // own (a mapped copy on disk); released after them.
    std::shared_ptr<const void> storage;
    CatalogueProducts products;
    QString texts; // per product: name, sku, price text, stock text, back to back
    QString searchText;
    CatalogueOffsets nameStart; // per product, plus the end of the text
    CatalogueOffsets skuStart;
    QStringList categories;
    Json customers = Json::array();

    // Built away from the UI thread; takes the records by value so they are moved, not copied.
    static Catalogue build(Json products, Json customers);
    // From the cached {"products": [...], "customers": [...]} text, as build()
    // would make it from the parsed text, without holding every record at
    // once; nullopt when the text is not a JSON object.
    static std::optional<Catalogue> fromCache(const QByteArray &text);
    size_t size() const { return products.size(); }
    QStringView name(size_t index) const;
    QStringView sku(size_t index) const;
    QStringView priceText(size_t index) const;
    QStringView stockText(size_t index) const;
    bool matches(size_t index, QStringView lowerQuery) const;
    // Every product whose name or sku contains the lower-case query, in catalogue order.
    std::vector<int> search(QStringView lowerQuery) const;
};
