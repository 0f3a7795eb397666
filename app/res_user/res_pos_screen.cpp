/*
 * Runs a restaurant ordering screen: the product grid, one cart per table or order slot, kitchen
 * tickets, checkout, receipts, customers and printers. A change to a cart line goes into m_carts
 * first, then cartsChanged() refreshes the grid and the view, then saveCartAndSync() hands the
 * carts to LiveCartSync. Network and printer work runs in coroutines that hold a QPointer to the
 * screen and touch no member after a co_await once it is gone. Tickets and receipts are snapshots
 * taken when they are prepared, so later edits on the screen do not change what gets printed.
 */
#include "res_pos_screen.h"

#include "api_service.h"
#include "common/money.h"
#include "kitchen_ticket.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "printers.h"
#include "receipt_printing.h"
#include "res_receipt.h"

#include <QPointer>

#include <algorithm>

namespace {

// Handed to LiveCartSync in the screen's constructor, so options meant for a screen have to be set
// before it is built. The function-local static is created on first use, which avoids any
// dependence on static initialisation order.
LiveCartSync::Options &syncOptions()
{
    static LiveCartSync::Options options;
    return options;
}

// An empty function stands for the system clock; now() makes that choice at each call.
std::function<QDateTime()> &receiptClock()
{
    static std::function<QDateTime()> now;
    return now;
}

// Gives the receipt dialog and the printed document their time, so a clock set through setClock()
// governs both.
QDateTime now()
{
    return receiptClock() ? receiptClock()() : QDateTime::currentDateTime();
}

// Data that cannot be used as the screen relies on it.
struct UnusableData {};

// Strict about type: an absent or null member counts as an empty list, but any other value that is
// not an array throws UnusableData, which makes loadDataTask() refuse the whole answer.
Json listMember(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw UnusableData{};
    return *it;
}

// Lenient, unlike listMember(): a member that is absent or not an object becomes null and the rest
// of the answer is still used.
Json objectMember(const Json &data, const char *key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_object() ? *it : Json();
}

} // namespace

// The state owns this model through m_productModel, so the plain pointer back to it stays valid
// for the model's life.
ResProductListModel::ResProductListModel(ResPosScreenState *state)
    : m_state(state)
{
}

// The list is flat: a valid parent asks for the children of a row, and rows have none.
int ResProductListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ResProductListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    // Rows are positions in m_products, not copies. filterProducts() has to run again after that
    // list is replaced, because a stale position past its end would make at() throw.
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
        // Read from the active cart at each request and never cached, which is why a cart edit
        // needs no new rows, only a dataChanged for this role.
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
    // The same rows in the same order skip the model reset, which would make attached views
    // rebuild their items; only the quantities are announced as changed.
    if (rows == m_rows)
        return cartChanged();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Announces the quantity role for the whole range at once. Without rows there is no valid last
