/*
 * Keeps the board of dine-in tables and special orders up to date and offers the bill, the swap
 * and the creation of tables on it. Data comes from a visible load or from the timed silent poll;
 * both go through applyAnswer(), which replaces the lists and the tax rates together. The
 * changed() signal then rebuilds the cards, and the two models pass on only what differs. Polls
 * also write the carts and the table list to the preferences, from which loadLocalFallback()
 * rebuilds the board when a load fails. Entries are addressed by a key of list and name, looked up
 * anew for each action, because any answer may replace the lists.
 */
#include "res_tables_board.h"

#include "kitchen_ticket.h"
#include "res_pos_screen.h"

#include "api_service.h"
#include "common/display_text.h"
#include "common/money.h"
#include "master_carts.h"
#include "slot_stamps.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QPointer>

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// One static set of options for the process. A board copies it in its constructor, so a change
// reaches only boards created afterwards.
ResTablesBoardState::Options &boardOptions()
{
    static ResTablesBoardState::Options options;
    return options;
}

constexpr auto kDineInList = "dine_in";
constexpr auto kSpecialList = "special";

// The list name is part of the key, so the same name in both lists gives two keys, such as
// "dine_in:5" and "special:5".
QString entryKeyOf(const char *list, const Json &entry)
{
    return QLatin1String(list) + QLatin1Char(':') + json::memberText(entry, "name");
}

bool isOccupied(const Json &entry)
{
    const auto status = entry.find("status");
    // Only the exact text "occupied" counts. The string test must come before get_ref(), which
    // throws on another type.
    return status != entry.end() && status->is_string() && status->get_ref<const std::string &>() == "occupied";
}

// A member that is absent or null reads as `fallback`.
QString textOr(const Json &record, const char *key, const QString &fallback)
{
    // Only absence and null give the fallback; an empty text is returned as it is.
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? fallback : json::toText(*it);
}

Json cartOf(const Json &entry)
{
    // Returns a copy, so the caller can keep it while the entry changes. An entry without a proper
    // list reads as an empty cart.
    const auto cart = entry.find("cart");
    return cart != entry.end() && cart->is_array() ? *cart : Json::array();
}

// The entries of one list of an answer, objects only; absent or null is an
// empty list, anything else but a list makes the answer unusable.
std::optional<Json> entriesOf(Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return Json::array();
    // More than any restaurant has is refused whole, as for the shared carts.
    if (!it->is_array() || it->size() > MasterCarts::kMaxSlots)
        return std::nullopt;
    // Entries are moved out one by one, so a refusal in the middle leaves `data` partly emptied.
    // The caller must not use that list again, whatever the result.
    Json entries = Json::array();
    for (Json &entry : *it) {
        if (!entry.is_object())
            continue;
        const auto cart = entry.find("cart");
        if (cart != entry.end() && cart->is_array() && cart->size() > MasterCarts::kMaxLinesPerSlot)
            return std::nullopt;
        entries.push_back(std::move(entry)); // the answer is the caller's to give up
    }
    return entries;
}

QString rupees(double value)
{
    return QStringLiteral("₹") + money::twoDecimals(value);
}

// A bill line's count: `qty`, else `quantity`, when it is a whole number
// (given as a number or as its text); 1 otherwise.
qint64 billQuantityOf(const Json &line)
{
    // A null `qty` counts as absent, so `quantity` gets its turn then as well.
    const auto qty = line.find("qty");
    return lineCountOf(line, qty != line.end() && !qty->is_null() ? "qty" : "quantity", 1);
}

