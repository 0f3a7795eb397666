#pragma once

#include <QtQml/qqmlregistration.h>

#include "home_screen.h"

// The retail home: Home, POS, Direct-Pay and Cash Out tabs.
class DashboardScreenState : public HomeScreenState
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DashboardScreenState(QObject *parent = nullptr);
    QString appBarTitle() const override;
};
