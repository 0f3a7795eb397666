/*
 * Narrows the dishes of the ordering grid by search text and category. Changes to the search, the
 * category or the menu end in filter(), which reads the products afresh and hands the product
 * model row indices, not copies of dishes.
 */
#include "res_pos_search.h"

#include "res_pos_screen.h"

ResPosSearch::ResPosSearch(ResPosScreenState &screen)
    : m_screen(screen)
{
}

void ResPosSearch::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    // Closing the search drops its text, so no query goes on narrowing the grid after the search
    // is gone.
    if (!searching && !m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    filter();
    emit searchingChanged();
}

void ResPosSearch::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    filter();
    emit queryChanged();
}

void ResPosSearch::tapAllCategories()
{
    m_selectedCategory = QStringLiteral("All");
    m_categoriesExpanded = !m_categoriesExpanded;
    filter();
    emit categoryChanged();
}

void ResPosSearch::selectCategory(const QString &category)
{
    m_selectedCategory = category;
    filter();
    emit categoryChanged();
}

void ResPosSearch::menuChanged()
{
    QStringList found;
    for (const Json &product : m_screen.products()) {
        const QString sku = json::memberText(product, "sku");
        if (!sku.isEmpty() && !found.contains(sku))
            found.append(sku);
    }
    // The comparison includes the order, so the signal stays quiet when a new menu yields the same
    // categories. The rows are still filtered again, because the dishes may differ.
    if (found != m_categories) {
        m_categories = std::move(found);
        emit categoriesChanged();
    }
    filter();
}

void ResPosSearch::filter()
{
    const QString query = m_query.toLower();
    const Json &products = m_screen.products();
    std::vector<size_t> rows;
    for (size_t i = 0; i < products.size(); ++i) {
        const Json &product = products[i];
        // A dish the grid can show and the cart can take: an integer id and a name.
        if (!product.is_object() || !product.value("id", Json()).is_number_integer()
            || !product.value("name", Json()).is_string())
            continue;
        const QString sku = json::memberText(product, "sku");
        if (!query.isEmpty() && !json::memberText(product, "name").toLower().contains(query)
            && !sku.toLower().contains(query))
            continue;
        // The category must match exactly, unlike the query: with "Pizza" chosen, a dish whose
        // `sku` is "pizza" is left out.
        if (m_selectedCategory != QLatin1String("All") && sku != m_selectedCategory)
            continue;
        rows.push_back(i);
    }
    m_screen.productModel()->setRows(std::move(rows));
}