// The stored cart map as one JSON object, one member per text name (the
// last entry of a name wins, in the place of the first); an entry without
// `cart` is stored as null. Written out directly so that a hostile list of
// many thousand entries costs linear time, not a lookup per member.
QByteArray masterCartsText(const Json &dineIn, const Json &special)
{
    // The pairs point into the two lists and copy nothing, so the lists must not change until the
    // text is written.
    std::vector<std::pair<const std::string *, const Json *>> members;
    std::unordered_map<std::string, size_t> index;
    // Static, because `members` may keep its address beyond the loop; it encodes as null.
    static const Json none;
    for (const Json *list : {&dineIn, &special}) {
        for (const Json &entry : *list) {
            const auto name = entry.find("name");
            if (name == entry.end() || !name->is_string())
                continue;
            const auto cart = entry.find("cart");
            const Json *value = cart == entry.end() ? &none : &*cart;
            const std::string &key = name->get_ref<const std::string &>();
            // The map remembers where each name stands in `members`. With T1 and T2 in the first
            // list and T1 again in the second, T1 keeps position 0 but takes the later cart, and
            // T2 stays at 1.
            const auto [it, added] = index.try_emplace(key, members.size());
            if (added)
                members.emplace_back(&key, value);
            else
                members[it->second].second = value;
        }
    }
    QByteArray text = "{";
    for (const auto &[key, value] : members) {
        // A length above 1 means that a member already follows the opening brace, so a comma is
        // due.
        if (text.size() > 1)
            text += ',';
        // The name goes through the encoder too, so quotes and control characters in it are
        // escaped.
        text += json::encode(Json(*key));
        text += ':';
        text += json::encode(*value);
    }
    return text + '}';
}

// What the board needs to show the tables again when the server cannot be
// reached at the next opening: [{id, name, floor_name}], in board order.
QByteArray tablesCacheText(const Json &dineIn, const Json &special)
{
    // Carts, status and totals are left out, because loadLocalFallback() works them out again from
    // the stored carts.
    Json records = Json::array();
    for (const Json *list : {&dineIn, &special}) {
        for (const Json &entry : *list) {
            const auto name = entry.find("name");
            if (name == entry.end() || !name->is_string())
                continue;
            Json record = Json::object();
            const auto id = entry.find("id");
            if (id != entry.end() && !id->is_null())
                record["id"] = *id;
            record["name"] = *name;
            const auto floor = entry.find("floor_name");
            if (floor != entry.end() && !floor->is_null())
                record["floor_name"] = *floor;
            records.push_back(std::move(record));
        }
    }
    return json::encode(records);
}

// Writes only what differs from the stored text: the poll comes every 2 s
// and mostly brings nothing new. A failed write is left to the next one.
QCoro::Task<void> storeText(const char *key, QByteArray text)
{
    // Without preferences nothing is stored, and the board goes on with what it holds in memory.
    Preferences *prefs = ServiceRegistry::currentPreferences();
    if (!prefs)
        co_return;
    const QString name = QLatin1String(key);
    QString value = QString::fromUtf8(text);
    if (prefs->getString(name) == value)
        co_return;
    // The text belongs to this coroutine, taken by value, so it stays valid while the write is
    // waited for.
    co_await prefs->setString(name, std::move(value));
}

MasterCarts storedCarts()
{
    // Missing preferences, a missing entry and a text that cannot be read all give an empty set of
    // carts, so callers need no error path.
    Preferences *prefs = ServiceRegistry::currentPreferences();
    const std::optional<QString> text = prefs ? prefs->getString(QLatin1String(prefkeys::posMasterCarts))
                                              : std::nullopt;
    std::optional<MasterCarts> carts = text ? MasterCarts::fromText(text->toUtf8()) : std::nullopt;
    return carts ? std::move(*carts) : MasterCarts();
}

QVariantMap cardOf(const char *list, const Json &entry)
{
    // The models compare these maps: `entryKey` tells whether a row is still the same entry, and
    // the whole map tells whether it must be redrawn.
    return {
            {QStringLiteral("name"), json::memberText(entry, "name")},
            {QStringLiteral("occupied"), isOccupied(entry)},
            {QStringLiteral("totalText"), QStringLiteral("₹") + money::noDecimals(decimalOf(entry, "total"))},
            {QStringLiteral("floorName"), json::memberText(entry, "floor_name")},
            {QStringLiteral("entryKey"), entryKeyOf(list, entry)},
    };
}

QVariantList cardsOf(const char *list, const Json &entries)
{
    QVariantList cards;
    cards.reserve(qsizetype(entries.size()));
    for (const Json &entry : entries)
        cards.append(cardOf(list, entry));
    return cards;
}

} // namespace

QVariant BoardCards::data(const QModelIndex &index, int role) const
{
    // The whole card travels under one role, so any other role gets an empty value.
    if (role != Qt::UserRole || !index.isValid() || index.row() >= m_cards.size())
        return {};
    return m_cards.at(index.row());
}

