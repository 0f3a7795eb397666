#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ResPosScreenState;

// The dish search and categories of the ordering screen (posState.search):
// the grid shows a dish when its name or `sku` holds the query (any case)
// and its `sku` is the category ("All": any).
class ResPosSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchingChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool categoriesExpanded READ categoriesExpanded NOTIFY categoryChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY categoriesChanged)
public:
    explicit ResPosSearch(ResPosScreenState &screen);

    bool searching() const { return m_searching; }
    void setSearching(bool searching);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString selectedCategory() const { return m_selectedCategory; }
    bool categoriesExpanded() const { return m_categoriesExpanded; }
    // The distinct non-empty `sku` values in order of first appearance.
    QStringList categories() const { return m_categories; }
    Q_INVOKABLE void tapAllCategories();
    Q_INVOKABLE void selectCategory(const QString &category);

    // The menu was replaced: categories anew, and the grid filtered again.
    void menuChanged();
    // The rows of the menu the grid shows now.
    void filter();

signals:
    void searchingChanged();
    void queryChanged();
    void categoryChanged();
    void categoriesChanged();

private:
    ResPosScreenState &m_screen;
    bool m_searching = false;
    QString m_query;
    QString m_selectedCategory = QStringLiteral("All");
    bool m_categoriesExpanded = false;
    QStringList m_categories;
};
