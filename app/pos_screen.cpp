/*
 * Runs the sales screen: the product list with its search, the cart and held carts, checkout, new
 * customers and receipts. A stored catalogue is shown first and the server's replaces it; each
 * replacement goes through setCatalogue and then filterProducts, which gives the list model row
 * numbers into the catalogue rather than copies. The model reads texts and cart quantities back
 * from the screen state, so the two must change together. Coroutines that use members after a wait
 * hold a QPointer and stop when the screen is gone.
 */
#include "pos_screen.h"

#include "common/display_text.h"
#include "common/money.h"
#include "common/retail_receipt.h"
#include "platform/print_service.h"
#include "catalogue_snapshot.h"
#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/memory.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The discount belongs to the whole line, not to each piece: price 50, quantity 3 and discount 10
// give 140. A discount that is not a number counts as 0, but price and quantity must be present
// and numeric.
double lineTotal(const Json &line)
{
    const double discount = money::numberOf(line.value("discount", Json(0.0))).value_or(0.0);
    return line.at("price").get<double>() * line.at("quantity").get<double>() - discount;
}

// Badge text: whole numbers without decimals, others as they are.
QString quantityText(double quantity)
{
    // The limit keeps the value well inside qint64, where converting a larger double would be
    // undefined. 3.0 takes this path and reads 3, while 2.5 goes to the line below.
    if (quantity == std::floor(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return money::pointedDoubleText(quantity);
}

// The member's array moved out of the object; [] when it is not an array.
Json takeArray(Json &object, const char *key)
{
    // The key stays in the object with its value moved away, so anything that needs the full
    // object, such as encoding it, must come first.
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? std::move(*it) : Json::array();
}

} // namespace

// ---- product grid model ----

ProductListModel::ProductListModel(PosScreenState *state)
    : QAbstractListModel(state)
    , m_state(state)
{
}

int ProductListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    if (parent.isValid())
        return 0;
    // While setRows merges, the list is the finished new rows plus the old rows not yet reached.
    // With 3 new rows, 10 old ones and m_restAt at 4, that is 3 + 6 = 9.
    return int(m_rows.size() + (m_rest ? m_rest->size() - m_restAt : 0));
}

int ProductListModel::catalogueIndex(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    if (size_t(row) < m_rows.size())
        return m_rows[size_t(row)];
    // Past the finished rows the old list goes on. With 3 finished rows and m_restAt at 4, row 5
    // is old entry 4 + 5 - 3 = 6.
    return (*m_rest)[m_restAt + size_t(row) - m_rows.size()];
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    const int catalogueRow = index.isValid() ? catalogueIndex(index.row()) : -1;
    if (catalogueRow < 0)
        return {};
    const Catalogue &catalogue = m_state->catalogue();
    const size_t at = size_t(catalogueRow);
    const CatalogueProduct &product = catalogue.products[at];
    switch (role) {
    case NameRole:
        return catalogue.name(at).toString();
    case SkuRole:
        return catalogue.sku(at).isEmpty() ? QStringLiteral("N/A") : catalogue.sku(at).toString();
    case PriceTextRole:
        return catalogue.priceText(at).toString();
    case StockTextRole:
        // A stock that is no number shows as 0 here and as out of stock below; addToCart refuses
        // such a product.
        return money::pointedDoubleText(product.stock.value_or(0.0));
    case OutOfStockRole:
        return product.stock.value_or(0.0) <= 0;
    case InCartRole:
        return m_state->getQuantityInCart(product.id) > 0;
    case QuantityInCartRole:
        return quantityText(m_state->getQuantityInCart(product.id));
    case LooseRole:
        return product.loose;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {SkuRole, "sku"},
        {PriceTextRole, "priceText"},
        {StockTextRole, "stockText"},
        {OutOfStockRole, "outOfStock"},
        {InCartRole, "inCart"},
        {QuantityInCartRole, "quantityInCart"},
        {LooseRole, "loose"},
    };
}

