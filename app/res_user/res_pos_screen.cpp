/*
 * Holds the menu, tables, tax and open carts of the ordering screen in one object, which its parts
 * and the dish grid read from. The constructor loads the locally stored carts first and then asks
 * the server, whose answer is checked before it replaces the menu and joins the carts. A tapped
 * dish reaches addExactItemToCart directly or by way of the variant dialog, once a slot is active.
 * An edit made here changes the carts, refreshes the views through cartsChanged and then stores
 * and sends through saveCartAndSync.
 */
#include "res_pos_screen.h"

#include "api_service.h"
#include "common/money.h"
#include "kitchen_ticket.h"

#include <QPointer>
#include <QQmlEngine>

#include <utility>

#include <algorithm>

namespace {

// Read once, when a screen is constructed: options set later affect only the next screen.
LiveCartSync::Options &syncOptions()
{
    static LiveCartSync::Options options;
    return options;
}

QString &requestedSlot()
{
    static QString slot;
    return slot;
}

std::function<QDateTime()> &receiptClock()
{
    static std::function<QDateTime()> now;
    return now;
}


// Data that cannot be used as the screen relies on it.
struct UnusableData {};

// A missing or null member counts as an empty list, while any other type that is not an array
// throws, which makes loadDataTask refuse the whole answer.
Json listMember(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw UnusableData{};
    return *it;
}

// Unlike listMember this never refuses the answer: anything but an object gives a null value.
Json objectMember(const Json &data, const char *key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_object() ? *it : Json();
}

} // namespace

ResProductListModel::ResProductListModel(ResPosScreenState *state)
    : m_state(state)
{
}

int ResProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ResProductListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    // Rows hold positions in the menu, not copies, so a replaced menu needs its rows worked out
    // again; loadDataTask calls menuChanged for that.
    const Json &product = m_state->m_products.at(m_rows[size_t(index.row())]);
    switch (role) {
    case ProductKeyRole:
        return ResPosScreenState::productKey(product);
    case NameRole:
        return json::memberText(product, "name");
    case SkuRole:
        return json::memberText(product, "sku");
    case NoteRole:
        return json::memberText(product, "notes");
    case PriceTextRole:
        return ResPosScreenState::cardPriceText(product);
    case VegMarkRole:
        return ResPosScreenState::vegMark(json::memberText(product, "sku"));
    case QuantityRole:
        // The count is looked up in the active cart at each read and not kept in the model, which
        // is why cartChanged only has to announce the role.
        return cartQuantityOf(m_state->currentCart(), product.value("id", Json()));
    default:
        return {};
    }
}

QHash<int, QByteArray> ResProductListModel::roleNames() const
{
    return {{ProductKeyRole, "productKey"}, {NameRole, "name"},         {SkuRole, "sku"},
            {NoteRole, "note"},             {PriceTextRole, "priceText"}, {VegMarkRole, "vegMark"},
            {QuantityRole, "quantity"}};
}

