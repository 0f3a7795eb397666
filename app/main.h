#pragma once

#include <QCoroTask>
#include <QString>

class Preferences;
class QQmlEngine;
class QQuickView;

namespace kassora {

enum class HomeScreen { Splash, Dashboard, ResDashboard };

// The first screen: a stored non-empty token opens the home of the user's
// mode (restaurant_mode 1 → restaurant), otherwise the splash screen.
HomeScreen chooseHome(const Preferences *preferences);
QString homeScreenName(HomeScreen home);

// The library's entry. Expects the platform services to be registered on
// ServiceRegistry::current(); opens the preference store, picks the first
// screen and installs MyApp as the view's content without resizing it.
QCoro::Task<void> appMain(QQuickView *view);

// Makes the Kassora QML module and its import path known to an engine
// (the host and the UI tests).
void prepareEngine(QQmlEngine *engine);

} // namespace kassora