void ProductListModel::setRows(std::vector<int> rows, bool reset)
{
    // After a catalogue change the old numbers count into another product list, so comparing them
    // with the new ones would keep the wrong rows.
    if (reset) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // Both lists ascend, so one merge finds the runs that go and the runs
    // that come; the view sees each run as one removal or insertion.
    const std::vector<int> old = std::move(m_rows);
    m_rows.clear();
    m_rows.reserve(rows.size());
    // From here on rowCount and catalogueIndex describe the half-merged list, because a view may
    // ask for rows during each signal. The pointer aims at a local vector and must be null again
    // before this method returns.
    m_rest = &old;
    m_restAt = 0;
    size_t next = 0;
    int changes = 0;
    while (m_restAt < old.size() || next < rows.size()) {
        // Equal entries stay in place without a signal. Old 1, 2, 5 and new 2, 5, 7 remove row 0,
        // keep 2 and 5, then insert 7 at row 2.
        if (m_restAt < old.size() && next < rows.size() && old[m_restAt] == rows[next]) {
            m_rows.push_back(rows[next++]);
            ++m_restAt;
            continue;
        }
        const int at = int(m_rows.size());
        // Thousands of scattered runs would cost more than the cards they
        // keep: past this many, the rest (far below the top) goes as one
        // removal and one insertion.
        if (++changes > kMaxChangeRuns) {
            if (m_restAt < old.size()) {
                beginRemoveRows({}, at, at + int(old.size() - m_restAt) - 1);
                m_restAt = old.size();
                endRemoveRows();
            }
            if (next < rows.size()) {
                beginInsertRows({}, at, at + int(rows.size() - next) - 1);
                m_rows.insert(m_rows.end(), rows.begin() + qsizetype(next), rows.end());
                next = rows.size();
                endInsertRows();
            }
            break;
        }
        // An old entry smaller than the next new one cannot turn up later in an ascending list, so
        // it is gone. The run extends over all such neighbours; the other branch does the same for
        // new entries.
        if (m_restAt < old.size() && (next == rows.size() || old[m_restAt] < rows[next])) {
            size_t end = m_restAt;
            while (end < old.size() && (next == rows.size() || old[end] < rows[next]))
                ++end;
            // The last row is inclusive, hence the - 1: three rows going at row 2 are 2 to 4.
            // m_restAt moves between the begin and end calls, because the row count has to change
            // exactly there.
            beginRemoveRows({}, at, at + int(end - m_restAt) - 1);
            m_restAt = end;
            endRemoveRows();
        } else {
            size_t end = next;
            while (end < rows.size() && (m_restAt == old.size() || rows[end] < old[m_restAt]))
                ++end;
            beginInsertRows({}, at, at + int(end - next) - 1);
            m_rows.insert(m_rows.end(), rows.begin() + qsizetype(next), rows.begin() + qsizetype(end));
            next = end;
            endInsertRows();
        }
    }
    m_rest = nullptr;
    m_restAt = 0;
}

void ProductListModel::cartChanged()
{
    // Which product changed is not tracked, so all rows are announced, but just with the two roles
    // that depend on the cart. An empty list has no last row to name.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {InCartRole, QuantityInCartRole});
}

// ---- screen state ----

PosScreenState::PosScreenState(QObject *parent)
    : QObject(parent)
    , m_model(this)
{
    loadData();
}

PosScreenState::~PosScreenState() = default;

void PosScreenState::setCatalogue(Catalogue catalogue)
{
    m_catalogue = std::move(catalogue);
    m_categories = m_catalogue.categories;
    // filterProducts takes this flag, skips its narrowing shortcut and resets the model. It must
    // run before the view reads rows again, so callers put no co_await between the two.
    m_catalogueReplaced = true;
    refreshQuantityModal();
}

void PosScreenState::loadData()
{
    // The task is not awaited: a QCoro task starts at once, runs to its first suspension inside
    // this call and goes on after its handle is dropped.
    loadDataTask();
}