QHash<int, QByteArray> BoardCards::roleNames() const
{
    return {{Qt::UserRole, QByteArrayLiteral("cardData")}};
}

// Replaces the cards with as little disturbance to the view as possible. If the keys are the same
// in the same order, only rows whose map differs are announced; with ten tables and one new total,
// that is a single dataChanged(). An added, removed or moved entry resets the whole model.
void BoardCards::setCards(QVariantList cards)
{
    const auto keyOf = [](const QVariant &card) { return card.toMap().value(QStringLiteral("entryKey")); };
    bool sameEntries = cards.size() == m_cards.size();
    for (qsizetype i = 0; sameEntries && i < cards.size(); ++i)
        sameEntries = keyOf(cards.at(i)) == keyOf(m_cards.at(i));
    if (!sameEntries) {
        // Worked out before the move below, after which the size of `cards` can no longer be
        // relied on.
        const bool countChanges = cards.size() != m_cards.size();
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards.at(i) == m_cards.at(i))
            continue;
        m_cards[i] = cards.at(i);
        // Announced after the row is stored, because views read the new value back through data().
        emit dataChanged(index(int(i)), index(int(i)), {Qt::UserRole});
    }
}

void ResTablesBoardState::setOptions(const Options &options)
{
    // Must be called before a board is constructed to have an effect on it.
    boardOptions() = options;
}

ResTablesBoardState::ResTablesBoardState(QObject *parent)
    : QObject(parent)
    , m_options(boardOptions())
{
    // The models follow every change of the lists.
    connect(this, &ResTablesBoardState::changed, this, [this] {
        m_dineInModel.setCards(dineInCards());
        m_specialModel.setCards(specialCards());
    });
    // Comes after the connection above, because loadTables() emits changed() at once and the
    // models should hear it.
    loadTables();
    m_pollTimer.setInterval(m_options.pollMs);
    // The load and the first poll are independent: the timer's first tick comes one interval
    // later, whether or not the load has been answered.
    connect(&m_pollTimer, &QTimer::timeout, this, &ResTablesBoardState::silentPoll);
    m_pollTimer.start();
}

ResTablesBoardState::~ResTablesBoardState()
{
    m_pollTimer.stop();
}

QVariantList ResTablesBoardState::dineInCards() const
{
    return cardsOf(kDineInList, m_dineInTables);
}

QVariantList ResTablesBoardState::specialCards() const
{
    return cardsOf(kSpecialList, m_specialOrders);
}

void ResTablesBoardState::loadTables()
{
    // The lists are not cleared, so the old cards remain while the new answer is awaited.
    m_loading = true;
    emit changed();
    // Raising the serial outdates any load still waiting; its answer will be ignored.
    loadTask(++m_loadSerial);
}

QCoro::Task<void> ResTablesBoardState::loadTask(qint64 serial)
{
    QPointer<ResTablesBoardState> self(this);
    ApiService api;
    std::optional<Json> data = co_await api.fetchLiveTables();
    // A later load (pull-to-refresh, a created table) has the last word.
    if (!self || serial != m_loadSerial)
        co_return;
    // No answer and an unusable one are treated alike: the board falls back to what the terminal
    // has stored.
    if (!data || !applyAnswer(std::move(*data))) {
        loadLocalFallback();
        co_return;
    }
    m_loading = false;
    emit changed();
    // The text is made before the wait, and no member is touched after it. That is why no further
    // test of `self` is needed here.
    QByteArray tables = tablesCacheText(m_dineInTables, m_specialOrders);
    co_await storeText(prefkeys::posTablesCache, std::move(tables));
}

