#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class Preferences;
class QLocale;
class QFont;
class QQmlEngine;
class QQuickView;

namespace kassora {

enum class HomeScreen { Splash, Dashboard, ResDashboard };

// The first screen: a stored non-empty token opens the home of the user's
// mode (restaurant_mode 1 → restaurant), otherwise the splash screen.
HomeScreen chooseHome(const Preferences *preferences);
// The home chooseHome will give once the secret store has answered, guessed
// from the store alone: signed in when a token is kept in the secret store.
HomeScreen likelyHome(const Preferences *preferences);
QString homeScreenFile(HomeScreen home);
QString homeScreenName(HomeScreen home);

// The library's entry. Expects the platform services to be registered on
// ServiceRegistry::current(); opens the preference store, picks the first
// screen and installs MyApp as the view's content without resizing it. Shows
// the window once the first screen's types are loaded, just before the content
// is installed, or kShowWindowAtTheLatest after the call if that is sooner.
// The shop's home is shown once its selling screen has its stored catalogue
// in (firstContentReady()), so the first frame has the cards.
inline constexpr std::chrono::milliseconds kShowWindowAtTheLatest{200};
QCoro::Task<void> appMain(QQuickView *view);

// Finished once the window of a start in progress has drawn its first frame,
// or at once when no start waits for one: what a home screen starts at once
// that its first frame does not need (its requests to the server) waits for it.
QFuture<void> firstFrameDrawn();

// Calls `release` once, on `context`'s thread, after the first frame `window`
// draws with its content installed (an empty window shown early does not
// count), or `atTheLatest` from now for a window never drawn (minimised, no display).
void releaseAfterContentFrame(QQuickView *window, QObject *context, std::function<void()> release,
                              std::chrono::milliseconds atTheLatest = std::chrono::milliseconds(3000));

// The selling screen has set the catalogue it keeps, or knows it has none to
// read quickly: a start waiting to show its window shows it now. UI thread;
// at any other time it does nothing.
void firstContentReady();

// Runs the program's event loop until it quits: on closing the last window,
// or on SIGTERM / SIGINT, which close the window the same way. Then the
// screens are closed while requests can still go out (a cart push still in
// its delay is sent), waiting for those at most `limit`. The exit code.
int runUntilQuit(QQuickView *view, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// Shows the interface in the first of `locale`'s languages that has a
// translation (the program passes the desktop's: LANGUAGE, LC_MESSAGES, LANG),
// replacing the one installed before; English, the source, needs none. Money,
// numbers and dates keep their fixed forms whatever the language. Whether a
// translation was found.
bool installTranslation(const QLocale &locale);

// The fonts the home screens lay their first texts out in (sizes and weights
// of the application font, and the icon font's sizes). A start with a stored
// session makes them while it waits for the secret store and the QML types;
// one missing here is only made later, on first use.
std::vector<QFont> homeScreenFonts();

// Makes the Kassora QML module and its import path known to an engine
// (the host and the UI tests).
void prepareEngine(QQmlEngine *engine);

} // namespace kassora