// Tries the binary snapshot, then the cached JSON, then asks the server if online. A failed or
// skipped fetch leaves the stored catalogue on screen. It runs at construction and again after
// each sale the server accepted.
QCoro::Task<void> PosScreenState::loadDataTask()
{
    QPointer<PosScreenState> self(this);
    Preferences *store = ServiceRegistry::currentPreferences();
    bool cached = false;
    if (store) {
        // Reading 50,000 products takes longer than a frame: done on a worker
        // while the screen shows its loading state. Results are handed back by
        // pointer (a future's result is copied out) and futures are named
        // locals (g++ 12 destroys temporaries inside a co_await expression twice).
        std::shared_ptr<Loaded> loaded;
        // The binary copy first: nothing to decode.
        if (const std::optional<QByteArray> id = catalogue_snapshot::currentId(*store)) {
            // Path and id are taken here and captured by value, so the worker touches neither the
            // store nor the screen. A copy that does not load gives a null pointer, which leads on
            // to the JSON.
            QFuture<std::shared_ptr<Loaded>> reading = QtConcurrent::run([path = catalogue_snapshot::path(*store), id = *id]() {
                std::shared_ptr<Loaded> result;
                if (std::optional<Catalogue> catalogue = catalogue_snapshot::load(path, id))
                    result = std::make_shared<Loaded>(Loaded{std::move(*catalogue), {}, {}, {}});
                return result;
            });
            loaded = co_await reading;
            if (!self)
                co_return;
        }
        // Stays empty when the snapshot was used; a value means the catalogue came from JSON and a
        // snapshot is still to be written.
        std::optional<quint64> since;
        if (!loaded) {
            // Decoding the cached JSON takes a while: the window is not kept waiting for it.
            kassora::firstContentReady();
            if (std::optional<QByteArray> text = store->getUtf8(QLatin1String(prefkeys::offlinePosData))) {
                // Noted before the wait, together with the text it belongs to, and later handed to
                // adopt along with the copy made from that text.
                since = catalogue_snapshot::generation();
                QFuture<std::shared_ptr<Loaded>> parsing = QtConcurrent::run([text = std::move(*text)]() {
                    std::shared_ptr<Loaded> result;
                    if (std::optional<Catalogue> catalogue = Catalogue::fromCache(text))
                        result = Loaded::withSnapshot(std::move(*catalogue));
                    return result;
                });
                loaded = co_await parsing;
                if (!self)
                    co_return;
            }
        }
        platform::releaseFreedMemory();
        if (loaded) {
            // Taken out before the struct is released below, since the snapshot is saved after the
            // catalogue is already on screen.
            QByteArray snapshot = std::move(loaded->snapshot);
            const QByteArray id = loaded->snapshotId;
            setCatalogue(std::move(loaded->catalogue));
            loaded.reset();
            cached = true;
            // Cleared before filterProducts, so that its changed() signal also tells the view that
            // loading has ended.
            m_loading = false;
            filterProducts();
            // Read from the JSON: the next start reads the copy instead.
            if (since)
                co_await keepSnapshot(std::move(snapshot), id, *since);
            if (!self)
                co_return;
        }
    }

    kassora::firstContentReady(); // the stored catalogue is in, or there is none
    // At a start, the server is asked once the first frame is drawn.
    QFuture<void> drawn = kassora::firstFrameDrawn();
    co_await drawn;
    if (!self)
        co_return;
    if (!ServiceRegistry::isOnline()) {
        m_loading = false;
        emit changed();
        co_return;
    }

    Json result = co_await m_api.fetchPosData();
    if (!self)
        co_return;
    if (json::isTrue(result, "success")) {
        QFuture<std::shared_ptr<Loaded>> building = QtConcurrent::run([result = std::move(result)]() mutable {
            Json cache = Json::object();
            cache["products"] = result.contains("products") ? std::move(result.at("products")) : Json();
            cache["customers"] = result.contains("customers") ? std::move(result.at("customers")) : Json();
            // The text must be made before takeArray moves both arrays out of the object. Members
            // of the answer other than products and customers are not cached.
            QByteArray cacheText = json::encode(cache);
            std::shared_ptr<Loaded> done =
                Loaded::withSnapshot(Catalogue::build(takeArray(cache, "products"), takeArray(cache, "customers")));
            done->cacheText = std::move(cacheText);
            return done;
        });
        std::shared_ptr<Loaded> fetched = co_await building;
        if (!self)
            co_return;
        platform::releaseFreedMemory();
        quint64 since = 0;
        bool stored = false;
        if (store) {
            // The former snapshot is forgotten first, then the generation is read, then the new
            // JSON is stored. The generation therefore belongs to this catalogue when keepSnapshot
            // passes it on.
            catalogue_snapshot::forget(*store);
            since = catalogue_snapshot::generation();
            stored = co_await store->setUtf8(QLatin1String(prefkeys::offlinePosData), std::move(fetched->cacheText));
            if (!self)
                co_return;
        }
        QByteArray snapshot = std::move(fetched->snapshot);
        const QByteArray id = fetched->snapshotId;
        setCatalogue(std::move(fetched->catalogue));
        fetched.reset();
        m_loading = false;
        filterProducts();
        // Without the stored JSON no snapshot is kept either, so the two do not come to describe
        // different catalogues.
        if (stored)
            co_await keepSnapshot(std::move(snapshot), id, since);
    } else if (!cached) {
        // With a stored catalogue on screen the loading state has ended already; without one it
        // must end here, or the screen would go on loading after a failed fetch.
        m_loading = false;
        emit changed();
    }
}

std::shared_ptr<PosScreenState::Loaded> PosScreenState::Loaded::withSnapshot(Catalogue catalogue)
{
    auto loaded = std::make_shared<Loaded>();
    loaded->snapshotId = catalogue_snapshot::newId();
    // Encoding comes before the catalogue is moved away. The same id goes into the encoding and is
    // kept beside it, for adopt to record.
    loaded->snapshot = catalogue_snapshot::encode(catalogue, loaded->snapshotId);
    loaded->catalogue = std::move(catalogue);
    return loaded;
}

