#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"
#include "live_cart_sync.h"
#include "master_carts.h"
#include "res_checkout.h"
#include "res_pos_cart.h"
#include "res_pos_checkout.h"
#include "res_pos_kitchen.h"
#include "res_pos_pills.h"
#include "res_pos_printers.h"
#include "res_pos_search.h"

#include <functional>
#include <memory>

class ResPosScreenState;

// The dishes that pass the search and the category, for the grid. A row
// names its product by `productKey`; cart changes only touch the count.
class ResProductListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ResPosScreenState")
public:
    enum Role {
        ProductKeyRole = Qt::UserRole + 1,
        NameRole,
        SkuRole,
        NoteRole,
        PriceTextRole,
        VegMarkRole,
        QuantityRole,
    };

    explicit ResProductListModel(ResPosScreenState *state);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<size_t> rows);
    void cartChanged();

private:
    ResPosScreenState *m_state;
    std::vector<size_t> m_rows; // indices into the menu
};

// The restaurant ordering screen's state: the menu, tables and tax of the
// first load, the open orders of every slot (shared live with the other
// terminals) and what the cashier adds to the active one. The screen's
// concerns are parts of their own, each with its own notify signals (the
// view binds to posState.cart.lines, posState.kitchen.sending …): the slot
// pills, the search, the cart, the kitchen, the printers and the checkout.
// The dialogs are asked for by this object's signals. Products are named by
// their `id` (as JSON text), never by a grid row.
class ResPosScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(ResProductListModel *products READ productModel CONSTANT)
    Q_PROPERTY(ResPosPills *pills READ pills CONSTANT)
    Q_PROPERTY(ResPosSearch *search READ search CONSTANT)
    Q_PROPERTY(ResPosCart *cart READ cart CONSTANT)
    Q_PROPERTY(ResPosKitchen *kitchen READ kitchen CONSTANT)
    Q_PROPERTY(ResPosPrinters *printers READ printerSettings CONSTANT)
    Q_PROPERTY(ResPosCheckout *checkout READ checkoutPart CONSTANT)