// Takes over an answer as a whole or not at all: both lists are read before any member is
// assigned, so a bad second list leaves the board untouched. It emits nothing; the caller has to
// emit changed(). The `changed` parameter here is the optional out-flag and hides the signal of
// that name.
bool ResTablesBoardState::applyAnswer(Json data, bool *changed)
{
    std::optional<Json> dineIn = entriesOf(data, kDineInList);
    std::optional<Json> special = entriesOf(data, kSpecialList);
    if (!dineIn || !special)
        return false;
    const auto tax = data.find("tax");
    // Tax rates that are missing or not an object become null, and do not keep the previous
    // answer's values.
    Json taxRates = tax != data.end() && tax->is_object() ? std::move(*tax) : Json();
    // Must be compared before the moves below, which overwrite the old lists. Carts and totals are
    // part of the entries, so one new dish is enough to set it.
    if (changed)
        *changed = *dineIn != m_dineInTables || *special != m_specialOrders || taxRates != m_taxRates;
    m_dineInTables = std::move(*dineIn);
    m_specialOrders = std::move(*special);
    m_taxRates = std::move(taxRates);
    return true;
}

// Rebuilds both lists from the preferences: names and floors from the table cache, orders from the
// stored carts. Status and total are not stored and are derived from the lines. The tax rates are
// left as they are.
void ResTablesBoardState::loadLocalFallback()
{
    Preferences *prefs = ServiceRegistry::currentPreferences();
    const std::optional<QString> cache = prefs ? prefs->getString(QLatin1String(prefkeys::posTablesCache))
                                               : std::nullopt;
    const std::optional<Json> tables = cache ? json::parse(cache->toUtf8()) : std::nullopt;
    if (!tables || !tables->is_array()) {
        // Nothing to fall back on: the sections keep what they held.
        m_loading = false;
        emit changed();
        return;
    }
    const MasterCarts carts = storedCarts();
    Json dineIn = Json::array();
    Json special = Json::array();
    for (const Json &record : *tables) {
        if (!record.is_object())
            continue;
        Json entry = Json::object();
        const auto id = record.find("id");
        if (id != record.end() && !id->is_null())
            entry["id"] = json::fromQString(json::toText(*id));
        const QString name = json::memberText(record, "name");
        entry["name"] = json::fromQString(name);
        const auto floor = record.find("floor_name");
        entry["floor_name"] = floor != record.end() && !floor->is_null() ? *floor : Json("Main Floor");
        // Carts are stored by name alone, so the name links a cached table to its order.
        Json cart = carts.cart(name);
        double total = 0.0;
        for (const Json &line : cart) {
            // A line without a quantity counts once: two at 80 and one line at 50 without `qty`
            // give 80 * 2 + 50 * 1 = 210.
            const auto qty = line.find("qty");
            const bool noQty = qty == line.end() || qty->is_null();
            total += linePriceOf(line) * double(noQty ? 1 : lineQtyOf(line));
        }
        const bool occupied = !cart.empty();
        entry["cart"] = std::move(cart);
        entry["status"] = occupied ? "occupied" : "available";
        entry["total"] = total;
        const QString floorName = json::memberText(entry, "floor_name");
        // The cache does not say which list a record came from, so it is inferred: a delivery or
        // pickup floor, or an underscore in the name, makes it a special order. A record named
        // "A_7" on "Main Floor" thus goes to the special list.
        const bool isOrder = floorName == QLatin1String("Delivery") || floorName == QLatin1String("Pickup")
                || name.contains(QLatin1Char('_'));
        (isOrder ? special : dineIn).push_back(std::move(entry));
    }
    m_dineInTables = std::move(dineIn);
    m_specialOrders = std::move(special);
    // Makes the next usable poll write the store, even if its answer equals the lists built here.
    m_pollStored = false;
    m_loading = false;
    emit changed();
}

void ResTablesBoardState::silentPoll()
{
    // One poll at a time: requests have no time-out, so against a server that
    // does not answer they would pile up. A poll still waiting after the
    // abandon time is given up and a new one goes out.
    if (m_pollSerial != 0 && m_pollStarted.elapsed() < m_options.pollAbandonMs)
        return;
    // Counting up before use keeps serials above 0, which stands for "no poll waiting". With an
    // abandon time of 10 s, for example, the ticks of the first 10 s are skipped and the next one
    // sends a new poll under a new serial.
    pollTask(++m_pollCount);
}