// Writes the snapshot on a worker and adopts its id once the file is saved. The arguments are
// taken by value because they must survive the suspension, and no member is used after it, so no
// QPointer is needed.
QCoro::Task<void> PosScreenState::keepSnapshot(QByteArray snapshot, QByteArray id, quint64 since)
{
    Preferences *store = ServiceRegistry::currentPreferences();
    if (!store)
        co_return;
    const QString path = catalogue_snapshot::path(*store);
    QFuture<bool> saving = QtConcurrent::run([path, snapshot = std::move(snapshot)]() {
        return catalogue_snapshot::save(path, snapshot);
    });
    const bool saved = co_await saving;
    // The store is a service of the application and outlives this screen;
    // still, it is looked up again rather than trusted to be alive.
    Preferences *current = ServiceRegistry::currentPreferences();
    // The id must not be recorded for a failed save, for a different store or for a path that has
    // changed during the wait.
    if (saved && current == store && catalogue_snapshot::path(*current) == path) {
        catalogue_snapshot::adopt(*current, id, since);
        catalogue_snapshot::dropOldPlace(*current);
    }
}

void PosScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    filterProducts();
}

void PosScreenState::filterProducts()
{
    const QString query = m_searchText.toLower();
    // A category is matched against the product's sku text; "All" turns the test off.
    const bool allCategories = m_selectedCategory == QLatin1String("All");
    const bool reset = std::exchange(m_catalogueReplaced, false);
    std::vector<int> rows;
    // Whatever contains the new query also contains the shorter one inside it, so the shown rows
    // are enough: "cola" after "col" filters them, while "col" after "cola" searches again. A
    // changed category or a replaced catalogue rules the shortcut out.
    if (!reset && m_shownQuery && !m_shownQuery->isEmpty() && m_shownCategory == m_selectedCategory && query.contains(*m_shownQuery)) {
        // A longer query only narrows what is shown.
        for (const int row : m_model.rows())
            if (m_catalogue.matches(size_t(row), query))
                rows.push_back(row);
    } else if (query.isEmpty()) {
        rows.reserve(m_catalogue.products.size());
        for (size_t i = 0; i < m_catalogue.products.size(); ++i)
            if (allCategories || m_catalogue.sku(i) == m_selectedCategory)
                rows.push_back(int(i));
    } else {
        // The merge in setRows needs ascending numbers, so search has to return them in that
        // order; dropping other categories keeps it.
        rows = m_catalogue.search(query);
        if (!allCategories)
            std::erase_if(rows, [&](int row) { return m_catalogue.sku(size_t(row)) != m_selectedCategory; });
    }
    m_shownQuery = query;
    m_shownCategory = m_selectedCategory;
    m_model.setRows(std::move(rows), reset);
    emit changed();
}

void PosScreenState::tapAllCategories()
{
    m_selectedCategory = QStringLiteral("All");
    // The same tap selects all products and folds or unfolds the category list; the changed()
    // signal in filterProducts covers both.
    m_categoriesExpanded = !m_categoriesExpanded;
    filterProducts();
}

void PosScreenState::selectCategory(const QString &category)
{
    m_selectedCategory = category;
    filterProducts();
}

int PosScreenState::catalogueIndexOfRow(int row) const
{
    return m_model.catalogueIndex(row);
}

void PosScreenState::handleProductTap(int row)
{
    const int index = catalogueIndexOfRow(row);
    if (index < 0)
        return;
    const CatalogueProduct &product = m_catalogue.products[size_t(index)];
    if (product.loose) {
        // The key is kept instead of the row or index, since both can point to another product
        // once a new catalogue arrives while the modal is open.
        m_quantityModalKey = productKey(product);
        emit showQuantityModal(m_quantityModalKey, m_catalogue.name(size_t(index)).toString(),
                               m_catalogue.priceText(size_t(index)).toString(),
                               m_catalogue.stockText(size_t(index)).toString());
        return;
    }
    addToCart(index, QStringLiteral("unit"), 1);
}

QString PosScreenState::productKey(const CatalogueProduct &product)
{
    // JSON text keeps the type of the id: number 7 and text "7" give different keys, and
    // catalogueIndexOfKey gets the same value back by parsing.
    return QString::fromUtf8(json::encode(product.id));
}

int PosScreenState::catalogueIndexOfKey(const QString &key) const
{
    const std::optional<Json> id = json::parse(key.toUtf8());
    if (!id)
        return -1;
    // A linear search; with duplicate ids the first product wins. A key that does not parse or
    // match gives -1.
    for (size_t i = 0; i < m_catalogue.products.size(); ++i)
        if (m_catalogue.products[i].id == *id)
            return int(i);
    return -1;
}

bool PosScreenState::addToCartFromModal(const QString &productKey, const QString &mode, const QString &quantityText)
{
    const double quantity = money::parseFiniteOr0(quantityText);
    // Written as a negation so that NaN would be refused along with 0 and negative amounts.
    if (!(quantity > 0))
        return false;
    const int index = catalogueIndexOfKey(productKey);
    if (index < 0 || !addToCart(index, mode, quantity))
        return false;
    // Forgotten after a successful add; a refused one keeps the key, so a new catalogue still
    // refreshes the open modal.
    m_quantityModalKey.clear();
    return true;
}