// index, so nothing is emitted.
void ResProductListModel::cartChanged()
{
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

// Signals are connected before the carts are loaded and the tasks start, so nothing those steps
// emit is missed. Local carts are read before the server data is requested, giving the shared
// carts something to merge into. The QCoro tasks begin to run at the call and carry on although
// the returned Task is dropped.
ResPosScreenState::ResPosScreenState(QObject *parent)
    : QObject(parent)
    , m_sync(std::make_unique<LiveCartSync>(&m_carts, syncOptions()))
    , m_productModel(std::make_unique<ResProductListModel>(this))
{
    connect(m_sync.get(), &LiveCartSync::cartsChangedFromOutside, this, [this] {
        // An order open here that was placed on another terminal is gone:
        // the screen moves on as after its own checkout.
        if (MasterCarts::isOrderKey(m_activeSlot) && !m_carts.contains(m_activeSlot)) {
            // If this yields an empty slot, ensureActiveSlot() picks one at the next product tap.
            // The chosen customer belonged to the vanished order and must not carry over to
            // another one.
            m_activeSlot = m_carts.defaultSlot(m_tables, MasterCarts::Fallback::None);
            m_chosenCustomer.reset();
        }
        cartsChanged();
    });
    m_kotOverlayTimer.setSingleShot(true);
    m_kotOverlayTimer.setInterval(1500);
    connect(&m_kotOverlayTimer, &QTimer::timeout, this, [this] { setShowKotOverlay(false); });
    // Without a registry or a preference store the printer list starts empty, and printKot() then
    // ends with its message about missing printers.
    if (ServiceRegistry::current() && ServiceRegistry::current()->preferences())
        m_printerList = printers::readPrinterList(ServiceRegistry::current()->preferences()).printers;
    m_offlineSales = std::make_unique<ResOfflineSales>();
    connect(m_offlineSales.get(), &ResOfflineSales::snackBar, this, &ResPosScreenState::snackBar);
    m_sync->loadLocalCarts();
    loadDataTask();
    m_offlineSales->syncOfflineData();
    m_sync->start();
}

// m_sync works on m_carts through a pointer, so it is torn down here, while the carts still exist,
// and does not depend on the order in which members are declared.
ResPosScreenState::~ResPosScreenState()
{
    m_sync.reset(); // sends a push still in its delay
}

// Has three outcomes, each of which ends the loading state. No answer switches the screen to
// offline mode; an unusable answer leaves products, tables, customers and carts as they were and
// shows an error; a usable one replaces the lists, merges the shared carts and goes online.
QCoro::Task<void> ResPosScreenState::loadDataTask()
{
    QPointer<ResPosScreenState> self(this);
    ApiService api;
    const std::optional<Json> data = co_await api.fetchResPosData();
    if (!self)
        co_return;
    if (!data) {
        m_loading = false;
        // While this is false, checkoutTask() has submit() queue each sale without trying to send
        // it.
        m_online = false;
        m_sync->setOnline(false);
        emit changed();
        emit snackBar(QStringLiteral("Offline Mode Active."), QStringLiteral("offline"), 4000);
        co_return;
    }
    try {
        // Read into locals first: a member of the wrong type throws here, before any field of the
        // screen has been changed.
        Json products = listMember(*data, "products");
        Json tables = listMember(*data, "tables");
        Json customers = listMember(*data, "customers");
        // The shared carts are read whole before anything is taken: a line
        // that is not an object makes the answer unusable, not half-merged.
        const auto live = data->find("live_carts");
        std::optional<MasterCarts> merged;
        if (live != data->end() && live->is_object()) {
            merged = m_carts;
            if (!merged->mergeShared(*live, MasterCarts::EmptyOrders::Create))
                throw UnusableData{};
        }
        m_products = std::move(products);
        m_tables = std::move(tables);
        m_customers = std::move(customers);
        m_taxRates = objectMember(*data, "tax");
        m_business = objectMember(*data, "business");
        // An answer without a live_carts object leaves the local carts alone, and then there is
        // nothing new to save.
        if (merged) {
            m_carts = std::move(*merged);
            saveCartAndSync();
        }
        // A slot already chosen while the data was on its way is kept; only an empty one is
        // replaced.
        if (m_activeSlot.isEmpty())
            m_activeSlot = m_carts.defaultSlot(m_tables, MasterCarts::Fallback::None);
        filterProducts();
        m_loading = false;
        m_online = true;
        m_sync->setOnline(true);
        emit changed();
    } catch (const UnusableData &) {
        m_loading = false;
        emit changed();
        emit snackBar(QStringLiteral("Error parsing POS Data"), QStringLiteral("error"), 4000);
    }
}

qint64 ResPosScreenState::totalItems() const
{
    return money().totalItems;
}

// Worked out anew from the active cart, the discount and the tax rates at every call, so there is
// no stored total to keep in step with cart edits.
CartMoney ResPosScreenState::money() const
{
    return CartMoney::of(currentCart(), m_discountPercent, m_taxRates);
}

// The key is the JSON text made by productKey(). Text that does not parse counts as a product with
// no quantity.
qint64 ResPosScreenState::cartQuantity(const QString &productKey) const
{
    const std::optional<Json> id = json::parse(productKey.toUtf8());
    return id ? cartQuantityOf(currentCart(), *id) : 0;
}

// A table without a name still gets a pill, labelled Table. Entries that are not objects are
// skipped, so a pill's position equals its position in m_tables only while every entry is an
// object.
QStringList ResPosScreenState::tablePills() const
{
    QStringList pills;
    for (const Json &table : m_tables) {
        if (!table.is_object())
            continue;
        const QString name = json::memberText(table, "name");
        pills.append(name.isEmpty() ? QStringLiteral("Table") : name);
    }
    return pills;
}

// Lists the open delivery and pickup slots. A table whose own name starts with one of these words
// is left out, since tablePills() shows it already.
QStringList ResPosScreenState::orderPills() const
{
    QStringList tableNames;
    for (const Json &table : m_tables)
        if (table.is_object())
            tableNames.append(json::memberText(table, "name"));
    QStringList pills;
    for (const QString &key : m_carts.keys()) {
        if ((key.startsWith(QLatin1String("Delivery")) || key.startsWith(QLatin1String("Pickup")))
            && !tableNames.contains(key))
            pills.append(key);
    }
    std::sort(pills.begin(), pills.end()); // plain text order: 10 before 2
    return pills;
}

// Booked means that the cart holds at least one line, so an order slot that createOrderSlot() has
// just made is not booked yet.
bool ResPosScreenState::slotBooked(const QString &key) const
{
    return !m_carts.cart(key).empty();
}

// The chosen customer is held by the screen and not by the slot, so it is dropped here; otherwise
// the next slot's order would be placed for the previous slot's customer. The carts themselves do
// not change, so nothing is saved.
void ResPosScreenState::selectSlot(const QString &key)
{
    m_activeSlot = key;
    m_chosenCustomer.reset();
    cartsChanged();
}

// Any kind other than Delivery makes a pickup order. The new key is stored with an empty cart and
// synced at once, before the first dish is added.
void ResPosScreenState::createOrderSlot(const QString &kind)
{
    const char *prefix = kind == QLatin1String("Delivery") ? MasterCarts::kDeliveryPrefix : MasterCarts::kPickupPrefix;
    const QString key = m_carts.nextOrderKey(prefix);
    m_carts.setCart(key, Json::array());
    m_activeSlot = key;
    m_chosenCustomer.reset();
    cartsChanged();
    saveCartAndSync();
}

void ResPosScreenState::saveCartAndSync()
{
    m_sync->saveCartAndSync();
}

// The key is the id as JSON text, which keeps types apart: the number 7 gives 7, while the text 7
// keeps its quotes. A product without an id gives null.
QString ResPosScreenState::productKey(const Json &product)
{
    return QString::fromUtf8(json::encode(product.is_object() ? product.value("id", Json()) : Json()));
}

// Compares parsed JSON values, not key texts, and returns a copy, so the result stays usable if
// m_products is replaced. Nothing is returned for a key that does not parse or match.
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

// The flag counts as set for the integer 1, the text "1" and the boolean true. Anything else, such
// as 1.0 or an absent member, means not loose.
bool ResPosScreenState::isLoose(const Json &product)
{
    if (!product.is_object())
        return false;
    const Json value = product.value("allow_loose_sale", Json());
    return (value.is_number_integer() && value.get<qint64>() == 1) || value == Json("1") || value == Json(true);
}

// A loose product gets Half and Full whatever their prices are, and its size prices are ignored.
// Other products get one card for each size priced above zero: with small 0, medium 120 and large
// 180 the cards are Medium and Large.
QVariantList ResPosScreenState::variantCards(const Json &product)
{
    QVariantList cards;
    auto card = [&cards](const char *label, double price) {
        cards.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("price"), price}});
    };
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