QCoro::Task<void> ResTablesBoardState::pollTask(qint64 serial)
{
    QPointer<ResTablesBoardState> self(this);
    // Taking over the serial is what abandons an older poll: its answer, if it still comes, finds
    // another number here and is dropped.
    m_pollSerial = serial;
    m_pollStarted.start();
    ApiService api;
    std::optional<Json> data = co_await api.fetchLiveTables();
    if (!self || m_pollSerial != serial)
        co_return; // board gone, or this poll was abandoned
    // Released before the answer is judged, so a failed poll does not hold up the next tick.
    m_pollSerial = 0;
    bool changedLists = false;
    // A failed poll is silent: no message, no fallback, and the cards stay as they were.
    if (!data || !applyAnswer(std::move(*data), &changedLists))
        co_return;
    // The same answer again redraws nothing, and what it would store is stored.
    if (!changedLists && m_pollStored)
        co_return;
    if (changedLists)
        emit changed();
    // Cleared first and set again only after both writes, so a poll that ends in between leaves
    // the store marked as out of date.
    m_pollStored = false;
    // Both texts are made before the first wait, so they describe the same state of the lists even
    // if another answer arrives during the writes.
    QByteArray carts = masterCartsText(m_dineInTables, m_specialOrders);
    QByteArray tables = tablesCacheText(m_dineInTables, m_specialOrders);
    co_await storeText(prefkeys::posMasterCarts, std::move(carts));
    // The object may have been destroyed during the write, and the flag below is a member.
    if (!self)
        co_return;
    co_await storeText(prefkeys::posTablesCache, std::move(tables));
    if (self)
        m_pollStored = true;
}

Json *ResTablesBoardState::entryOf(const QString &entryKey)
{
    // The cast is sound because this overload runs only on a non-const board, whose lists are
    // themselves not const. The pointer leads into a list and must not be kept across a co_await
    // or a new answer.
    return const_cast<Json *>(std::as_const(*this).entryOf(entryKey));
}

const Json *ResTablesBoardState::entryOf(const QString &entryKey) const
{
    // The key is split at the first colon, so a name may contain colons itself: "special:A:B"
    // gives the list "special" and the name "A:B".
    const qsizetype colon = entryKey.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return nullptr;
    const QStringView list = QStringView(entryKey).left(colon);
    const Json *entries = list == QLatin1String(kDineInList)   ? &m_dineInTables
            : list == QLatin1String(kSpecialList)              ? &m_specialOrders
                                                               : nullptr;
    if (!entries)
        return nullptr;
    const QString name = entryKey.mid(colon + 1);
    // If two entries of a list share a name, the first one is found.
    for (const Json &entry : *entries)
        if (json::memberText(entry, "name") == name)
            return &entry;
    return nullptr;
}

// Gives three kinds of result: an empty map when the entry is gone, only `empty` = true when there
// is nothing to bill, or the full bill. The lines are built from the cart, while the subtotal is
// the entry's own total.
QVariantMap ResTablesBoardState::billFor(const QString &entryKey)
{
    const Json *entry = entryOf(entryKey);
    if (!entry)
        return {};
    // A dish cancelled but not yet told to the kitchen is on no bill.
    const Json cart = kitchen_ticket::orderedLines(cartOf(*entry));
    // Both conditions are needed: an occupied table without lines still gets a bill with its
    // total, and so does a table with lines whose status is not "occupied".
    if (!isOccupied(*entry) && cart.empty()) {
        emit snackBar(tr("Table is empty."), QStringLiteral("info"), 4000);
        return {{QStringLiteral("empty"), true}};
    }
    QVariantList lines;
    for (const Json &line : cart) {
        if (!line.is_object())
            continue;
        const qint64 qty = billQuantityOf(line);
        const double price = decimalOf(line, "price");
        // Each line shows unit price and product: 2 at 120 gives "2x", "@ ₹120.00" and "₹240.00".
        lines.append(QVariantMap{
                {QStringLiteral("qtyText"), QString::number(qty) + QLatin1Char('x')},
                {QStringLiteral("name"), json::memberText(line, "name")},
                {QStringLiteral("notes"), json::memberText(line, "notes")},
                {QStringLiteral("unitText"), QStringLiteral("@ ") + rupees(price)},
                {QStringLiteral("amountText"), rupees(price * double(qty))},
        });
    }
    // Taxes are added on top of this figure. With a subtotal of 400 and rates of 2.5 for CGST and
    // SGST each, the taxes are 5 / 100 * 400 = 20 and the total is 420.
    const double subtotal = decimalOf(*entry, "total");
    // IGST is not part of this view.
    const double taxes =
            (CartMoney::taxRate(m_taxRates, "cgst") + CartMoney::taxRate(m_taxRates, "sgst")) / 100.0 * subtotal;
    // When the taxes are zero their text is left empty, instead of showing a zero amount.
    return {
            {QStringLiteral("empty"), false},
            {QStringLiteral("floorText"), textOr(*entry, "floor_name", QStringLiteral("Table"))},
            {QStringLiteral("name"), json::memberText(*entry, "name")},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("subtotalText"), rupees(subtotal)},
            {QStringLiteral("taxesText"), taxes > 0 ? rupees(taxes) : QString()},
            {QStringLiteral("totalText"), rupees(subtotal + taxes)},
    };
}