// A new catalogue while the quantity modal is open: it shows the product as
// the catalogue now has it, which is what "ADD TO CART" adds, or closes when
// the product is gone.
void PosScreenState::refreshQuantityModal()
{
    if (m_quantityModalKey.isEmpty())
        return;
    const int index = catalogueIndexOfKey(m_quantityModalKey);
    if (index < 0) {
        // The exchange empties the stored key before any slot runs and still passes the old key
        // on, so the receiver knows which modal to close.
        emit closeQuantityModal(std::exchange(m_quantityModalKey, QString()));
        return;
    }
    emit updateQuantityModal(m_quantityModalKey, m_catalogue.name(size_t(index)).toString(),
                             m_catalogue.priceText(size_t(index)).toString(),
                             m_catalogue.stockText(size_t(index)).toString());
}

bool PosScreenState::addToCart(int catalogueIndex, const QString &mode, double quantity)
{
    if (catalogueIndex < 0 || catalogueIndex >= int(m_catalogue.products.size()))
        return false;
    const CatalogueProduct &product = m_catalogue.products[size_t(catalogueIndex)];
    // A product whose price or stock is not a number cannot be sold.
    if (!product.price || !product.stock)
        return false;
    const double unitWeight = product.unitWeight;
    const Json &id = product.id;
    const std::string unitMode = mode.toStdString();
    for (Json &line : m_cart) {
        // The same product sold by unit and loose makes two lines, as their prices differ. A
        // repeated add raises the quantity and keeps the price of the first add, even if the
        // catalogue has changed since.
        if (line.at("id") == id && line.at("unit_mode") == unitMode) {
            line["quantity"] = line.at("quantity").get<double>() + quantity;
            cartChanged();
            return true;
        }
    }
    Json line = Json::object();
    line["id"] = id;
    line["name"] = m_catalogue.name(size_t(catalogueIndex)).toString().toStdString();
    // The loose price is the price of one weight unit: a price of 500 with a unit weight of 25
    // gives 20. Any other mode takes the full price.
    line["price"] = mode == QLatin1String("loose") ? *product.price / unitWeight : *product.price;
    line["quantity"] = quantity;
    line["stock"] = *product.stock;
    line["discount"] = 0.0;
    line["unit_mode"] = unitMode;
    m_cart.push_back(std::move(line));
    cartChanged();
    return true;
}

void PosScreenState::removeFromCart(int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= int(m_cart.size()))
        return;
    Json &line = m_cart[size_t(lineIndex)];
    const double quantity = line.at("quantity").get<double>();
    // Takes off one step at a time and drops the line at 1 or less, so the quantity never reaches
    // 0: 2.5 becomes 1.5, then 0.5, then the line goes.
    if (quantity > 1)
        line["quantity"] = quantity - 1;
    else
        m_cart.erase(m_cart.begin() + lineIndex);
    cartChanged();
}

void PosScreenState::removeOneOfProduct(int row)
{
    const int index = catalogueIndexOfRow(row);
    if (index < 0)
        return;
    const Json id = m_catalogue.products[size_t(index)].id;
    for (size_t i = 0; i < m_cart.size(); ++i) {
        // When the product has a unit line and a loose line, the earlier one in the cart loses the
        // step.
        if (m_cart[i].at("id") == id) {
            removeFromCart(int(i));
            return;
        }
    }
}

double PosScreenState::getQuantityInCart(const Json &productId) const
{
    double sum = 0;
    // Adds up unit and loose lines alike: 2 units and 3 loose read as 5.
    for (const Json &line : m_cart)
        if (line.at("id") == productId)
            sum += line.at("quantity").get<double>();
    return sum;
}

Json PosScreenState::heldFromCurrent() const
{
    Json held = Json::object();
    held["cart"] = m_cart;
    held["discount"] = m_globalDiscount;
    held["customer"] = m_selectedCustomer ? Json(m_selectedCustomer->toStdString()) : Json();
    // Stored for the tile in heldCartsForView; restoreCart works from the lines and the discount.
    // The payment method is not held, so a restored cart starts with cash.
    held["total"] = finalTotal();
    return held;
}

void PosScreenState::resetSale()
{
    // Emits nothing itself; callers follow it with cartChanged once their other fields are set.
    m_cart = Json::array();
    m_globalDiscount = 0;
    m_selectedCustomer.reset();
    m_paymentMethod = QStringLiteral("cash");
}

void PosScreenState::holdCart()
{
    // A sale on its way resets the cart when the answer arrives, so swapping carts during that
    // wait would wipe the wrong one. restoreCart refuses for the same reason.
    if (m_cart.empty() || m_sending)
        return;
    if (m_heldCarts.size() >= size_t(kMaxHeldCarts)) {
        emit snackBar(tr("You can only hold up to 5 carts at a time."), QStringLiteral("error"), 4000);
        return;
    }
    m_heldCarts.insert(m_heldCarts.begin(), heldFromCurrent());
    resetSale();
    cartChanged();
}