void ResProductListModel::setRows(std::vector<size_t> rows)
{
    // With the same dishes in the same order a reset is avoided, since it would make the view
    // rebuild its cards; only the counts are announced.
    if (rows == m_rows)
        return cartChanged();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ResProductListModel::cartChanged()
{
    // An empty model has no last row to name: the range would end at row -1.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {QuantityRole});
}

void ResPosScreenState::setSyncOptions(const LiveCartSync::Options &options)
{
    syncOptions() = options;
}

void ResPosScreenState::setClock(std::function<QDateTime()> now)
{
    receiptClock() = std::move(now);
}

void ResPosScreenState::requestSlot(const QString &slot)
{
    requestedSlot() = slot;
}

QDateTime ResPosScreenState::now()
{
    return receiptClock() ? receiptClock()() : QDateTime::currentDateTime();
}

// The sync keeps working on m_carts through the pointer given here, and the parts hold a reference
// to this object.
ResPosScreenState::ResPosScreenState(QObject *parent)
    : QObject(parent)
    , m_sync(std::make_unique<LiveCartSync>(&m_carts, syncOptions()))
    , m_productModel(std::make_unique<ResProductListModel>(this))
    , m_pills(*this)
    , m_search(*this)
    , m_cart(*this)
    , m_kitchen(*this)
    , m_checkout(*this)
{
    // The parts live as long as the screen, whatever QML does with them.
    for (QObject *part : std::initializer_list<QObject *>{&m_pills, &m_search, &m_cart, &m_kitchen, &m_printers,
                                                         &m_checkout})
        QQmlEngine::setObjectOwnership(part, QQmlEngine::CppOwnership);
    connect(m_sync.get(), &LiveCartSync::cartsChangedFromOutside, this, [this] {
        // An order open here that was placed on another terminal is gone:
        // the screen moves on as after its own checkout.
        if (MasterCarts::isOrderKey(activeSlot()) && !m_carts.contains(activeSlot())) {
            // Should this give an empty slot, ensureActiveSlot picks one when the next dish is
            // added.
            m_pills.setActive(m_carts.defaultSlot(m_tables, MasterCarts::Fallback::None));
            m_cart.forgetCustomer();
        }
        cartsChanged();
    });
    connect(m_sync.get(), &LiveCartSync::orderRenumbered, this, [this](const QString &from, const QString &to) {
        // The waiter goes on with the order they were taking, under its new number.
        if (activeSlot() == from)
            m_pills.setActive(to);
        // Needed even when another slot was renumbered, because the pills show its key too.
        cartsChanged();
        emit snackBar(tr("%1 was opened on another terminal too: this order is now %2").arg(from, to),
                      QStringLiteral("offline"), 6000);
    });
    connect(m_checkout.offlineSales(), &ResOfflineSales::snackBar, this, &ResPosScreenState::snackBar);
    // Four characters of the terminal's id: enough to keep two terminals
    // apart, short enough for the receipt's invoice line.
    OfflineIdClock::shared().setTerminal(m_sync->clock().terminalId().left(4));
    // Stored carts come in before the server is asked, so open orders are there even if the load
    // fails.
    m_sync->loadLocalCarts();
    // Opened from the tables board for one table: that one is active from the start.
    if (!requestedSlot().isEmpty())
        m_pills.setActive(std::exchange(requestedSlot(), QString()));
    cartsChanged();
    // The task returns here at its first wait, so a slow server does not hold up the steps below.
    loadDataTask();
    m_checkout.offlineSales()->syncOfflineData();
    m_sync->start();
}

ResPosScreenState::~ResPosScreenState()
{
    // Done in the body, while the carts and the parts still exist. Afterwards m_sync is null, a
    // case cartRevision() answers with 0.
    m_sync.reset(); // sends a push still in its delay
}

void ResPosScreenState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<void> ResPosScreenState::loadDataTask()
{
    // The screen can be closed during the wait. The pointer is then null, and the task must end
    // before it touches a member.
    QPointer<ResPosScreenState> self(this);
    ApiService api;
    const std::optional<Json> data = co_await api.fetchResPosData();
    if (!self)
        co_return;
    if (!data) {
        // No answer leaves the menu and tables as they were, and the carts loaded from the store
        // stay usable.
        m_online = false;
        m_sync->setOnline(false);
        emit onlineChanged();
        setLoading(false);
        emit snackBar(tr("Offline Mode Active."), QStringLiteral("offline"), 4000);
        co_return;
    }
    try {
        Json products = listMember(*data, "products");
        Json tables = listMember(*data, "tables");
        Json customers = listMember(*data, "customers");
        // The shared carts are read whole before anything is taken: a line
        // that is not an object makes the answer unusable, not half-merged.
        const auto live = data->find("live_carts");
        const bool shared = live != data->end() && live->is_object();
        // The trial merge goes into a temporary MasterCarts, so m_carts is untouched when it
        // fails.
        if (shared && !MasterCarts().merge(*live))
            throw UnusableData{};
        // The checks that throw UnusableData are all above this line. A new check belongs there
        // too, or a refused answer could leave a new menu beside old tables.
        m_products = std::move(products);
        m_tables = std::move(tables);
        m_cart.setCustomers(std::move(customers));
        m_taxRates = objectMember(*data, "tax");
        m_business = objectMember(*data, "business");
        if (shared) {
            m_sync->applyFirstLoad(*live); // slot by slot: a newer stored change stays
            // The merge may have kept stored changes that the server's carts lack, so the result
            // is stored and sent.
            saveCartAndSync();
        }
        // A slot requested at opening, or chosen while the answer was on its way, is kept.
        if (activeSlot().isEmpty())
            m_pills.setActive(m_carts.defaultSlot(m_tables, MasterCarts::Fallback::None));
        m_search.menuChanged();
        cartsChanged();
        m_online = true;
        m_sync->setOnline(true);
        emit onlineChanged();
        setLoading(false);
    } catch (const UnusableData &) {
        // The refused answer changes neither the menu nor the online state; only the loading
        // display ends.
        setLoading(false);
        emit snackBar(tr("Error parsing POS Data"), QStringLiteral("error"), 4000);
    }
}

CartMoney ResPosScreenState::money() const
{
    return CartMoney::of(currentCart(), m_cart.discountPercent(), m_taxRates);
}

qint64 ResPosScreenState::cartQuantity(const QString &productKey) const
{
    // The key is parsed back to the JSON id so that it compares with the ids in the cart lines by
    // value and type. A key that does not parse counts as 0.
    const std::optional<Json> id = json::parse(productKey.toUtf8());
    return id ? cartQuantityOf(currentCart(), *id) : 0;
}

void ResPosScreenState::saveCartAndSync()
{
    m_sync->saveCartAndSync();
}

// Encoding keeps the type of the id: the number 7 becomes 7, while the text "7" keeps its quotes,
// so the two remain different products when productOfKey parses the key.
QString ResPosScreenState::productKey(const Json &product)
{
    return QString::fromUtf8(json::encode(product.is_object() ? product.value("id", Json()) : Json()));
}

std::optional<Json> ResPosScreenState::productOfKey(const QString &key) const
{
    const std::optional<Json> id = json::parse(key.toUtf8());
    if (!id)
        return std::nullopt;
    for (const Json &product : m_products)
        if (product.is_object() && product.value("id", Json()) == *id)
            return product;
    return std::nullopt;
}

double ResPosScreenState::priceOf(const Json &product, const char *key)
{
    return decimalOf(product, key);
}

bool ResPosScreenState::isLoose(const Json &product)
{
    if (!product.is_object())
        return false;
    const Json value = product.value("allow_loose_sale", Json());
    // The flag is accepted as the integer 1, the text "1" or true. Other values, such as 2, "yes"
    // or 1.0, mean not loose.
    return (value.is_number_integer() && value.get<qint64>() == 1) || value == Json("1") || value == Json(true);
}

QVariantList ResPosScreenState::variantCards(const Json &product)
{
    QVariantList cards;
    auto card = [&cards](const char *label, double price) {
        cards.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("price"), price}});
    };
    // Loose sale wins over sizes: such a product gets exactly Half and Full, even at a price of 0.
    // Otherwise only sizes priced above 0 get a card, so small 0, medium 120 and large 180 give
    // Medium and Large.
    if (isLoose(product)) {
        card("Half", priceOf(product, "price_per_sub_unit"));
        card("Full", priceOf(product, "selling_price"));
        return cards;
    }
    for (const auto &[label, key] : {std::pair{"Small", "price_small"}, std::pair{"Medium", "price_medium"},
                                     std::pair{"Large", "price_large"}}) {
        const double price = priceOf(product, key);
        if (price > 0)
            card(label, price);
    }
    return cards;
}