void ResTablesBoardState::orderAt(const QString &entryKey)
{
    const Json *entry = entryOf(entryKey);
    // An entry that is gone and one without a name end the same way, since the order screen is
    // asked for a slot by name.
    const QString name = entry ? json::memberText(*entry, "name") : QString();
    if (name.isEmpty())
        return;
    // The slot is requested before the signal, so the request is already in place when a handler
    // opens the order screen.
    ResPosScreenState::requestSlot(name);
    emit openPos();
}

QVariantList ResTablesBoardState::swapCandidates(const QString &entryKey) const
{
    // Without a colon indexOf() gives -1, and mid(0) takes the whole key as the name.
    const QString sourceName = entryKey.mid(entryKey.indexOf(QLatin1Char(':')) + 1);
    QVariantList candidates;
    // Special orders are offered before the dine-in tables.
    const std::pair<const char *, const Json *> lists[] = {{kSpecialList, &m_specialOrders},
                                                           {kDineInList, &m_dineInTables}};
    for (const auto &[list, entries] : lists) {
        for (const Json &entry : *entries) {
            const QString name = json::memberText(entry, "name");
            // The name is compared without its list, as in swapTo(): stored carts are keyed by
            // name only, so a namesake in the other list would be the same slot.
            if (name == sourceName)
                continue;
            const QString floor = json::memberText(entry, "floor_name");
            const QString icon = floor == QLatin1String("Delivery") ? QStringLiteral("delivery")
                    : floor == QLatin1String("Pickup")              ? QStringLiteral("pickup")
                                                                    : QStringLiteral("table");
            // Occupied targets are offered too, because a swap adds to their order and does not
            // replace it.
            candidates.append(QVariantMap{
                    {QStringLiteral("name"), name},
                    {QStringLiteral("icon"), icon},
                    {QStringLiteral("occupied"), isOccupied(entry)},
                    {QStringLiteral("targetKey"), entryKeyOf(list, entry)},
            });
        }
    }
    return candidates;
}

// Moves the whole order of the source to the target, at once on the board and then in the store
// and on the server through swapTask(). The target keeps its own lines. Returns false, with
// nothing changed, when an entry is gone or both have the same name.
bool ResTablesBoardState::swapTo(const QString &sourceKey, const QString &targetKey)
{
    Json *source = entryOf(sourceKey);
    Json *target = entryOf(targetKey);
    if (!source || !target)
        return false; // a poll took it away meanwhile
    const QString sourceName = json::memberText(*source, "name");
    const QString targetName = json::memberText(*target, "name");
    if (sourceName == targetName)
        return false; // emptying the source would lose the order
    // Copied before the source is emptied further down; swapTask() later gets the same lines.
    Json lines = cartOf(*source);
    const double moved = decimalOf(*source, "total");
    // The index operator creates the member when it is missing, and the test below turns a missing
    // or malformed cart into an empty list before lines are added.
    Json &targetCart = (*target)["cart"];
    if (!targetCart.is_array())
        targetCart = Json::array();
    // Lines are appended without merging equal dishes. The totals are simply added: 150 moved onto
    // a table at 300 gives 450.
    for (const Json &line : lines)
        targetCart.push_back(line);
    (*target)["status"] = "occupied";
    (*target)["total"] = decimalOf(*target, "total") + moved;
    (*source)["cart"] = Json::array();
    (*source)["status"] = "available";
    (*source)["total"] = 0.0;
    m_pollStored = false; // the store now holds the swap, not the last answer
    emit changed();
    swapTask(sourceName, targetName, std::move(lines));
    return true;
}