// Checks looseness before sizes, in the same order as variantCards(), so both treat a loose
// product that also has size prices as loose. Without a small price the choice starts as Base at
// the selling price.
QVariantMap ResPosScreenState::initialVariant(const Json &product)
{
    auto variant = [](const char *label, double price) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("price"), price}};
    };
    if (isLoose(product))
        return variant("Half", priceOf(product, "price_per_sub_unit"));
    if (priceOf(product, "price_small") > 0)
        return variant("Small", priceOf(product, "price_small"));
    return variant("Base", priceOf(product, "selling_price"));
}

// Has to run before anything is added, because addExactItemToCart() writes to m_activeSlot without
// checking that it is set.
void ResPosScreenState::ensureActiveSlot()
{
    if (!m_activeSlot.isEmpty())
        return;
    m_activeSlot = m_carts.defaultSlot(m_tables, MasterCarts::Fallback::WalkIn);
    m_carts.entry(m_activeSlot);
}

// A product with a size price or the loose flag only opens the variant modal; its line is added
// later by addVariantToCart(). Any other product goes into the cart directly, one unit at its
// selling price.
void ResPosScreenState::handleProductTap(const QString &key)
{
    const std::optional<Json> product = productOfKey(key);
    if (!product)
        return;
    ensureActiveSlot();
    const bool sized = priceOf(*product, "price_small") > 0 || priceOf(*product, "price_medium") > 0
        || priceOf(*product, "price_large") > 0;
    if (sized || isLoose(*product)) {
        // No line has been added yet, but ensureActiveSlot() may just have chosen a slot, and the
        // view has to learn of it even if the modal is dismissed.
        cartsChanged();
        emit showVariantModal(key, json::memberText(*product, "name"), variantCards(*product), initialVariant(*product));
        return;
    }
    const QString unit = json::memberText(*product, "unit_type");
    // Lines merge only on an exactly equal variant text, so another spelling of this base would
    // put new taps on a separate line from those already in the carts.
    addExactItemToCart(product->value("id", Json()), json::memberText(*product, "name"), json::memberText(*product, "sku"), 1,
                       unit.isEmpty() ? QStringLiteral("unit") : unit, priceOf(*product, "selling_price"),
                       QStringLiteral("base"), QString());
}

// Quantity and price come from the view and are checked here: a quantity below 1 or a price that
// is infinite or not a number is ignored, as JSON has no way to write such a price.
void ResPosScreenState::addVariantToCart(const QString &key, const QString &variant, double price, int qty,
                                         const QString &notes)
{
    const std::optional<Json> product = productOfKey(key);
    if (!product || qty < 1 || !std::isfinite(price))
        return;
    ensureActiveSlot();
    const QString name = json::memberText(*product, "name");
    const QString unit = json::memberText(*product, "unit_type");
    // The variant becomes part of the line's name, so Dosa with Half is stored as "Dosa (Half)",
    // while Base leaves the name as it is.
    addExactItemToCart(product->value("id", Json()),
                       variant == QLatin1String("Base") ? name : name + QStringLiteral(" (") + variant + QStringLiteral(")"),
                       json::memberText(*product, "sku"), qty, unit.isEmpty() ? QStringLiteral("unit") : unit, price, variant,
                       notes);
}

