#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"

#include <optional>

// One section's cards for a Repeater, one role `cardData` (the map dineInCards()
// gives). A poll that changes one table changes that row only, so the other
// cards are not made again; tables added or removed reset the list.
class BoardCards : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_cards.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_cards.size()); }
    void setCards(QVariantList cards);

signals:
    void countChanged();

private:
    QVariantList m_cards;
};

// The "Tables" tab: every dine-in table and every open pickup or delivery
// order as the server sees them, kept current by a poll that also copies the
// server's carts into the stored master carts map. Dialogs name an entry by
// its list and name (`entryKey`), never by its position, since a poll
// replaces both lists.
class ResTablesBoardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QVariantList dineInCards READ dineInCards NOTIFY changed)
    Q_PROPERTY(QVariantList specialCards READ specialCards NOTIFY changed)
    // The same cards as models, for the screen.
    Q_PROPERTY(BoardCards *dineInModel READ dineInModel CONSTANT)
    Q_PROPERTY(BoardCards *specialModel READ specialModel CONSTANT)
public:
    struct Options {
        int pollMs = 2000;
        // A poll still waiting this long is given up and its late answer dropped.
        int pollAbandonMs = 10000;
    };
    // For boards created from now on; tests shorten the times.
    static void setOptions(const Options &options);

    explicit ResTablesBoardState(QObject *parent = nullptr);
    ~ResTablesBoardState() override;

    bool loading() const { return m_loading; }
    bool submitting() const { return m_submitting; }
    // The cards: [{name, occupied, totalText, floorName, entryKey}].
    QVariantList dineInCards() const;
    QVariantList specialCards() const;
    BoardCards *dineInModel() { return &m_dineInModel; }
    BoardCards *specialModel() { return &m_specialModel; }

    // The full load: the progress indicator until the server answers, or
    // what the terminal stored when it does not.
    Q_INVOKABLE void loadTables();
    // One poll tick; skipped while an earlier poll is still waiting.
    void silentPoll();

    // The bill dialog's content, as the entry is now: {empty: true} (and the
    // "Table is empty." snack bar) for a free table without lines, else
    // {floorText, name, lines: [{qtyText, name, notes, unitText, amountText}],
    // subtotalText, taxesText ("" without taxes), totalText}. An empty map
    // when the entry is gone.
    Q_INVOKABLE QVariantMap billFor(const QString &entryKey);
    // Where an entry's order can move: [{name, icon ("delivery", "pickup",
    // "table"), occupied, targetKey}], orders first, never the entry itself.
    Q_INVOKABLE QVariantList swapCandidates(const QString &entryKey) const;
    // Moves the source's lines after the target's, on the board and in the
    // stored map, and pushes the map. False (and nothing changed) when either
    // entry is gone or both have the same name.
    Q_INVOKABLE bool swapTo(const QString &sourceKey, const QString &targetKey);
    // The "Create New Table" dialog's CREATE.
    Q_INVOKABLE void createTable(const QString &name, const QString &floor);
    // TAKE ORDER on a free table, ADD ITEMS on a booked one's bill: the POS
    // tab is to open with that slot active (openPos asks the dashboard).
    Q_INVOKABLE void orderAt(const QString &entryKey);

    const Json &dineInTables() const { return m_dineInTables; }
    const Json &specialOrders() const { return m_specialOrders; }
    const Json &taxRates() const { return m_taxRates; }

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);
    // A table was created: the create dialog closes.
    void closeCreateDialog();
    // A swap was made: the swap dialog and the bill it came from close.
    void closeTableDialogs();
    void openPos();

private:
    QCoro::Task<void> loadTask(qint64 serial);
    QCoro::Task<void> pollTask(qint64 serial);
    void loadLocalFallback();
    QCoro::Task<void> swapTask(QString source, QString target, Json lines);
    QCoro::Task<void> createTask(QString name, QString floor);
    // Takes the lists and rates of an answer; false (nothing taken) when
    // they cannot be used.
    // `changed`, when given, says whether the lists or rates differ from before.
    bool applyAnswer(Json data, bool *changed = nullptr);
    Json *entryOf(const QString &entryKey);
    const Json *entryOf(const QString &entryKey) const;

    bool m_loading = true;
    bool m_submitting = false;
    Json m_dineInTables = Json::array();
    Json m_specialOrders = Json::array();
    Json m_taxRates;
    BoardCards m_dineInModel;
    BoardCards m_specialModel;
    Options m_options;
    QTimer m_pollTimer;
    qint64 m_loadSerial = 0;
    qint64 m_pollSerial = 0; // the poll whose answer is awaited, 0 for none
    qint64 m_pollCount = 0;
    // The last poll's lists are in the store: the same answer again stores nothing.
    bool m_pollStored = false;
    QElapsedTimer m_pollStarted;
};