// Repeats the swap on the stored carts, which can hold something other than the board's lists,
// then sends the two changed slots to the server. The arguments are taken by value because the
// coroutine goes on after swapTo() has returned.
QCoro::Task<void> ResTablesBoardState::swapTask(QString source, QString target, Json lines)
{
    QPointer<ResTablesBoardState> self(this);
    MasterCarts carts = storedCarts();
    // A reference into `carts`, so the lines added below land in the set that is stored and
    // pushed.
    Json &targetLines = carts.entry(target);
    for (Json &line : lines)
        if (line.is_object()) // the server refuses a whole push with any other
            targetLines.push_back(std::move(line));
    // The source is stored as an empty cart and not dropped, so the push can carry its new, empty
    // state.
    carts.setCart(source, Json::array());
    // Only the two slots it changed, stamped as a terminal stamps its changes:
    // the board's copy of the others is as old as its last poll.
    Preferences *prefs = ServiceRegistry::currentPreferences();
    SlotClock &clock = SlotClock::shared(prefs);
    const std::optional<QString> storedText = prefs ? prefs->getString(QLatin1String(prefkeys::posMasterCarts)) : std::nullopt;
    // The stamps already stored are read first, so that writing the whole set back keeps those of
    // the slots this swap does not touch.
    SlotStamps stamps = storedText ? slot_stamps::read(json::parse(storedText->toUtf8()).value_or(Json())) : SlotStamps();
    stamps.insert(source, clock.tick());
    stamps.insert(target, clock.tick());
    const QStringList changed{source, target};
    Json push = Json::object();
    for (const QString &slot : changed)
        push[slot.toStdString()] = carts.cart(slot);
    // The push carries stamps for the two changed slots only, whereas the store further down gets
    // the complete set.
    push[slot_stamps::kMember] = slot_stamps::write(stamps, &changed);
    if (prefs) {
        Json stored = carts.toJson();
        stored[slot_stamps::kMember] = slot_stamps::write(stamps);
        // The push below waits for this write, so the terminal's own copy holds the swap first.
        // Without preferences the write is skipped and the push still goes out.
        co_await prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(json::encode(stored)));
    }
    // The answer is not looked at: the next poll shows the server's view.
    ApiService::pushLiveResCart(std::move(push));
    // The object is needed only for the signals, so the push above is made even when the board has
    // been closed meanwhile.
    if (!self)
        co_return;
    emit closeTableDialogs();
    emit snackBar(tr("Swapped to ") + target, QStringLiteral("success"), 4000);
}

void ResTablesBoardState::createTable(const QString &name, const QString &floor)
{
    const QString trimmed = name.trimmed();
    // One creation at a time; a name of blanks alone is ignored without a message.
    if (m_submitting || trimmed.isEmpty())
        return;
    // Set before the request starts, so a second tap cannot create the table twice while the first
    // is waiting.
    m_submitting = true;
    emit changed();
    createTask(trimmed, floor.trimmed());
}

QCoro::Task<void> ResTablesBoardState::createTask(QString name, QString floor)
{
    QPointer<ResTablesBoardState> self(this);
    ApiService api;
    const Json answer = co_await api.createResTable(name, floor);
    if (!self)
        co_return;
    // Cleared for success and failure alike, so the form can be sent again after a refusal.
    m_submitting = false;
    const auto status = answer.find("status");
    // Only a JSON true counts as success; a status given as text or number leads to the error
    // message.
    if (status != answer.end() && *status == Json(true)) {
        emit closeCreateDialog();
        // The new table is not added by hand: the reload fetches it with the server's own data and
        // outdates any load still waiting.
        loadTables(); // emits changed
        emit snackBar(tr("Table Created!"), QStringLiteral("success"), 4000);
        co_return;
    }
    // The success path gets its signal from loadTables(); here it must be sent explicitly, or the
    // view would go on showing the submission as running.
    emit changed();
    const QString message = display::serverText(json::memberText(answer, "message"));
    emit snackBar(message.isEmpty() ? QStringLiteral("Failed") : message, QStringLiteral("error"), 4000);
}
