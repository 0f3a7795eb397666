#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"
#include "live_cart_sync.h"
#include "master_carts.h"
#include "res_checkout.h"
#include "res_receipt.h"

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
// terminals), the active slot and what the cashier adds to it. Products are
// named by their `id` (as JSON text), never by a grid row.
class ResPosScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString activeSlot READ activeSlot NOTIFY changed)
    Q_PROPERTY(qint64 totalItems READ totalItems NOTIFY changed)
    Q_PROPERTY(int cartRevision READ cartRevision NOTIFY changed)
    Q_PROPERTY(QStringList orderPills READ orderPills NOTIFY changed)
    Q_PROPERTY(QStringList tablePills READ tablePills NOTIFY changed)
    Q_PROPERTY(ResProductListModel *products READ productModel CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching WRITE setSearching NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY changed)
    Q_PROPERTY(bool categoriesExpanded READ categoriesExpanded NOTIFY changed)
    Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
    Q_PROPERTY(bool showKotOverlay READ showKotOverlay NOTIFY changed)
    Q_PROPERTY(bool kotSending READ kotSending NOTIFY changed)
    Q_PROPERTY(QVariantList cartLines READ cartLines NOTIFY changed)
    Q_PROPERTY(QVariantMap totals READ totals NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
    Q_PROPERTY(bool savingCustomer READ savingCustomer NOTIFY changed)
    Q_PROPERTY(QVariantList printers READ printersForView NOTIFY changed)
    Q_PROPERTY(bool receiptPrinting READ receiptPrinting NOTIFY changed)
public:
    explicit ResPosScreenState(QObject *parent = nullptr);
    ~ResPosScreenState() override;

    // Where the live-cart datagrams go; tests point it at loopback.
    static void setSyncOptions(const LiveCartSync::Options &options);
    // The clock receipts are stamped with (none: the wall clock); tests set their own.
    static void setClock(std::function<QDateTime()> now);

    bool loading() const { return m_loading; }
    bool online() const { return m_online; }
    QString activeSlot() const { return m_activeSlot; }
    qint64 totalItems() const;
    int cartRevision() const { return m_sync ? m_sync->cartRevision() : 0; }
    // Delivery / Pickup keys that are not table names, in plain text order.
    QStringList orderPills() const;
    // One per table record, in server order ("Table" when it has no name).
    QStringList tablePills() const;
    Q_INVOKABLE bool slotBooked(const QString &key) const;

    // Search and categories: the grid shows a dish when its name or `sku`
    // holds the query (any case) and its `sku` is the category ("All": any).
    ResProductListModel *productModel() const { return m_productModel.get(); }
    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    QString selectedCategory() const { return m_selectedCategory; }
    bool categoriesExpanded() const { return m_categoriesExpanded; }
    // The distinct non-empty `sku` values in order of first appearance.
    QStringList categories() const;
    Q_INVOKABLE void tapAllCategories();
    Q_INVOKABLE void selectCategory(const QString &category);
    bool showKotOverlay() const { return m_showKotOverlay; }
    void setShowKotOverlay(bool shown);

    // "veg", "nonveg" or "" for the food mark of a `sku` text.
    static QString vegMark(const QString &sku);
    // What a card shows as its price: the small price when above 0, else
    // `selling_price`, with no decimals.
    static QString cardPriceText(const Json &product);
    // A money value with no decimals, for the dialog's button.
    Q_INVOKABLE static QString wholeRupees(double value);

    const MasterCarts &carts() const { return m_carts; }
    const Json &products() const { return m_products; }
    Json currentCart() const { return m_carts.cart(m_activeSlot); }
    CartMoney money() const;
    Q_INVOKABLE qint64 cartQuantity(const QString &productKey) const;
    LiveCartSync *sync() const { return m_sync.get(); }

    // Slot pills: select a slot (clears the chosen customer; nothing is
    // sent); "Delivery" / "Pickup" create the lowest free number.
    Q_INVOKABLE void selectSlot(const QString &key);
    Q_INVOKABLE void createOrderSlot(const QString &kind);

    // A card or its plus: adds at once, or asks for the variant dialog.
    Q_INVOKABLE void handleProductTap(const QString &productKey);
    // The variant dialog's ADD TO CART.
    Q_INVOKABLE void addVariantToCart(const QString &productKey, const QString &variant, double price, int qty,
                                      const QString &notes);
    Q_INVOKABLE void decrementProduct(const QString &productKey);

    // The cart dialog: the active slot's lines as shown ({name, vegMark,
    // notes, quantityText, amountText, lineKey}), the totals panel's texts,
    // the discount typed there and the payment method.
    QVariantList cartLines() const;
    QVariantMap totals() const;
    Q_INVOKABLE void setDiscountText(const QString &text);
    QString paymentMethod() const { return m_chosenPaymentMethod; }
    void setPaymentMethod(const QString &method);
    QString customerName() const;
    // Plus, minus or delete on a shown line. The line is named by its
    // position and its content as shown; when a change from another terminal
    // moved it, the same line is looked for, and nothing happens when it is gone.
    Q_INVOKABLE void changeLine(int index, const QString &lineKey, const QString &action);

    // PLACE ORDER: sends the active order to the server, or queues it when
    // that fails or the screen is offline; either way the order is placed.
    // Pickup and delivery orders ask for a customer first.
    Q_INVOKABLE void checkout(const QString &paidText);
    // PRINT BILL: the receipt of the active order as an estimate.
    Q_INVOKABLE void printBill(const QString &paidText);
    // The receipt dialog's PRINT: the receipt it was opened with (named by
    // the `receiptId` it got) as a PDF on the system printer. One at a time.
    Q_INVOKABLE void printReceipt(int receiptId);
    bool receiptPrinting() const { return m_receiptPrinting; }
    ResOfflineSales *offlineSales() const { return m_offlineSales.get(); }
    // Customers for the sheet: name containing the text (any case), or
    // mobile containing it as typed; [{key, name, mobile}].
    Q_INVOKABLE QVariantList searchCustomers(const QString &text) const;
    Q_INVOKABLE void chooseCustomer(const QString &customerKey);
    // SAVE & USE: creates the customer on the server and chooses it.
    Q_INVOKABLE void createCustomer(const QString &name, const QString &mobile);
    bool savingCustomer() const { return m_savingCustomer; }

    // PRINT KOT: checks there is something new for the kitchen, builds the
    // ticket and asks for a printer; sendKotTo() sends that same ticket to
    // the printer chosen from the list offered with it. While one ticket is
    // on its way, another is not started, so no dish is printed twice.
    Q_INVOKABLE void printKot();
    Q_INVOKABLE void sendKotTo(int printerIndex);
    bool kotSending() const { return m_kotSending; }
    const Json &printerList() const { return m_printerList; }

    // Printer Settings: the network printers [{name, address, printerKey}];
    // Add Printer appends one (name and address needed); delete removes the
    // one shown, named by its position and checked against its content.
    QVariantList printersForView() const;
    Q_INVOKABLE bool addPrinter(const QString &name, const QString &ip, const QString &port);
    // Why Add Printer cannot save these texts; "" when it can.
    Q_INVOKABLE QString printerInputError(const QString &name, const QString &ip, const QString &port) const;
    Q_INVOKABLE void deletePrinter(int index, const QString &printerKey);

    // The swap dialog: where the active order can move, and moving it there
    // (the target becomes the active slot; customer, discount and payment stay).
    Q_INVOKABLE QStringList swapCandidates() const;
    Q_INVOKABLE void swapTo(const QString &target);
    void addExactItemToCart(const Json &id, const QString &name, const QString &sku, qint64 qty, const QString &unit,
                            double price, const QString &variant, const QString &notes);

    // The dialog's cards for a product: [{label, price}], and the variant
    // selected when it opens ({label, price}; "Base" matches no card).
    static QVariantList variantCards(const Json &product);
    static QVariantMap initialVariant(const Json &product);
    static double priceOf(const Json &product, const char *key);
    static bool isLoose(const Json &product);
    static QString productKey(const Json &product);

signals:
    void changed();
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
    void saveCartAndSync();
    void filterProducts();
    void cartsChanged();
    QCoro::Task<void> sendKotTask(Json printer);
    QCoro::Task<void> checkoutTask(ResCheckoutInput input);
    void openReceipt(const res_receipt::Input &receipt);
    QCoro::Task<void> printReceiptTask(QByteArray pdf, QString jobName);
    void storePrinters();
    QCoro::Task<void> createCustomerTask(QString name, QString mobile);
    void triggerKotAnimation();

    MasterCarts m_carts; // declared before the sync, which uses it until it is gone
    std::unique_ptr<LiveCartSync> m_sync;
    bool m_loading = true;
    bool m_online = true;
    Json m_products = Json::array();
    Json m_tables = Json::array();
    Json m_customers = Json::array();
    Json m_taxRates;
    Json m_business;
    QString m_activeSlot;
    std::optional<Json> m_chosenCustomer;
    double m_discountPercent = 0;
    QString m_chosenPaymentMethod = QStringLiteral("CASH");
    std::unique_ptr<ResProductListModel> m_productModel;
    bool m_isSearching = false;
    QString m_searchQuery;
    QString m_selectedCategory = QStringLiteral("All");
    bool m_categoriesExpanded = false;
    bool m_showKotOverlay = false;
    QTimer m_kotOverlayTimer;
    Json m_printerList = Json::array();
    // The ticket built on PRINT KOT, with what it holds and the printers offered.
    struct PendingTicket {
        QString slot;
        QString text;
        Json lines;
        Json items;
        Json printers;
    };
    std::optional<PendingTicket> m_pendingTicket;
    bool m_kotSending = false;
    std::unique_ptr<ResOfflineSales> m_offlineSales;
    bool m_savingCustomer = false;
    // The receipt on show, as built for the dialog, for its PRINT.
    struct ShownReceipt {
        int id = 0;
        res_receipt::Input input;
        Json customer;
        QString paymentMethod;
        QDateTime at;
    };
    std::optional<ShownReceipt> m_shownReceipt;
    int m_lastReceiptId = 0;
    bool m_receiptPrinting = false;

    friend class ResProductListModel;
};
