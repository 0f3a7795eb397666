#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "api_service.h"
#include "catalogue.h"
#include "common/json.h"

#include <memory>
#include <optional>
#include <vector>

class PosScreenState;

// The products that pass the search and the category, for the grid.
class ProductListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by PosScreenState")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SkuRole,
        PriceTextRole,
        StockTextRole,
        OutOfStockRole,
        InCartRole,
        QuantityInCartRole,
        LooseRole,
    };

    explicit ProductListModel(PosScreenState *state);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int kMaxChangeRuns = 256;

    // Rows ascending in catalogue order. A new catalogue resets the model;
    // a new search removes and inserts rows, so the cards that stay are kept.
    void setRows(std::vector<int> rows, bool reset);
    const std::vector<int> &rows() const { return m_rows; }
    int catalogueIndex(int row) const;
    void cartChanged();

private:
    PosScreenState *m_state;
    std::vector<int> m_rows; // indices into the catalogue
    // While rows change: m_rows holds the rows done, these the old rows still to go.
    const std::vector<int> *m_rest = nullptr;
    size_t m_restAt = 0;
};

// The shop's selling screen: catalogue, search and categories, cart, held
// carts, checkout and new customers.
class PosScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY changed)
    Q_PROPERTY(bool categoriesExpanded READ categoriesExpanded NOTIFY changed)
    Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
    Q_PROPERTY(ProductListModel *products READ products CONSTANT)
    Q_PROPERTY(QVariantList cart READ cartForView NOTIFY changed)
    Q_PROPERTY(int cartLineCount READ cartLineCount NOTIFY changed)
    Q_PROPERTY(QVariantList heldCarts READ heldCartsForView NOTIFY changed)
    Q_PROPERTY(QVariantList customers READ customersForView NOTIFY changed)
    Q_PROPERTY(double cartTotal READ cartTotal NOTIFY changed)
    Q_PROPERTY(double globalDiscount READ globalDiscount NOTIFY changed)
    Q_PROPERTY(double finalTotal READ finalTotal NOTIFY changed)
    Q_PROPERTY(QString selectedCustomerId READ selectedCustomerId NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY changed)
    Q_PROPERTY(bool savingCustomer READ savingCustomer NOTIFY changed)
public:
    static constexpr int kMaxHeldCarts = 5;

    explicit PosScreenState(QObject *parent = nullptr);
    ~PosScreenState() override;

    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString selectedCategory() const { return m_selectedCategory; }
    bool categoriesExpanded() const { return m_categoriesExpanded; }
    QStringList categories() const { return m_categories; }
    ProductListModel *products() { return &m_model; }
    QVariantList cartForView() const;
    int cartLineCount() const { return int(m_cart.size()); }
    QVariantList heldCartsForView() const;
    QVariantList customersForView() const;
    double cartTotal() const;
    double globalDiscount() const { return m_globalDiscount; }
    double finalTotal() const;
    QString selectedCustomerId() const { return m_selectedCustomer.value_or(QString()); }
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    bool savingCustomer() const { return m_savingCustomer; }

    const Json &cart() const { return m_cart; }
    const Json &heldCarts() const { return m_heldCarts; }
    const Catalogue &catalogue() const { return m_catalogue; }

    // Catalogue
    Q_INVOKABLE void loadData();
    QCoro::Task<void> loadDataTask();
    // A catalogue read or built on a worker, with what is to be stored of it.
    struct Loaded {
        Catalogue catalogue;
        QByteArray snapshot; // its binary copy, when one is to be saved
        QByteArray snapshotId;
        QByteArray cacheText; // the JSON to cache, from the server's answer
        static std::shared_ptr<Loaded> withSnapshot(Catalogue catalogue);
    };
    static QCoro::Task<void> keepSnapshot(QByteArray snapshot, QByteArray id, quint64 since);
    void filterProducts();
    Q_INVOKABLE void tapAllCategories();
    Q_INVOKABLE void selectCategory(const QString &category);

    // Cart; `row` is a row of the product grid, read at once. The quantity
    // modal outlives the grid's rows (the search is cleared, the catalogue
    // reloads), so it names its product by key: the product's `id` as JSON text.
    Q_INVOKABLE void handleProductTap(int row);
    Q_INVOKABLE bool addToCartFromModal(const QString &productKey, const QString &mode, const QString &quantityText);
    static QString productKey(const CatalogueProduct &product);
    bool addToCart(int catalogueIndex, const QString &mode, double quantity);
    Q_INVOKABLE void removeFromCart(int lineIndex);
    Q_INVOKABLE void removeOneOfProduct(int row);
    double getQuantityInCart(const Json &productId) const;
    Q_INVOKABLE void holdCart();
    Q_INVOKABLE void restoreCart(int heldIndex);
    // Enter in the search field: with exactly one product shown, tap it.
    Q_INVOKABLE void submitSearch();

    // Checkout
    Q_INVOKABLE void setLineDiscount(int lineIndex, const QString &text);
    Q_INVOKABLE void removeLine(int lineIndex);
    Q_INVOKABLE void setGlobalDiscountText(const QString &text);
    Q_INVOKABLE void selectCustomer(const QString &customerId);
    Q_INVOKABLE void checkout();
    QCoro::Task<void> checkoutTask();
    Q_INVOKABLE void saveNewCustomer(const QString &name, const QString &mobile);
    QCoro::Task<void> saveNewCustomerTask(QString name, QString mobile);

    // "PRINT" in the receipt dialog: the receipt as an 80 mm PDF through the
    // system print dialog. Cancelling is not an error.
    Q_INVOKABLE void printReceipt(const QString &receiptJson);
    QCoro::Task<void> printReceiptTask(QString receiptJson);

    // Rows for a receipt, ready for display (see RetailReceipt).
    static QVariantMap receiptForView(const Json &receipt);

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);
    void showQuantityModal(const QString &productKey, const QString &name, const QString &priceText,
                           const QString &stockText);
    // The catalogue was replaced while the modal may be open for this product.
    void updateQuantityModal(const QString &productKey, const QString &name, const QString &priceText,
                             const QString &stockText);
    void closeQuantityModal(const QString &productKey);
    void closeCheckout();
    void closeNewCustomer();
    // invoice, customerName, lines, billAmount, previousBalance, newBalance, paymentMethod, globalDiscount
    void showReceiptDialog(const QVariantMap &receipt);

private:
    void setCatalogue(Catalogue catalogue);
    int catalogueIndexOfRow(int row) const;
    int catalogueIndexOfKey(const QString &key) const;
    void refreshQuantityModal();
    Json heldFromCurrent() const;
    void resetSale();
    void cartChanged();

    ApiService m_api;
    Catalogue m_catalogue;
    ProductListModel m_model;
    // What the shown rows were filtered by, so a longer query narrows them.
    std::optional<QString> m_shownQuery;
    QString m_shownCategory;
    bool m_catalogueReplaced = false;
    QStringList m_categories;
    Json m_cart = Json::array();
    Json m_heldCarts = Json::array();
    QString m_selectedCategory = QStringLiteral("All");
    bool m_categoriesExpanded = false;
    QString m_searchText;
    double m_globalDiscount = 0;
    std::optional<QString> m_selectedCustomer;
    QString m_paymentMethod = QStringLiteral("cash");
    bool m_loading = true;
    bool m_sending = false;
    bool m_savingCustomer = false;
    QString m_quantityModalKey; // the product the quantity modal was last opened for
};