public:
    explicit ResPosScreenState(QObject *parent = nullptr);
    ~ResPosScreenState() override;

    // Where the live-cart datagrams go; tests point it at loopback.
    static void setSyncOptions(const LiveCartSync::Options &options);
    // The clock receipts are stamped with (none: the wall clock); tests set their own.
    static void setClock(std::function<QDateTime()> now);
    static QDateTime now();
    // The slot the next ordering screen opens on (the tables board's TAKE
    // ORDER / ADD ITEMS); taken by that screen, so only the next one uses it.
    static void requestSlot(const QString &slot);

    bool loading() const { return m_loading; }
    bool online() const { return m_online; }
    ResProductListModel *productModel() const { return m_productModel.get(); }
    ResPosPills *pills() { return &m_pills; }
    ResPosSearch *search() { return &m_search; }
    ResPosCart *cart() { return &m_cart; }
    ResPosKitchen *kitchen() { return &m_kitchen; }
    ResPosPrinters *printerSettings() { return &m_printers; }
    ResPosCheckout *checkoutPart() { return &m_checkout; }

    // The shared state the parts work on.
    const MasterCarts &carts() const { return m_carts; }
    MasterCarts &carts() { return m_carts; }
    const Json &products() const { return m_products; }
    const Json &tables() const { return m_tables; }
    const Json &taxRates() const { return m_taxRates; }
    const Json &business() const { return m_business; }
    LiveCartSync *sync() const { return m_sync.get(); }
    QString activeSlot() const { return m_pills.active(); }
    Json currentCart() const { return m_carts.cart(activeSlot()); }
    CartMoney money() const;
    // After every change of the carts made here: the parts and the grid are
    // told, then store, broadcast and push.
    void cartsChanged();
    void saveCartAndSync();
    // While an order is being placed the screen shows it as loading.
    void setLoading(bool loading);

    // A card or its plus: adds at once, or asks for the variant dialog.
    Q_INVOKABLE void handleProductTap(const QString &productKey);
    // The variant dialog's ADD TO CART.
    Q_INVOKABLE void addVariantToCart(const QString &productKey, const QString &variant, double price, int qty,
                                      const QString &notes);
    Q_INVOKABLE void decrementProduct(const QString &productKey);
    void addExactItemToCart(const Json &id, const QString &name, const QString &sku, qint64 qty, const QString &unit,
                            double price, const QString &variant, const QString &notes);
    qint64 cartQuantity(const QString &productKey) const;

    // "veg", "nonveg" or "" for the food mark of a `sku` text.
    static QString vegMark(const QString &sku);
    // What a card shows as its price: the small price when above 0, else
    // `selling_price`, with no decimals.
    static QString cardPriceText(const Json &product);
    // A money value with no decimals, for the dialog's button.
    Q_INVOKABLE static QString wholeRupees(double value);
    // The dialog's cards for a product: [{label, price}], and the variant
    // selected when it opens ({label, price}; "Base" matches no card).
    static QVariantList variantCards(const Json &product);
    static QVariantMap initialVariant(const Json &product);
    static double priceOf(const Json &product, const char *key);
    static bool isLoose(const Json &product);
    static QString productKey(const Json &product);

    // The parts' operations under the names the screen has always had (C++ callers).
    qint64 totalItems() const { return m_cart.totalItems(); }
    QStringList orderPills() const { return m_pills.orderPills(); }
    QStringList tablePills() const { return m_pills.tablePills(); }
    bool slotBooked(const QString &key) const { return m_pills.booked(key); }
    void selectSlot(const QString &key) { m_pills.select(key); }
    void createOrderSlot(const QString &kind) { m_pills.create(kind); }
    QStringList swapCandidates() const { return m_pills.swapCandidates(); }
    void swapTo(const QString &target) { m_pills.swapTo(target); }
    bool isSearching() const { return m_search.searching(); }
    void setSearching(bool searching) { m_search.setSearching(searching); }
    QString searchQuery() const { return m_search.query(); }
    void setSearchQuery(const QString &query) { m_search.setQuery(query); }
    QString selectedCategory() const { return m_search.selectedCategory(); }
    bool categoriesExpanded() const { return m_search.categoriesExpanded(); }
    QStringList categories() const { return m_search.categories(); }
    void tapAllCategories() { m_search.tapAllCategories(); }
    void selectCategory(const QString &category) { m_search.selectCategory(category); }
    int cartRevision() const { return m_sync ? m_sync->cartRevision() : 0; }
    QVariantList cartLines() const { return m_cart.lines(); }
    void setDiscountText(const QString &text) { m_cart.setDiscountText(text); }
    QString paymentMethod() const { return m_cart.paymentMethod(); }
    void setPaymentMethod(const QString &method) { m_cart.setPaymentMethod(method); }
    void changeLine(int index, const QString &lineKey, const QString &action) { m_cart.changeLine(index, lineKey, action); }
    bool savingCustomer() const { return m_cart.savingCustomer(); }
    QVariantMap totals() const { return m_cart.totals(); }
    QString customerName() const { return m_cart.customerName(); }
    QVariantList searchCustomers(const QString &text) const { return m_cart.searchCustomers(text); }
    void chooseCustomer(const QString &customerKey) { m_cart.chooseCustomer(customerKey); }
    void createCustomer(const QString &name, const QString &mobile) { m_cart.createCustomer(name, mobile); }
    void printKot() { m_kitchen.printKot(); }
    void sendKotTo(int printerIndex) { m_kitchen.sendTo(printerIndex); }
    bool kotSending() const { return m_kitchen.sending(); }
    bool showKotOverlay() const { return m_kitchen.showOverlay(); }
    void setShowKotOverlay(bool shown) { m_kitchen.setShowOverlay(shown); }
    const Json &printerList() const { return m_printers.records(); }
    QVariantList printersForView() const { return m_printers.list(); }
    bool addPrinter(const QString &name, const QString &ip, const QString &port) { return m_printers.add(name, ip, port); }
    QString printerInputError(const QString &name, const QString &ip, const QString &port) const
    {
        return m_printers.inputError(name, ip, port);
    }
    void deletePrinter(int index, const QString &printerKey) { m_printers.remove(index, printerKey); }
    void checkout(const QString &paidText) { m_checkout.place(paidText); }
    void printBill(const QString &paidText) { m_checkout.printBill(paidText); }
    void printReceipt(int receiptId) { m_checkout.printReceipt(receiptId); }
    bool receiptPrinting() const { return m_checkout.receiptPrinting(); }
    ResOfflineSales *offlineSales() const { return m_checkout.offlineSales(); }

signals:
    void loadingChanged();
    void onlineChanged();
    void snackBar(const QString &text, const QString &style, int durationMs);
    void showVariantModal(const QString &productKey, const QString &name, const QVariantList &cards,
                          const QVariantMap &initial);
    void showErrorModal(const QString &message);
    // [{name, address}] of the printers the ticket may go to.
    void showKotPrinterChoice(const QVariantList &printers);
    // [{name, qty}] of what the kitchen was sent.
    void showKotSuccess(const QVariantList &items, const QString &printerName);
    void closeCartModal();
    // A customer was chosen or created from the sheet: back to the cart.
    void customerChosen();
    void showCustomerModal();
    // What the receipt of a placed order shows.
    void showReceiptDialog(const QVariantMap &receipt);
    void closeReceiptDialog();
    // The receipt reached the printer.
    void showSuccessModal();

private:
    QCoro::Task<void> loadDataTask();
    std::optional<Json> productOfKey(const QString &productKey) const;
    void ensureActiveSlot();

    MasterCarts m_carts; // declared before the sync, which uses it until it is gone
    std::unique_ptr<LiveCartSync> m_sync;
    bool m_loading = true;
    bool m_online = true;
    Json m_products = Json::array();
    Json m_tables = Json::array();
    Json m_taxRates;
    Json m_business;
    std::unique_ptr<ResProductListModel> m_productModel;
    ResPosPills m_pills;
    ResPosSearch m_search;
    ResPosCart m_cart;
    ResPosKitchen m_kitchen;
    ResPosPrinters m_printers;
    ResPosCheckout m_checkout;

    friend class ResProductListModel;
    friend class ResPosSearch;
};