void PosScreenState::restoreCart(int heldIndex)
{
    if (heldIndex < 0 || heldIndex >= int(m_heldCarts.size()) || m_sending)
        return;
    // A copy, because its slot is overwritten or erased just below.
    const Json held = m_heldCarts[size_t(heldIndex)];
    // A cart in progress swaps places with the held one, so the number of held carts does not grow
    // and the limit needs no check here.
    if (!m_cart.empty())
        m_heldCarts[size_t(heldIndex)] = heldFromCurrent();
    else
        m_heldCarts.erase(m_heldCarts.begin() + heldIndex);

    m_cart = held.value("cart", Json::array());
    m_globalDiscount = money::numberOf(held.value("discount", Json(0.0))).value_or(0.0);
    const Json customer = held.value("customer", Json());
    m_selectedCustomer = customer.is_null() ? std::nullopt : std::optional<QString>(json::toText(customer));
    m_paymentMethod = QStringLiteral("cash");
    cartChanged();
}

void PosScreenState::submitSearch()
{
    if (m_model.rowCount() != 1)
        return;
    // Comes before the search is cleared: row 0 refers to the filtered list and would be another
    // product in the full one.
    handleProductTap(0);
    setSearchText(QString());
}

void PosScreenState::cartChanged()
{
    m_model.cartChanged();
    emit changed();
}

double PosScreenState::cartTotal() const
{
    double total = 0;
    for (const Json &line : m_cart)
        total += lineTotal(line);
    return total;
}

double PosScreenState::finalTotal() const
{
    const double total = cartTotal() - m_globalDiscount;
    // A discount above the total gives 0, not a negative amount: 100 less 130 is 0.
    return total > 0 ? total : 0;
}

void PosScreenState::setPaymentMethod(const QString &method)
{
    if (method == m_paymentMethod)
        return;
    m_paymentMethod = method;
    emit changed();
}

QVariantList PosScreenState::cartForView() const
{
    QVariantList lines;
    for (const Json &line : m_cart) {
        const bool loose = line.at("unit_mode") == "loose";
        const double discount = money::numberOf(line.value("discount", Json(0.0))).value_or(0.0);
        lines.append(QVariantMap{
            {QStringLiteral("name"), json::toText(line.at("name"))},
            {QStringLiteral("priceText"), QStringLiteral("₹") + money::pointedDoubleText(line.at("price").get<double>())
                                              + QStringLiteral(" x ")
                                              + money::pointedDoubleText(line.at("quantity").get<double>())
                                              + (loose ? QStringLiteral(" (L)") : QStringLiteral(" (U)"))},
            {QStringLiteral("discountText"), discount > 0 ? money::pointedDoubleText(discount) : QString()},
            {QStringLiteral("totalText"), QStringLiteral("₹") + money::twoDecimals(lineTotal(line))},
        });
    }
    return lines;
}

QVariantList PosScreenState::heldCartsForView() const
{
    QVariantList tiles;
    for (const Json &held : m_heldCarts) {
        // Each line is cut to whole pieces before adding, so 2.5 and 1.7 count as 2 + 1 = 3.
        qint64 pieces = 0;
        for (const Json &line : held.value("cart", Json::array()))
            pieces += qint64(std::trunc(line.at("quantity").get<double>()));
        tiles.append(QVariantMap{
            {QStringLiteral("totalText"),
             QStringLiteral("₹") + QString::number(held.value("total", 0.0), 'f', 0)},
            {QStringLiteral("count"), pieces},
        });
    }
    return tiles;
}

QVariantList PosScreenState::customersForView() const
{
    QVariantList items;
    for (const Json &customer : m_catalogue.customers) {
        if (!customer.is_object())
            continue;
        items.append(QVariantMap{
            {QStringLiteral("id"), json::memberText(customer, "id")},
            {QStringLiteral("label"), json::memberText(customer, "name") + QStringLiteral(" (Bal: ₹")
                                          + json::memberText(customer, "ledger_balance") + QStringLiteral(")")},
        });
    }
    return items;
}

void PosScreenState::setLineDiscount(int lineIndex, const QString &text)
{
    if (lineIndex < 0 || lineIndex >= int(m_cart.size()))
        return;
    m_cart[size_t(lineIndex)]["discount"] = money::parseFiniteOr0(text);
    cartChanged();
}

void PosScreenState::removeLine(int lineIndex)
{
    if (lineIndex < 0 || lineIndex >= int(m_cart.size()))
        return;
    m_cart.erase(m_cart.begin() + lineIndex);
    cartChanged();
    // An emptied cart has nothing left to pay, so the checkout closes with its last line.
    if (m_cart.empty())
        emit closeCheckout();
}

void PosScreenState::setGlobalDiscountText(const QString &text)
{
    m_globalDiscount = money::parseFiniteOr0(text);
    // No product row depends on this discount, so the model is not told.
    emit changed();
}