// Adds to an existing line when id, variant and notes are all equal, and otherwise appends a new
// one. The same dish with a different note therefore stays on its own line, and a merged line
// keeps the name and price it was first stored with.
void ResPosScreenState::addExactItemToCart(const Json &id, const QString &name, const QString &sku, qint64 qty,
                                           const QString &unit, double price, const QString &variant,
                                           const QString &notes)
{
    Json &lines = m_carts.entry(m_activeSlot);
    const std::string variantText = variant.toStdString();
    const std::string notesText = notes.toStdString();
    bool merged = false;
    for (Json &line : lines) {
        if (line.is_object() && line.value("id", Json()) == id && line.value("variant", Json()) == variantText
            && line.value("notes", Json()) == notesText) {
            // A line holding 2 that receives 3 more ends at 5. Only the first matching line is
            // raised.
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

// Takes one unit off the product, whichever variant it is, since the grid knows only the product
// id. An unset or unknown slot is left alone, so that entry() is not called for it.
void ResPosScreenState::decrementProduct(const QString &key)
{
    if (m_activeSlot.isEmpty() || !m_carts.contains(m_activeSlot))
        return;
    const std::optional<Json> id = json::parse(key.toUtf8());
    if (!id)
        return;
    Json &lines = m_carts.entry(m_activeSlot);
    // Searches from the end, so the line nearest the end gives way first. With Half at 2 followed
    // by Full at 1, the first call removes the Full line and the second lowers Half to 1. The
    // return after the change also keeps the loop away from a reference that erase() has
    // invalidated.
    for (auto i = qsizetype(lines.size()) - 1; i >= 0; --i) {
        Json &line = lines[size_t(i)];
        if (!line.is_object() || line.value("id", Json()) != *id)
            continue;
        const qint64 qty = lineQtyOf(line);
        if (qty > 1)
            line["qty"] = qty - 1;
        else
            lines.erase(lines.begin() + i);
        cartsChanged();
        saveCartAndSync();
        return;
    }
}

// Refreshes the grid quantities and the view but does not save. Code that changed cart contents
// calls saveCartAndSync() afterwards; code that only moved to another slot does not need to.
void ResPosScreenState::cartsChanged()
{
    m_productModel->cartChanged();
    emit changed();
}

// Closing the search also clears its text, so a hidden query cannot go on narrowing the grid.
void ResPosScreenState::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    if (!searching)
        m_searchQuery.clear();
    filterProducts();
    emit changed();
}

void ResPosScreenState::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    filterProducts();
    emit changed();
}

// One tap does two things: it selects All and flips the expanded state of the category list.
// selectCategory() leaves that state alone.
void ResPosScreenState::tapAllCategories()
{
    m_selectedCategory = QStringLiteral("All");
    m_categoriesExpanded = !m_categoriesExpanded;
    filterProducts();
    emit changed();
}

void ResPosScreenState::selectCategory(const QString &category)
{
    m_selectedCategory = category;
    filterProducts();
    emit changed();
}

void ResPosScreenState::setShowKotOverlay(bool shown)
{
    if (shown == m_showKotOverlay)
        return;
    m_showKotOverlay = shown;
    emit changed();
}

// The sku text serves as the category. Each distinct text appears once, in the order of its first
// product, and comparison is exact, so two spellings in different case are two categories.
QStringList ResPosScreenState::categories() const
{
    QStringList found;
    for (const Json &product : m_products) {
        const QString sku = json::memberText(product, "sku");
        if (!sku.isEmpty() && !found.contains(sku))
            found.append(sku);
    }
    return found;
}

// Rebuilds the visible rows from the full list and has to run after any change to the products,
// the query or the category.
void ResPosScreenState::filterProducts()
{
    const QString query = m_searchQuery.toLower();
    std::vector<size_t> rows;
    for (size_t i = 0; i < m_products.size(); ++i) {
        const Json &product = m_products[i];
        // A dish the grid can show and the cart can take: an integer id and a name.
        if (!product.is_object() || !product.value("id", Json()).is_number_integer()
            || !product.value("name", Json()).is_string())
            continue;
        const QString sku = json::memberText(product, "sku");
        // The query matches name or sku without regard to case, and the category test comes on top
        // of it: a product has to pass both.
        if (!query.isEmpty() && !json::memberText(product, "name").toLower().contains(query)
            && !sku.toLower().contains(query))
            continue;
        if (m_selectedCategory != QLatin1String("All") && sku != m_selectedCategory)
            continue;
        rows.push_back(i);
    }
    m_productModel->setRows(std::move(rows));
}

QString ResPosScreenState::vegMark(const QString &sku)
{
    const QString text = sku.toLower();
    // The two nonveg spellings are tested first because each also contains veg; in the other order
    // a sku such as NonVeg would be marked as veg.
    if (text.contains(QLatin1String("nonveg")) || text.contains(QLatin1String("non-veg")))
        return QStringLiteral("nonveg");
    if (text.contains(QLatin1String("veg")))
        return QStringLiteral("veg");
    return {};
}

// A product with a small size shows that price on its card; all others, loose ones included, show
// the selling price.
QString ResPosScreenState::cardPriceText(const Json &product)
{
    const double small = priceOf(product, "price_small");
    return money::noDecimals(small > 0 ? small : priceOf(product, "selling_price"));
}

QString ResPosScreenState::wholeRupees(double value)
{
    return money::noDecimals(value);
}

QStringList ResPosScreenState::swapCandidates() const
{
    return m_carts.swapCandidates(m_tables, m_activeSlot);
}

// The screen follows the cart to the target slot and, unlike selectSlot(), keeps the chosen
// customer. An empty target or the slot already open changes nothing.
void ResPosScreenState::swapTo(const QString &target)
{
    if (target.isEmpty() || target == m_activeSlot)
        return;
    m_carts.swapInto(m_activeSlot, target);
    m_activeSlot = target;
    cartsChanged();
    saveCartAndSync();
    emit snackBar(QStringLiteral("Swapped to ") + target, QStringLiteral("success"), 2000);
}

// Only prepares the ticket: it checks the cart, freezes text, lines and printers in
// m_pendingTicket and offers the printers. Nothing is printed or marked as sent until sendKotTo()
// is called; another call before that replaces the waiting ticket.
void ResPosScreenState::printKot()
{
    if (m_kotSending)
        return; // the ticket on its way holds these dishes already
    const Json cart = currentCart();
    if (cart.empty()) {
        emit showErrorModal(QStringLiteral("Cart is empty! Nothing to print."));
        return;
    }
    if (!kitchen_ticket::hasUnsentItems(cart)) {
        emit showErrorModal(QStringLiteral("No new items to send to Kitchen."));
        return;
    }
    const Json customer = m_chosenCustomer ? *m_chosenCustomer : Json();
    PendingTicket ticket;
    ticket.slot = m_activeSlot;
    // The title is padded with spaces on its left up to 29 characters; a longer one passes through
    // unchanged.
    ticket.text = kitchen_ticket::generateReceiptText(QString::fromLatin1(kitchen_ticket::kTitle).rightJustified(29),
                                                      m_activeSlot, cart, customer);
    ticket.lines = kitchen_ticket::linesToSend(cart);
    ticket.items = kitchen_ticket::sentItems(cart);
    // The ticket keeps its own copy of the printer list, so the index the user picks still names
    // the printer that was offered if the list is edited in the meantime.
    ticket.printers = m_printerList;
    if (ticket.printers.empty()) {
        emit showErrorModal(QStringLiteral("No printers found! Please add a printer in settings."));
        return;
    }
    QVariantList offered;
    for (const Json &printer : ticket.printers)
        offered.append(QVariantMap{{QStringLiteral("name"), printers::nameOf(printer)},
                                   {QStringLiteral("address"), printers::ipOf(printer) + QLatin1Char(':')
                                                                   + printers::portOf(printer)}});
    m_pendingTicket = std::move(ticket);
    emit showKotPrinterChoice(offered);
}

// The index refers to the printers stored with the ticket, not to m_printerList. sendKotTask()
// consumes the ticket at its start, so a repeated choice finds none and does nothing.
void ResPosScreenState::sendKotTo(int printerIndex)
{
    if (m_kotSending || !m_pendingTicket || printerIndex < 0
        || size_t(printerIndex) >= m_pendingTicket->printers.size())
        return;
    sendKotTask(m_pendingTicket->printers.at(size_t(printerIndex)));
}

// The printer is taken by value because the caller passes an element of m_pendingTicket, which is
// reset below; a reference would then dangle.
QCoro::Task<void> ResPosScreenState::sendKotTask(Json printer)
{
    QPointer<ResPosScreenState> self(this);
    const PendingTicket ticket = *m_pendingTicket;
    m_pendingTicket.reset();
    const QString name = printers::nameOf(printer);
    const QString ip = printers::ipOf(printer);
    // A blank address ends the attempt before the sending state is set. The pending ticket is used
    // up by then, so a new try starts again with printKot().
    if (ip.trimmed().isEmpty()) {
        emit showErrorModal(QStringLiteral("Network Error: Could not reach ") + ip);
        co_return;
    }
    m_kotSending = true;
    emit changed();
    const bool printed = co_await printers::printToIpNatively(ip, printers::portOf(printer), ticket.text);
    if (!self)
        co_return;
    m_kotSending = false;
    // On failure no line is marked, so the dishes still count as unsent and the next printKot()
    // includes them again.
    if (!printed) {
        emit changed();
        emit showErrorModal(name + QStringLiteral(" is offline or out of paper."));
        co_return;
    }
    // Only what was on the ticket is marked, in the slot it was printed for.
    if (m_carts.contains(ticket.slot))
        m_carts.setCart(ticket.slot, kitchen_ticket::markSent(m_carts.cart(ticket.slot), ticket.lines));
    cartsChanged();
    saveCartAndSync();
    triggerKotAnimation();
    emit showKotSuccess(json::toVariant(ticket.items).toList(), name);
}

void ResPosScreenState::triggerKotAnimation()
{
    setShowKotOverlay(true);
    // Starting a running timer restarts it, so after several tickets in a row the overlay closes
    // 1.5 seconds after the last one.
    m_kotOverlayTimer.start();
}

namespace {

// What a shown line stands for: enough to find it again after a reorder.
QString lineKeyOf(const Json &line)
{
    // The quantity is left out, so the key survives a change of amount. A half dosa gives [7,"Dosa
    // (Half)","Half",""]. Lines equal in all four values share a key, and then the index tells
    // them apart.
    return QString::fromUtf8(json::encode(Json::array({line.value("id", Json()), line.value("name", Json()),
                                                       line.value("variant", Json()), line.value("notes", Json())})));
}

} // namespace

// Lines that are not objects are skipped, so a shown index can be lower than the line's position
// in the cart. changeLine() makes up for that by checking lineKey.
QVariantList ResPosScreenState::cartLines() const
{
    QVariantList lines;
    for (const Json &line : currentCart()) {
        if (!line.is_object())
            continue;
        // changeLine() counts from the same function, so plus and minus step from the number shown
        // here.
        const qint64 quantity = kitchen_ticket::ticketQtyOf(line);
        lines.append(QVariantMap{
            {QStringLiteral("name"), json::memberText(line, "name")},
            {QStringLiteral("vegMark"), vegMark(json::memberText(line, "sku"))},
            {QStringLiteral("notes"), json::memberText(line, "notes")},
            {QStringLiteral("quantityText"), QString::number(quantity)},
            {QStringLiteral("amountText"), money::noDecimals(linePriceOf(line) * double(quantity))},
            {QStringLiteral("lineKey"), lineKeyOf(line)},
        });
    }
    return lines;
}

QVariantMap ResPosScreenState::totals() const
{
    const CartMoney m = money();
    // A tax that is not above zero becomes an empty text instead of a formatted zero.
    auto taxText = [](double amount) { return amount > 0 ? money::twoDecimals(amount) : QString(); };
    return {
        {QStringLiteral("subTotal"), money::noDecimals(m.subTotal)},
        {QStringLiteral("cgst"), taxText(m.cgstAmount)},
        {QStringLiteral("sgst"), taxText(m.sgstAmount)},
        {QStringLiteral("igst"), taxText(m.igstAmount)},
        {QStringLiteral("total"), money::noDecimals(m.total)},
    };
}

void ResPosScreenState::setDiscountText(const QString &text)
{
    m_discountPercent = money::parseFiniteOr0(text);
    emit changed();
}

void ResPosScreenState::setPaymentMethod(const QString &method)
{
    if (method == m_chosenPaymentMethod)
        return;
    m_chosenPaymentMethod = method;
    emit changed();
}

QString ResPosScreenState::customerName() const
{
    return m_chosenCustomer ? json::memberText(*m_chosenCustomer, "name") : QString();
}

// Applies one button press to one line. The view's index is only a first guess, since carts can
// change from other terminals between drawing and pressing; the line key decides which line is
// meant.
void ResPosScreenState::changeLine(int index, const QString &lineKey, const QString &action)
{
    if (m_activeSlot.isEmpty() || !m_carts.contains(m_activeSlot) || index < 0)
        return;
    Json &lines = m_carts.entry(m_activeSlot);
    auto matches = [&](size_t i) { return lines[i].is_object() && lineKeyOf(lines[i]) == lineKey; };
    size_t at = size_t(index);
    // If the line at this index has another key, the first line with the right key is taken. A
    // line shown at 2 that has moved to 0 is still found, and one that is gone leaves the cart
    // untouched.
    if (at >= lines.size() || !matches(at)) {
        at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (matches(i)) {
                at = i;
                break;
            }
        if (at == lines.size())
            return; // gone meanwhile
    }
    Json &line = lines[at];
    if (action == QLatin1String("plus")) {
        line["qty"] = kitchen_ticket::ticketQtyOf(line) + 1;
    } else if (action == QLatin1String("minus")) {
        const qint64 quantity = kitchen_ticket::ticketQtyOf(line);
        // Taking one from a quantity of 1 or less removes the line, so minus never stores a zero.
        if (quantity < 2)
            lines.erase(lines.begin() + qsizetype(at));
        else
            line["qty"] = quantity - 1;
    } else if (action == QLatin1String("delete")) {
        lines.erase(lines.begin() + qsizetype(at));
    } else {
        // An unknown action leaves before the refresh and the save, as nothing has changed.
        return;
    }
    cartsChanged();
    saveCartAndSync();
}

// Checks the order, copies all that the sale depends on into a ResCheckoutInput and starts
// checkoutTask(). Later edits to the cart, the discount or the customer therefore do not reach a
// sale already on its way.
void ResPosScreenState::checkout(const QString &paidText)
{
    if (m_loading)
        return; // an order is being placed
    if (currentCart().empty()) {
        emit showErrorModal(QStringLiteral("Cart is empty! Cannot checkout."));
        return;
    }
    const QString slot = m_activeSlot.toLower();
    // Delivery and pickup orders need a customer. Without one the customer sheet opens instead and
    // nothing is placed; checkout has to be pressed again after the choice.
    if ((slot.startsWith(QLatin1String("delivery")) || slot.startsWith(QLatin1String("pickup"))) && !m_chosenCustomer) {
        emit closeCartModal();
        emit showCustomerModal();
        return;
    }
    ResCheckoutInput input;
    input.cart = currentCart();
    input.discountPercent = m_discountPercent;
    input.taxRates = m_taxRates;
    input.customer = m_chosenCustomer ? *m_chosenCustomer : Json();
    input.paymentMethod = m_chosenPaymentMethod;
    input.paidText = paidText;
    input.slotKey = m_activeSlot;
    // Set before the task starts, so a second press is turned away while the sale is being sent;
    // checkoutTask() clears it when the sale is placed.
    m_loading = true;
    emit changed();
    checkoutTask(std::move(input));
}

QCoro::Task<void> ResPosScreenState::checkoutTask(ResCheckoutInput input)
{
    QPointer<ResPosScreenState> self(this);
    // Built once, before any attempt to send, so the record and its offline id are the same
    // whether the sale reaches the server or ends up in the queue.
    const ResSale sale = rescheckout::buildSale(input, OfflineIdClock::shared());
    ResOfflineSales *queue = m_offlineSales.get();
    const ResOfflineSales::Submitted submitted = co_await queue->submit(sale.record, m_online);
    if (!self)
        co_return; // the sale is sent or queued; the screen is gone
    const PlacedOrder placed = rescheckout::placedOrder(submitted.path, sale, input.customer, submitted.answer);
    const QString mobile = input.customer.is_object() ? json::memberText(input.customer, "mobile") : QString();

    // The order placed is the slot it was placed from, whatever is active now.
    const QString slot = input.slotKey;
    const QString lower = slot.toLower();
    if (lower.startsWith(QLatin1String("delivery")) || lower.startsWith(QLatin1String("pickup"))) {
        m_carts.remove(slot);
        m_sync->orderPlaced(slot); // so no other copy brings it back
        // If the user has moved to another slot during the wait, that slot stays open.
        if (m_activeSlot == slot)
            m_activeSlot = m_carts.defaultSlot(m_tables, MasterCarts::Fallback::None);
    } else {
        // A table outlives its order: only its cart is emptied, while a delivery or pickup slot is
        // removed altogether.
        m_carts.setCart(slot, Json::array());
    }
    m_discountPercent = 0;
    m_chosenCustomer.reset();
    m_loading = false;
    cartsChanged();
    saveCartAndSync();
    emit closeCartModal();
    res_receipt::Input receipt;
    receipt.invoice = placed.invoiceNumber;
    receipt.customerName = placed.customerName;
    receipt.slot = slot;
    receipt.mobile = mobile;
    // The lines come from the copy taken at checkout, because the live cart of this slot has just
    // been cleared.
    receipt.lines = input.cart;
    receipt.total = sale.total;
    receipt.due = placed.due;
    receipt.paid = sale.paid;
    receipt.discount = sale.discount;
    openReceipt(receipt);
}

void ResPosScreenState::printBill(const QString &paidText)
{
    const Json cart = currentCart();
    if (cart.empty()) {
        emit showErrorModal(QStringLiteral("Cart is empty! Nothing to print."));
        return;
    }
    // An estimate: nothing is stored or sent.
    const CartMoney m = money();
    const std::optional<double> paid = rescheckout::paidAmountOf(paidText);
    const Json customer = m_chosenCustomer ? *m_chosenCustomer : Json();
    res_receipt::Input receipt;
    receipt.invoice = QStringLiteral("ESTIMATE");
    receipt.customerName = m_chosenCustomer ? json::memberText(customer, "name") : QStringLiteral("Walk-in Customer");
    receipt.slot = m_activeSlot;
    receipt.lines = cart;
    receipt.total = m.total;
    receipt.paid = paid.value_or(m.total);
    // Ledger balance plus what stays unpaid: with a balance of 200, a total of 500 and 300 paid,
    // 400 is due. Without a usable paid amount the total counts as paid, leaving the balance
    // alone. Paying 600 would lower the result to 100.
    receipt.due = rescheckout::ledgerBalanceOf(customer) + (m.total - receipt.paid);
    receipt.discount = m.discountAmount;
    openReceipt(receipt);
}

// Freezes the receipt with customer, payment method and time under a new id, so printReceipt() can
// later print what the dialog shows and turn down ids of earlier receipts.
void ResPosScreenState::openReceipt(const res_receipt::Input &receipt)
{
    ShownReceipt shownReceipt{++m_lastReceiptId, receipt, m_chosenCustomer ? *m_chosenCustomer : Json(),
                              m_chosenPaymentMethod, now()};
    QVariantMap shown{
        {QStringLiteral("receiptId"), shownReceipt.id},
        {QStringLiteral("invoice"), receipt.invoice},
        {QStringLiteral("customerName"), receipt.customerName},
        {QStringLiteral("lines"), json::toVariant(receipt.lines)},
        {QStringLiteral("total"), receipt.total},
        {QStringLiteral("due"), receipt.due},
        {QStringLiteral("paid"), receipt.paid},
        {QStringLiteral("discount"), receipt.discount},
        {QStringLiteral("mobile"), receipt.mobile},
        {QStringLiteral("slot"), receipt.slot},
    };
    shown.insert(QStringLiteral("view"),
                 res_receipt::dialogView(receipt, m_business, m_taxRates, shownReceipt.customer,
                                         shownReceipt.paymentMethod, shownReceipt.at));
    // Stored before the signal goes out, so a handler that asks for printing straight away already
    // finds this receipt.
    m_shownReceipt = std::move(shownReceipt);
    emit showReceiptDialog(shown);
}

void ResPosScreenState::printReceipt(int receiptId)
{
    if (m_receiptPrinting || !m_shownReceipt || m_shownReceipt->id != receiptId)
        return; // printing already, or a receipt no longer on show
    // Lines, customer and payment method come from the stored receipt, so a reprint is not
    // affected by the order now on the screen. Business and tax data are read as they stand at the
    // press.
    const ShownReceipt &r = *m_shownReceipt;
    // Each PRINT builds the document anew, with the time of that press.
    const QByteArray pdf = res_receipt::buildPdf(r.input, m_business, m_taxRates, r.customer, r.paymentMethod,
                                                 now());
    m_receiptPrinting = true;
    emit changed();
    printReceiptTask(pdf, QStringLiteral("Receipt_") + r.input.invoice);
}

// The document and the job name are held by value, since the task can outlast the call that
// started it.
QCoro::Task<void> ResPosScreenState::printReceiptTask(QByteArray pdf, QString jobName)
{
    using namespace std::chrono_literals;
    QPointer<ResPosScreenState> self(this);
    ServiceRegistry *services = ServiceRegistry::current();
    const receipt_printing::Result result = co_await receipt_printing::print(
        services ? services->printService() : nullptr, services ? services->preferences() : nullptr, pdf, jobName,
        5s, 5s);
    if (!self)
        co_return;
    m_receiptPrinting = false;
    emit changed();
    if (result.status == receipt_printing::Result::Cancelled)
        co_return; // the receipt stays open to try again
    // Reached for every outcome except Cancelled: the dialog closes first, then exactly one modal
    // reports the result.
    emit closeReceiptDialog();
    switch (result.status) {
    case receipt_printing::Result::Printed:
        emit showSuccessModal();
        break;
    case receipt_printing::Result::NotPrinted:
        emit showErrorModal(QStringLiteral("Printer Error: Could not connect to printer."));
        break;
    default:
        emit showErrorModal(QStringLiteral("Printing failed! Please check connection.\n") + result.error);
        break;
    }
}

// An empty text lists all customers. Otherwise the text has to occur in the name, ignoring case,
// or in the mobile number exactly as typed.
QVariantList ResPosScreenState::searchCustomers(const QString &text) const
{
    const QString lower = text.toLower();
    QVariantList found;
    for (size_t i = 0; i < m_customers.size(); ++i) {
        const Json &customer = m_customers[i];
        if (!customer.is_object())
            continue;
        const QString name = json::memberText(customer, "name");
        const QString mobile = json::memberText(customer, "mobile");
        if (!text.isEmpty() && !name.toLower().contains(lower) && !mobile.contains(text))
            continue;
        // The key is the position in m_customers, not in the results: hits at 4 and 9 carry the
        // keys 4 and 9, which chooseCustomer() uses to find the record.
        found.append(QVariantMap{{QStringLiteral("key"), QString::number(i)},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("mobile"), mobile}});
    }
    return found;
}

