#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/json.h"

#include <memory>
#include <optional>
#include <vector>

// One catalogue product: only what the cards, the search and a sale need,
// worked out once per load. Its texts live in the catalogue's one buffer.
struct CatalogueProduct {
    Json id; // as received; null when absent
    std::optional<double> price;
    std::optional<double> stock;
    double unitWeight = 1;
    qsizetype text = 0; // where its texts start in Catalogue::texts
    int nameSize = 0;
    int skuSize = 0;   // 0 when absent
    int priceSize = 0; // selling_price as received
    int stockSize = 0; // stock_quantity as received
    bool loose = false;
};

// A loaded catalogue, in a few large blocks rather than 200,000 small
// strings: the parser's freed heap can then be given back whole. The
// search runs over one lower-case text holding every product as
// "name\0sku\0", so a keystroke scans one buffer.
struct Catalogue {
    // What the texts are read from in place, when they are not the catalogue's
    // own (a mapped copy on disk); released after them.
    std::shared_ptr<const void> storage;
    std::vector<CatalogueProduct> products;
    QString texts; // per product: name, sku, price text, stock text, back to back
    QString searchText;
    std::vector<qsizetype> nameStart; // per product, plus the end of the text
    std::vector<qsizetype> skuStart;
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
