#include "dashboard_screen.h"

DashboardScreenState::DashboardScreenState(QObject *parent)
    : HomeScreenState(QStringLiteral("Salesman"), QStringLiteral("Salesman"), 1, parent)
{
}

QString DashboardScreenState::appBarTitle() const
{
    switch (m_selectedIndex) {
    case 0:
        return QStringLiteral("DASHBOARD");
    case 1:
        return {}; // the POS screen has its own bar
    case 2:
        return QStringLiteral("DIRECT PAY");
    case 3:
        return QStringLiteral("CASH OUT");
    default:
        return QStringLiteral("Kassora");
    }
}
