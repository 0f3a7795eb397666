/*
 * Gives the restaurant home its fixed staff labels and an app bar title that follows the selected
 * tab, with a general title for other indexes.
 */
#include "dashboard.h"

ResDashboardScreenState::ResDashboardScreenState(QObject *parent)
    : HomeScreenState(QStringLiteral("Staff"), QStringLiteral("Restaurant Staff"), 0, parent)
{
}

QString ResDashboardScreenState::appBarTitle() const
{
    switch (m_selectedIndex) {
    case 0:
        return tr("TABLE MANAGEMENT");
    case 1:
        return tr("RESTAURANT POS");
    case 2:
        return tr("SALES HISTORY");
    default:
        return tr("RESTAURANT SYSTEM");
    }
}