void ResPosScreenState::chooseCustomer(const QString &customerKey)
{
    // The list only grows, so a position names its customer for the screen's life.
    bool ok = false;
    // A key that is not a number, is out of range or names an entry that is not an object leaves
    // the current choice as it is.
    const qulonglong at = customerKey.toULongLong(&ok);
    if (!ok || at >= m_customers.size() || !m_customers[at].is_object())
        return;
    m_chosenCustomer = m_customers[at];
    emit changed();
    emit customerChosen();
}

// Needs both name and mobile, and only one request runs at a time, so a double press does not
// create the customer twice.
void ResPosScreenState::createCustomer(const QString &name, const QString &mobile)
{
    if (name.isEmpty() || mobile.isEmpty() || m_savingCustomer)
        return;
    createCustomerTask(name, mobile);
}

QCoro::Task<void> ResPosScreenState::createCustomerTask(QString name, QString mobile)
{
    QPointer<ResPosScreenState> self(this);
    m_savingCustomer = true;
    emit changed();
    ApiService api;
    const Json answer = co_await api.createCustomer(name, mobile);
    if (!self)
        co_return;
    m_savingCustomer = false;
    const auto created = answer.find("customer");
    // Only the boolean true counts as success; a 1 or the text "true" is handled as a failure, as
    // is an answer without a customer object.
    if (answer.value("success", Json()) != Json(true) || created == answer.end() || !created->is_object()) {
        emit changed(); // the sheet stays as it is
        co_return;
    }
    Json customer = *created;
    // checkoutTask() reads the receipt's mobile number from this record, so the typed number is
    // filled in when the answer brings none.
    if (json::memberText(customer, "mobile").isEmpty())
        customer["mobile"] = mobile.toStdString();
    // Appended at the end, so the positions handed out by searchCustomers() keep their meaning and
    // the new customer can be found without another fetch.
    m_customers.push_back(customer);
    m_chosenCustomer = customer;
    emit changed();
    emit customerChosen();
}