void PosScreenState::selectCustomer(const QString &customerId)
{
    m_selectedCustomer = customerId;
    emit changed();
}

void PosScreenState::checkout()
{
    // A second press while a sale is on its way starts nothing.
    if (m_cart.empty() || m_sending)
        return;
    checkoutTask();
}

// Builds the sale and the receipt while the cart still stands, then saves them locally when
// offline or submits to the server. The cart is cleared after either succeeds, so a failed sale
// can be tried again. m_sending is set before the first wait, which is what makes the guard in
// checkout hold.
QCoro::Task<void> PosScreenState::checkoutTask()
{
    QPointer<PosScreenState> self(this);
    m_sending = true;
    m_loading = true;
    emit closeCheckout();
    emit changed();

    const double finalAmount = finalTotal();
    // Goes into the sale, to the local database as its id and, for an offline sale, into the
    // invoice number on the receipt.
    const QString offlineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json sale = Json::object();
    sale["offline_id"] = offlineId.toStdString();
    sale["cart"] = m_cart;
    // This total has the line discounts taken off but not the global one, which travels beside it.
    // Lines of 100 with a global discount of 10 send 100 and 10, while the receipt's bill_amount
    // is 90.
    sale["total_amount"] = cartTotal();
    sale["discount"] = m_globalDiscount;
    // Everything except credit is folded into cash here; payment_method keeps the exact choice.
    sale["payment_type"] = m_paymentMethod == QLatin1String("credit") ? "credit" : "cash";
    sale["payment_method"] = m_paymentMethod.toStdString();
    sale["customer_id"] = m_selectedCustomer ? Json(m_selectedCustomer->toStdString()) : Json();

    QString customerName = QStringLiteral("Walk-in Customer");
    double previousBalance = 0;
    if (m_selectedCustomer) {
        for (const Json &customer : m_catalogue.customers) {
            // The selection is held as text, so ids are compared as text whatever their JSON type.
            // If no customer matches, the walk-in name and a balance of 0 stay.
            if (customer.is_object() && json::memberText(customer, "id") == *m_selectedCustomer) {
                customerName = json::memberText(customer, "name");
                previousBalance = money::numberOf(customer.value("ledger_balance", Json())).value_or(0.0);
                break;
            }
        }
    }

    Json receipt = Json::object();
    receipt["customer_name"] = customerName.toStdString();
    receipt["lines"] = m_cart;
    receipt["bill_amount"] = finalAmount;
    receipt["previous_balance"] = previousBalance;
    receipt["payment_method"] = m_paymentMethod.toStdString();
    receipt["global_discount"] = m_globalDiscount;

    if (!ServiceRegistry::isOnline()) {
        DatabaseHelper *database = ServiceRegistry::currentDatabase();
        if (!database || !database->saveSaleLocally(offlineId, sale)) {
            // Never report a sale as saved when it is not: the cart stays.
            m_sending = false;
            m_loading = false;
            emit changed();
            emit snackBar(tr("Error: the sale could not be saved offline (")
                              + (database ? database->lastError() : QStringLiteral("no database")) + QStringLiteral(")"),
                          QStringLiteral("error"), 4000);
            co_return;
        }
        // The sale and the receipt hold their own copies of the cart, so it can go now.
        resetSale();
        m_sending = false;
        m_loading = false;
        cartChanged();
        emit snackBar(tr("No Internet! Sale saved offline. It will sync automatically."),
                      QStringLiteral("offline"), 4000);
        receipt["invoice"] = ("OFFLINE-" + offlineId).toStdString();
        // With no server to ask, the balance is worked out here: on credit, 200 owed plus a bill
        // of 90 gives 290; any other method leaves 200.
        receipt["new_balance"] = sale.at("payment_method") == "credit" ? previousBalance + finalAmount : previousBalance;
        emit showReceiptDialog(receiptForView(receipt));
        co_return;
    }

    const Json result = co_await m_api.submitSale(sale);
    if (!self)
        co_return;
    m_sending = false;
    m_loading = false;
    // The cart, discount and customer are left untouched on a refusal, ready for another try.
    if (!json::isTrue(result, "success")) {
        emit changed();
        emit snackBar(tr("Error: ") + display::serverText(json::toText(result.value("message", Json()))),
                      QStringLiteral("error"), 4000);
        co_return;
    }
    receipt["invoice"] = result.value("invoice", Json(""));
    receipt["new_balance"] = money::numberOf(result.value("new_balance", Json())).value_or(0.0);
    resetSale();
    cartChanged();
    // Fetches the catalogue again, because the sale may have changed stock and balances on the
    // server.
    loadData();
    emit showReceiptDialog(receiptForView(receipt));
}

