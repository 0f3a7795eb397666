#pragma once

#include <QtQml/qqmlregistration.h>

#include "../home_screen.h"

// The restaurant home: Tables, POS and Sales History tabs; always opens on Tables.
class ResDashboardScreenState : public HomeScreenState
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ResDashboardScreenState(QObject *parent = nullptr);
    QString appBarTitle() const override;
};