QVariantMap ResPosScreenState::initialVariant(const Json &product)
{
    auto variant = [](const char *label, double price) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("price"), price}};
    };
    // Follows the same order as variantCards. Only the small size is preselected: a dish with just
    // medium and large prices opens on Base at its selling_price.
    if (isLoose(product))
        return variant("Half", priceOf(product, "price_per_sub_unit"));
    if (priceOf(product, "price_small") > 0)
        return variant("Small", priceOf(product, "price_small"));
    return variant("Base", priceOf(product, "selling_price"));
}

void ResPosScreenState::ensureActiveSlot()
{
    if (!activeSlot().isEmpty())
        return;
    // A line needs a slot to go into, so the walk-in fallback is used here, where the load accepts
    // having none.
    const QString slot = m_carts.defaultSlot(m_tables, MasterCarts::Fallback::WalkIn);
    m_carts.entry(slot);
    m_pills.setActive(slot);
}

void ResPosScreenState::handleProductTap(const QString &key)
{
    const std::optional<Json> product = productOfKey(key);
    if (!product)
        return;
    ensureActiveSlot();
    const bool sized = priceOf(*product, "price_small") > 0 || priceOf(*product, "price_medium") > 0
        || priceOf(*product, "price_large") > 0;
    if (sized || isLoose(*product)) {
        // No line is added yet, but ensureActiveSlot may have opened a slot that the views must
        // show. Saving waits until addVariantToCart adds the dish.
        cartsChanged();
        emit showVariantModal(key, json::memberText(*product, "name"), variantCards(*product), initialVariant(*product));
        return;
    }
    const QString unit = json::memberText(*product, "unit_type");
    addExactItemToCart(product->value("id", Json()), json::memberText(*product, "name"), json::memberText(*product, "sku"), 1,
                       unit.isEmpty() ? QStringLiteral("unit") : unit, priceOf(*product, "selling_price"),
                       QStringLiteral("base"), QString());
}