void PosScreenState::saveNewCustomer(const QString &name, const QString &mobile)
{
    if (m_savingCustomer || name.trimmed().isEmpty())
        return;
    saveNewCustomerTask(name.trimmed(), mobile.trimmed());
}

QCoro::Task<void> PosScreenState::saveNewCustomerTask(QString name, QString mobile)
{
    QPointer<PosScreenState> self(this);
    m_savingCustomer = true;
    emit changed();
    const Json result = co_await m_api.createCustomer(name, mobile);
    if (!self)
        co_return;
    m_savingCustomer = false;
    if (json::isTrue(result, "success") && result.contains("customer") && result.at("customer").is_object()) {
        // Added just to the catalogue in memory, so the new customer can be chosen at once; the
        // next catalogue load replaces the list.
        m_catalogue.customers.push_back(result.at("customer"));
        m_selectedCustomer = json::memberText(result.at("customer"), "id");
        emit changed();
        emit closeNewCustomer();
        co_return;
    }
    // After a failure closeNewCustomer is not emitted, and the cleared flag allows another
    // attempt.
    emit changed();
}

QVariantMap PosScreenState::receiptForView(const Json &receipt)
{
    const double bill = receipt.value("bill_amount", 0.0);
    const QString method = json::toText(receipt.value("payment_method", Json("")));
    // A credit sale pays nothing now, so a bill of 90 shows 0 paid; every other method counts as
    // paid in full.
    const double paid = method == QLatin1String("credit") ? 0.0 : bill;
    const double discount = receipt.value("global_discount", 0.0);
    QVariantList lines;
    for (const Json &line : receipt.value("lines", Json::array())) {
        const bool loose = line.value("unit_mode", Json("")) == "loose";
        lines.append(QVariantMap{
            {QStringLiteral("name"), json::toText(line.value("name", Json("")))},
            {QStringLiteral("quantityText"), money::pointedDoubleText(line.value("quantity", 0.0))
                                                 + (loose ? QStringLiteral(" L") : QStringLiteral(" U"))},
            {QStringLiteral("totalText"), money::twoDecimals(lineTotal(line))},
        });
    }
    // The json entry carries the whole receipt along with the display texts, in the form
    // printReceipt parses. The invoice and new_balance must be set before this call, as missing
    // ones show as empty and 0.
    return {
        {QStringLiteral("invoice"), json::toText(receipt.value("invoice", Json("")))},
        {QStringLiteral("customerName"), json::toText(receipt.value("customer_name", Json("")))},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("billText"), money::twoDecimals(bill)},
        {QStringLiteral("hasDiscount"), discount > 0},
        {QStringLiteral("discountText"), QStringLiteral("-") + money::twoDecimals(discount)},
        {QStringLiteral("paidLabel"), QStringLiteral("Paid (") + method + QStringLiteral("):")},
        {QStringLiteral("paidText"), money::twoDecimals(paid)},
        {QStringLiteral("previousText"), money::twoDecimals(receipt.value("previous_balance", 0.0))},
        {QStringLiteral("amountPaidText"), QStringLiteral("-") + money::twoDecimals(paid)},
        {QStringLiteral("totalDueText"), money::twoDecimals(receipt.value("new_balance", 0.0))},
        {QStringLiteral("json"), QString::fromUtf8(json::encode(receipt))},
    };
}

void PosScreenState::printReceipt(const QString &receiptJson)
{
    printReceiptTask(receiptJson);
}

QCoro::Task<void> PosScreenState::printReceiptTask(QString receiptJson)
{
    QPointer<PosScreenState> self(this);
    const std::optional<Json> values = json::parse(receiptJson.toUtf8());
    if (!values || !values->is_object())
        co_return;
    const RetailReceipt receipt = RetailReceipt::fromJson(*values);
    // The PDF is given the time of printing, not of the sale.
    const QByteArray pdf = buildRetailReceiptPdf(receipt, QDateTime::currentDateTime());

    PrintService *printing = ServiceRegistry::current() ? ServiceRegistry::current()->printService() : nullptr;
    // Starts as a failure, so a missing print service takes the same reporting path as a failed
    // job.
    PrintOutcome outcome{PrintOutcome::Failed, QStringLiteral("the print service is not available")};
    if (printing)
        outcome = co_await printing->layoutAndPrint(pdf, QStringLiteral("Receipt_") + receipt.invoice);
    // Any other outcome ends without a message.
    if (!self || outcome.status != PrintOutcome::Failed)
        co_return;
    emit snackBar(tr("Printing failed! Missing macOS Print Permissions. Read terminal instructions."),
                  QStringLiteral("error"), 4000);
    // The reason from the print service goes to the log; the snack bar shows a fixed text.
    qWarning().noquote() << "===== PRINTING ERROR =====";
    qWarning().noquote() << outcome.error;
    qWarning().noquote() << "Check that CUPS is running and that the printer accepts jobs: lpstat -p -d";
}