// The printer key is the whole record as JSON text, which deletePrinter() compares with the list
// to find the printer meant.
QVariantList ResPosScreenState::printersForView() const
{
    QVariantList shown;
    for (const Json &printer : m_printerList)
        shown.append(QVariantMap{
            {QStringLiteral("name"), printers::nameOf(printer)},
            {QStringLiteral("address"), printers::ipOf(printer) + QLatin1Char(':') + printers::portOf(printer)},
            {QStringLiteral("printerKey"), QString::fromUtf8(json::encode(printer))},
        });
    return shown;
}

// A refused entry returns false with nothing stored and no change announced; an accepted one is
// written to the preferences at once.
bool ResPosScreenState::addPrinter(const QString &name, const QString &ip, const QString &port)
{
    if (!printers::addPrinter(m_printerList, name, ip, port))
        return false;
    emit changed();
    storePrinters();
    return true;
}

QString ResPosScreenState::printerInputError(const QString &name, const QString &ip, const QString &port) const
{
    return printers::inputError(name, ip, port);
}

// Uses the index if the record there still has the given key, and otherwise the first record that
// does. Two printers with equal keys are identical records, so it makes no difference which of
// them goes. An unknown key removes nothing.
void ResPosScreenState::deletePrinter(int index, const QString &printerKey)
{
    auto matches = [&](size_t i) { return QString::fromUtf8(json::encode(m_printerList[i])) == printerKey; };
    if (index < 0 || size_t(index) >= m_printerList.size() || !matches(size_t(index))) {
        index = -1;
        for (size_t i = 0; i < m_printerList.size(); ++i)
            if (matches(i)) {
                index = int(i);
                break;
            }
        if (index < 0)
            return;
    }
    printers::removePrinterAt(m_printerList, index);
    emit changed();
    storePrinters();
}

// Without a preference store the edited list lasts only as long as this screen.
void ResPosScreenState::storePrinters()
{
    if (ServiceRegistry::current() && ServiceRegistry::current()->preferences())
        printers::savePrinterList(ServiceRegistry::current()->preferences(), m_printerList);
}