void ResPosScreenState::addVariantToCart(const QString &key, const QString &variant, double price, int qty,
                                         const QString &notes)
{
    const std::optional<Json> product = productOfKey(key);
    // The price comes from the caller, and JSON has no number for NaN or infinity, so such a value
    // must not reach a cart line.
    if (!product || qty < 1 || !std::isfinite(price))
        return;
    ensureActiveSlot();
    const QString name = json::memberText(*product, "name");
    const QString unit = json::memberText(*product, "unit_type");
    addExactItemToCart(product->value("id", Json()),
                       variant == QLatin1String("Base") ? name : name + QStringLiteral(" (") + variant + QStringLiteral(")"),
                       json::memberText(*product, "sku"), qty, unit.isEmpty() ? QStringLiteral("unit") : unit, price, variant,
                       notes);
}

void ResPosScreenState::addExactItemToCart(const Json &id, const QString &name, const QString &sku, qint64 qty,
                                           const QString &unit, double price, const QString &variant,
                                           const QString &notes)
{
    // A slot must be active by now; both callers in this class run ensureActiveSlot first.
    Json &lines = m_carts.entry(activeSlot());
    const std::string variantText = variant.toStdString();
    const std::string notesText = notes.toStdString();
    bool merged = false;
    for (Json &line : lines) {
        // Lines merge only when id, variant and notes are all equal, so the same dish with another
        // note gets its own line for the kitchen. Price and unit are not compared, and the line
        // found keeps its own: adding 1 to a line of 2 changes just the quantity to 3.
        if (line.is_object() && line.value("id", Json()) == id && line.value("variant", Json()) == variantText
            && line.value("notes", Json()) == notesText) {
            line["qty"] = lineQtyOf(line) + qty;
            merged = true;
            break;
        }
    }
    if (!merged)
        lines.push_back(MasterCarts::makeLine(id, name, sku, price, qty, unit, variant, notes));
    cartsChanged();
    saveCartAndSync();
}

void ResPosScreenState::decrementProduct(const QString &key)
{
    const QString slot = activeSlot();
    if (slot.isEmpty() || !m_carts.contains(slot))
        return;
    const std::optional<Json> id = json::parse(key.toUtf8());
    if (!id)
        return;
    Json &lines = m_carts.entry(slot);
    // Runs from the end, so the line added last gives way first: with Small x2 followed by Large
    // x1 of one dish, the Large line goes. The index is signed so that an empty cart, starting at
    // -1, skips the loop. Cancelled lines are passed over.
    for (auto i = qsizetype(lines.size()) - 1; i >= 0; --i) {
        Json &line = lines[size_t(i)];
        if (!line.is_object() || line.value("id", Json()) != *id || kitchen_ticket::isCancelledLine(line))
            continue;
        const qint64 qty = lineQtyOf(line);
        if (qty > 1)
            line["qty"] = qty - 1;
        else
            MasterCarts::removeLine(lines, size_t(i));
        cartsChanged();
        saveCartAndSync();
        return;
    }
}

// Only refreshes what is shown. Edits made here call saveCartAndSync as well; changes reported by
// the sync stop at this step.
void ResPosScreenState::cartsChanged()
{
    m_productModel->cartChanged();
    m_pills.cartsChanged();
    m_cart.refresh();
}

QString ResPosScreenState::vegMark(const QString &sku)
{
    const QString text = sku.toLower();
    // Tested first because "nonveg" also contains "veg": "NONVEG-12" gives nonveg, "Veg-3" gives
    // veg, and a text with neither gives an empty mark.
    if (text.contains(QLatin1String("nonveg")) || text.contains(QLatin1String("non-veg")))
        return QStringLiteral("nonveg");
    if (text.contains(QLatin1String("veg")))
        return QStringLiteral("veg");
    return {};
}

QString ResPosScreenState::cardPriceText(const Json &product)
{
    const double small = priceOf(product, "price_small");
    return money::noDecimals(small > 0 ? small : priceOf(product, "selling_price"));
}

QString ResPosScreenState::wholeRupees(double value)
{
    return money::noDecimals(value);
}

