#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include "api_service.h"

// What the retail and the restaurant home frames share: the selected tab,
// the signed-in user's name for the drawer, and sign-out.
class HomeScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE onItemTapped NOTIFY changed)
    Q_PROPERTY(QString appBarTitle READ appBarTitle NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
public:
    QString userName() const { return m_userName; }
    int selectedIndex() const { return m_selectedIndex; }
    bool loggingOut() const { return m_loggingOut; }
    virtual QString appBarTitle() const = 0;

    Q_INVOKABLE virtual void onItemTapped(int index);
    // Run by "Logout" in the drawer, without confirmation.
    Q_INVOKABLE void handleLogout();
    QCoro::Task<void> handleLogoutTask();

signals:
    void changed();
    void loggedOut();

protected:
    HomeScreenState(QString initialName, QString absentName, int initialIndex, QObject *parent);
    void loadUserData();

    int m_selectedIndex = 0;

private:
    ApiService m_api;
    QString m_userName;
    QString m_absentName;
    bool m_loggingOut = false;
};
