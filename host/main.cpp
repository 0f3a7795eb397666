#include "generated_plugin_registrant.h"

#include "main.h"
#include "platform/font_config.h"
#include "platform/library_preload.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/profile_lock.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <thread>

namespace {

// About what the QML type loader's thread allocates while it loads the first
// screen's types.
constexpr std::size_t kTypeLoaderHeap = 4 * 1024 * 1024;
// How long the window waits for the start's worker to end, so that the
// loader's thread is made after it.
constexpr std::chrono::milliseconds kReadAheadWait{10};

// Two terminals on one profile would overwrite each other's preference store
// and offline queue, so the second one stops. The lock is held until exit.
bool lockProfile(platform::ProfileLock &lock, const QString &profile)
{
    switch (lock.tryLock(profile + QStringLiteral("/kassora.lock"))) {
    case platform::ProfileLock::Result::Locked:
        return true;
    case platform::ProfileLock::Result::HeldByAnother:
        std::fprintf(stderr, "Kassora is already running for this profile (%s).\n",
                     qUtf8Printable(QDir::toNativeSeparators(profile)));
        return false;
    case platform::ProfileLock::Result::Unavailable:
        break;
    }
    // An unwritable profile fails later where it is written; not a reason to refuse.
    std::fprintf(stderr, "Kassora: cannot lock the profile folder (%s); starting anyway.\n",
                 qUtf8Printable(QDir::toNativeSeparators(profile)));
    return true;
}

// --help and --version answer on the console and change nothing: no window,
// no display, no profile touched. Every other argument is left to Qt.
bool answeredOnConsole(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::printf("Kassora %s\n", KASSORA_VERSION);
            return true;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: kassora [--help] [--version]\n"
                        "Kassora: point of sale for shops and restaurants.\n"
                        "\n"
                        "  -h, --help     show this help and exit\n"
                        "  -v, --version  show the version and exit\n"
                        "\n"
                        "Everything else is set inside the program. The back office's address\n"
                        "comes from KASSORA_API_BASE_URL, else api_base_url in\n"
                        "$XDG_CONFIG_HOME/Kassora/settings.ini. QT_LOGGING_RULES=\"kassora.*.debug=true\"\n"
                        "writes diagnostics to the console.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredOnConsole(argc, argv))
        return EXIT_SUCCESS;
    // Before the application object, so a refused start opens no window and
    // does not even reach the display.
    const QString profile = paths::configDir();
    QDir().mkpath(profile);
    platform::ProfileLock profileLock;
    if (!lockProfile(profileLock, profile))
        return EXIT_FAILURE;

    // A worker reads fontconfig's configuration and cache, loads the plug-ins
    // the first screen imports and grows its heap by what the QML type
    // loader's thread allocates at start, while the application object
    // connects to the display; then it fills Qt's font list and ends. glibc
    // gives the next new thread the heap an ended one left, so the loader's
    // thread, made once the worker has ended, finds its pages mapped instead
    // of extending its heap a few pages at a time.
    const bool withStore = QFileInfo::exists(Preferences::filePathIn(profile));
    platform::HeapReserve loaderHeap(kTypeLoaderHeap);
    std::binary_semaphore appMade(0);
    std::binary_semaphore readAheadDone(0);
    std::thread readAhead([&appMade, &readAheadDone, &loaderHeap, withStore] {
        platform::loadFontConfig();
        platform::preloadStartLibraries(withStore);
        while (loaderHeap.step()) {
        }
        appMade.acquire();
        (void)QFontDatabase::families();
        readAheadDone.release();
    });

    // A widgets application, for the system print dialog.
    QApplication app(argc, argv);
    appMade.release();
    struct Join {
        std::thread &thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinReadAhead{readAhead};
    QGuiApplication::setApplicationName(QStringLiteral("Kassora"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kassora"));
    // Wayland shells match the window to the installed desktop entry by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.kassora.Kassora"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // Declared first, so the services outlive the window and its screens.
    ServiceRegistry services;
    ServiceRegistry::setCurrent(&services);
    RegisterGeneratedPlugins(&services);

    // A worker still busy by then (a cold disk) is joined at exit instead,
    // and the loader makes its own heap; the first text waits for the font list.
    if (readAheadDone.try_acquire_for(kReadAheadWait))
        readAhead.join();
    // One resizable main window; the app library installs its content.
    QQuickView window;
    window.setTitle(QStringLiteral("Kassora"));
    window.resize(1280, 800);
    window.setMinimumSize(QSize(360, 480));

    QObject::connect(window.engine(), &QQmlEngine::quit, &app, &QGuiApplication::quit);
    // What the loader did not use goes back after the first frame.
    kassora::releaseAfterContentFrame(&window, &window, [&loaderHeap] { loaderHeap.release(); });
    kassora::appMain(&window); // and shows the window
    return kassora::runUntilQuit(&window);
}
