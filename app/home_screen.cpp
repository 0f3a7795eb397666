/*
 * Holds the selected tab, the drawer's user name and the sign-out state. A change is stored first
 * and then announced through changed(), the signal shared by the properties, so bindings read the
 * new values. Sign-out is a coroutine that can outlive the screen.
 */
#include "home_screen.h"

#include "platform/service_registry.h"
#include "preferences.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

HomeScreenState::HomeScreenState(QString initialName, QString absentName, int initialIndex, QObject *parent)
    : QObject(parent)
    , m_selectedIndex(initialIndex)
    , m_userName(std::move(initialName))
    , m_absentName(std::move(absentName))
{
    // Not waited for: the frame shows at once with the placeholder name.
    QTimer::singleShot(0, this, &HomeScreenState::loadUserData);
}

void HomeScreenState::loadUserData()
{
    Preferences *store = ServiceRegistry::currentPreferences();
    // A missing store and a missing name both end in m_absentName.
    const std::optional<QString> name = store ? store->getString(QLatin1String(prefkeys::userName)) : std::nullopt;
    m_userName = name.value_or(m_absentName);
    emit changed();
}

void HomeScreenState::onItemTapped(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit changed();
}

void HomeScreenState::handleLogout()
{
    // The task runs up to its first co_await at once, so m_loggingOut is already set when a second
    // tap arrives.
    if (m_loggingOut)
        return;
    handleLogoutTask();
}

QCoro::Task<void> HomeScreenState::handleLogoutTask()
{
    // Turns null if the screen is destroyed during the request; members may be touched after the
    // await only once it has been checked.
    QPointer<HomeScreenState> self(this);
    m_loggingOut = true;
    emit changed();
    try {
        co_await m_api.logout();
    } catch (const ApiError &error) {
        // The request never reached the server: the session stays as it was.
        qWarning().noquote() << "Kassora: sign-out failed:" << error.message();
        if (self) {
            m_loggingOut = false;
            emit changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_loggingOut = false;
    emit changed();
    emit loggedOut();
}
