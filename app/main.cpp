#include "main.h"

#include "api_service.h"
#include "db_helper.h"
#include "platform/memory.h"
#include "platform/quit_signals.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>
#include <vector>
#include <QPointer>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QSize>

extern void qml_register_types_Kassora();

namespace kassora {

namespace {

// Where a signed-in user lands: the restaurant's home or the shop's.
HomeScreen signedInHome(const Preferences &preferences)
{
    return preferences.getInt(QLatin1String(prefkeys::restaurantMode)).value_or(0) == 1 ? HomeScreen::ResDashboard
                                                                                        : HomeScreen::Dashboard;
}

// Main.qml's name for each home screen, and the file it shows.
struct HomeNames {
    const char *name;
    const char *file;
};

HomeNames namesOf(HomeScreen home)
{
    switch (home) {
    case HomeScreen::Dashboard:
        return {"dashboard", "DashboardScreen.qml"};
    case HomeScreen::ResDashboard:
        return {"resDashboard", "ResDashboardScreen.qml"};
    case HomeScreen::Splash:
        break;
    }
    return {"splash", "SplashScreen.qml"};
}

// A start whose window waits for its first content.
QPointer<QQuickView> g_showWithContent;
// A start whose window has not drawn its first frame yet, and which start it is.
std::optional<QPromise<void>> g_firstFrame;
quint64 g_start = 0;

void finishFirstFrame()
{
    if (std::optional<QPromise<void>> promise = std::exchange(g_firstFrame, std::nullopt))
        promise->finish();
}

// At the first frame, or a while after the window should have shown in any
// case; a window closed first lets them go too. An earlier start's window
// that never drew lets its own go now.
void awaitFirstFrame(QQuickView *view)
{
    finishFirstFrame();
    g_firstFrame.emplace();
    g_firstFrame->start();
    const auto drawn = [start = ++g_start] {
        if (start == g_start)
            finishFirstFrame();
    };
    QObject::connect(view, &QQuickWindow::frameSwapped, view, drawn, Qt::SingleShotConnection);
    QObject::connect(view, &QObject::destroyed, drawn);
    QTimer::singleShot(kShowWindowAtTheLatest * 5, view, drawn);
}

} // namespace

QFuture<void> firstFrameDrawn()
{
    return g_firstFrame ? g_firstFrame->future() : QtFuture::makeReadyFuture();
}

void releaseAfterContentFrame(QQuickView *window, QObject *context, std::function<void()> release,
                              std::chrono::milliseconds atTheLatest)
{
    struct Pending {
        std::function<void()> release;
        QMetaObject::Connection frames;
        void once()
        {
            QObject::disconnect(frames);
            if (release)
                std::exchange(release, nullptr)();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->release = std::move(release);
    pending->frames = QObject::connect(window, &QQuickWindow::frameSwapped, context, [window, pending] {
        if (window->rootObject())
            pending->once();
    });
    QTimer::singleShot(atTheLatest, context, [pending] { pending->once(); });
}

void firstContentReady()
{
    if (QQuickView *view = std::exchange(g_showWithContent, nullptr); view && !view->isVisible())
        view->show();
}

HomeScreen chooseHome(const Preferences *preferences)
{
    if (!preferences)
        return HomeScreen::Splash;
    const std::optional<QString> token = preferences->getString(QLatin1String(prefkeys::authToken));
    if (!token || token->isEmpty())
        return HomeScreen::Splash;
    return signedInHome(*preferences);
}

HomeScreen likelyHome(const Preferences *preferences)
{
    if (!preferences || !preferences->mayHoldToken())
        return HomeScreen::Splash;
    return signedInHome(*preferences);
}

QString homeScreenFile(HomeScreen home)
{
    return QString::fromLatin1(namesOf(home).file);
}

QString homeScreenName(HomeScreen home)
{
    return QString::fromLatin1(namesOf(home).name);
}

namespace {
QString g_uiLanguage; // of the translation installed; empty for English
}

bool installTranslation(const QLocale &locale)
{
    static QTranslator *installed = nullptr;
    auto next = std::make_unique<QTranslator>();
    const bool found = next->load(locale, QStringLiteral("kassora"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    g_uiLanguage.clear();
    if (!found)
        return false;
    g_uiLanguage = next->language();
    installed = next.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

// While the UI thread waits for the secret store and the types, one piece at a
// time with a return to the event loop in between, so the QML type loader's
// calls into this thread are not held up: makes the home screen's fonts (kept
// until the window goes, so the screen's texts find them made), reads the
// network interfaces the first requests ask about, opens the shop's offline
// queue its home reads right after the first frame, and grows the heap by
// what the screen's first frame allocates (its unused part handed back after
// that frame).
class StartWarmup : public QObject
{
public:
    StartWarmup(QQuickView *window, HomeScreen home)
        : QObject(window), m_pending(homeScreenFonts()), m_home(home), m_heap(kFirstFrameHeap)
    {
        QTimer::singleShot(0, this, &StartWarmup::next);
        releaseAfterContentFrame(window, this, [this] { m_heap.release(); });
    }

    // The screen is being made: what is left would only hold it up.
    void finish()
    {
        m_pending.clear();
        m_connectivityRead = m_queueOpened = true;
        m_heap.finish();
    }

private:
    // About what Main.qml, the dashboard and the selling screen with a grid
    // full of cards allocate on this thread after their types are loaded.
    static constexpr std::size_t kFirstFrameHeap = 6 * 1024 * 1024;

    void next()
    {
        if (!m_pending.empty()) {
            (void)QFontMetricsF(m_pending.back()).height();
            m_made.push_back(m_pending.back());
            m_pending.pop_back();
        } else if (!m_connectivityRead) {
            m_connectivityRead = true;
            (void)ServiceRegistry::isOnline();
        } else if (!m_queueOpened) {
            m_queueOpened = true;
            // Only one already there: the secret store may yet say nobody is signed in.
            DatabaseHelper *queue = ServiceRegistry::currentDatabase();
            if (m_home == HomeScreen::Dashboard && queue && QFileInfo::exists(queue->filePath()))
                (void)queue->database(); // a failure is reported where the queue is read
        } else if (!m_heap.step()) {
            return;
        }
        QTimer::singleShot(0, this, &StartWarmup::next);
    }

    std::vector<QFont> m_pending;
    std::vector<QFont> m_made;
    const HomeScreen m_home;
    bool m_connectivityRead = false;
    bool m_queueOpened = false;
    platform::HeapReserve m_heap;
};

void prepareEngine(QQmlEngine *engine)
{
    static bool registered = false;
    if (!registered) {
        qml_register_types_Kassora();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registered = true;
    }
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->setUiLanguage(g_uiLanguage);
}

std::vector<QFont> homeScreenFonts()
{
    struct Face {
        int pixelSize;
        int weight;
    };
    // The bars, fields, pills and product cards of the shop's home.
    static constexpr Face texts[] = {{11, 400}, {11, 700}, {12, 400}, {12, 700}, {13, 700}, {14, 400},
                                     {14, 500}, {14, 700}, {15, 400}, {15, 700}, {15, 900}, {16, 400},
                                     {17, 900}, {18, 900}, {20, 900}, {22, 900}};
    static constexpr int icons[] = {18, 20, 22, 24, 32};
    std::vector<QFont> fonts;
    const QFont base = QGuiApplication::font();
    for (const Face &face : texts) {
        QFont font = base;
        font.setPixelSize(face.pixelSize);
        font.setWeight(QFont::Weight(face.weight));
        fonts.push_back(font);
    }
    for (int size : icons) {
        QFont font = base;
        font.setFamily(QStringLiteral("Material Icons"));
        font.setPixelSize(size);
        fonts.push_back(font);
    }
    return fonts;
}

QCoro::Task<void> appMain(QQuickView *view)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Once per process: the tests choose their own language.
    static const bool translated [[maybe_unused]] = installTranslation(QLocale::system());
    // The drawer's About line reads it.
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(KASSORA_VERSION));

    QPointer<QQuickView> guard(view);
    // Shown once the first screen's types are loaded: an empty window drawn
    // earlier would hold up this thread just when the type loader needs it.
    const auto show = [view] {
        if (!view->isVisible())
            view->show();
    };
    QTimer::singleShot(kShowWindowAtTheLatest, view, show);
    prepareEngine(view->engine());
    // The window's content and the likely home screen compile on the type
    // loader's thread while the store opens (the secret store answers over
    // D-Bus); setSource and the first screen then find them compiled.
    // They belong to the engine, so a window closed meanwhile takes them along.
    std::vector<QPointer<QQmlComponent>> warming;
    const auto warm = [&warming, engine = view->engine()](const QString &file) {
        warming.emplace_back(new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/Kassora/qml/") + file),
                                               QQmlComponent::Asynchronous, engine));
    };
    warm(QStringLiteral("Main.qml"));
    Preferences *preferences = ServiceRegistry::currentPreferences();
    QPointer<StartWarmup> warmup;
    if (preferences) {
        // Runs until it waits for the secret store; the rest of the store is read by then.
        QCoro::Task<void> opening = preferences->open();
        const HomeScreen likely = likelyHome(preferences);
        warm(homeScreenFile(likely));
        // A font's first use is a fontconfig match and a FreeType set-up, and
        // a fresh heap takes a page fault every 4 KiB, on this thread, which
        // now mostly waits for the secret store and the types.
        if (likely != HomeScreen::Splash)
            warmup = new StartWarmup(view, likely);
        co_await std::move(opening);
    } else {
        warm(homeScreenFile(HomeScreen::Splash));
    }
    if (!guard)
        co_return;
    const HomeScreen home = chooseHome(preferences);
    // The types finish loading on their thread while this one makes the fonts.
    for (const QPointer<QQmlComponent> &component : warming) {
        while (guard && component && component->isLoading()) {
            co_await qCoro(component.data(), &QQmlComponent::statusChanged);
            // Resumed inside the component's own signal, which must end before
            // the screen is made and the component deleted.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
    if (!guard)
        co_return;

    if (warmup)
        warmup->finish();
    // The shop's home waits for its catalogue: shown before it, the window
    // would draw the screen without its cards first and the cards a frame later.
    if (home == HomeScreen::Dashboard) {
        g_showWithContent = view;
        awaitFirstFrame(view);
    } else {
        show();
    }
    // Installing the content must not resize the window.
    const QSize size = view->size();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("home"), homeScreenName(home)}});
    view->setSource(QUrl(QStringLiteral("qrc:/Kassora/qml/Main.qml")));
    view->resize(size);
    // The home screen is made by now; the compiled types stay cached.
    for (const QPointer<QQmlComponent> &component : warming)
        delete component.data();
    for (const QQmlError &error : view->errors())
        qWarning().noquote() << error.toString();
}

int runUntilQuit(QQuickView *view, std::chrono::milliseconds limit)
{
    QPointer<QQuickView> window(view);
    // The handler holds a guarded pointer, since a signal may arrive after the view is gone;
    // quit() then still ends the loop.
    platform::quitOnTerminationSignals(qApp, [window] {
        if (window)
            window->close();
        QCoreApplication::quit();
    });
    const int code = QCoreApplication::exec();
    // The screens go now, not after the event loop: what they send on their
    // way out still has a loop to be sent on.
    if (window)
        window->setSource(QUrl());
    // exec() has returned, so a local loop keeps network events moving. It checks every 10 ms and
    // ends at the first tick with no detached request left or the limit passed, about 3 seconds by
    // default. With nothing outstanding there is no wait.
    if (ApiService::detachedRequests() > 0) {
        const QDeadlineTimer deadline(limit);
        QEventLoop loop;
        QTimer check;
        check.setInterval(10);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (ApiService::detachedRequests() == 0 || deadline.hasExpired())
                loop.quit();
        });
        check.start();
        loop.exec();
    }
    return code;
}

} // namespace kassora
