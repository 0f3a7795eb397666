/*
 * Sets up the restaurant staff home screen and picks its app bar title from m_selectedIndex, with
 * a general title for any index outside 0 to 2.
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
        return QStringLiteral("TABLE MANAGEMENT");
    case 1:
        return QStringLiteral("RESTAURANT POS");
    case 2:
        return QStringLiteral("SALES HISTORY");
    default:
        return QStringLiteral("RESTAURANT SYSTEM");
    }
}
