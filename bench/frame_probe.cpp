// Compiled beside host/main.cpp into bench_host, so the bench starts Kassora
// exactly as the program does. Prints one line on stdout at the first frame
// showing the splash or sign-in screen ("frame splash") and at the first
// frame with product cards on the selling screen ("frame pos"), for
// bench_startup.
#include "quick_find.h"

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

class FrameProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    // Attaches to the first Qt Quick window as its platform window is made,
    // before it can draw a frame.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched)) {
                QCoreApplication::instance()->removeEventFilter(this);
                m_window = window;
                // The scene is read after the frame's sync, while the GUI thread is held.
                connect(window, &QQuickWindow::afterSynchronizing, this, &FrameProbe::inspect, Qt::DirectConnection);
                connect(window, &QQuickWindow::frameSwapped, this, &FrameProbe::report, Qt::DirectConnection);
            }
        }
        return false;
    }

private:
    struct Sight {
        const char *label;
        std::atomic<bool> seen = false;
        bool reported = false;
    };

    void inspect()
    {
        QQuickItem *root = m_window->contentItem();
        if (!m_splash.seen
            && (bench::findShown(root, QStringLiteral("splashScreen")) || bench::findShown(root, QStringLiteral("loginScreen"))))
            m_splash.seen = true;
        if (!m_pos.seen && bench::findShown(root, QStringLiteral("productCard0")))
            m_pos.seen = true;
    }

    void report()
    {
        for (Sight *sight : {&m_splash, &m_pos}) {
            if (sight->seen && !sight->reported) {
                sight->reported = true;
                std::printf("frame %s\n", sight->label);
                std::fflush(stdout);
                // For a profile of the start alone: perf record stops here.
                if (qgetenv("KASSORA_BENCH_EXIT_AT") == sight->label)
                    std::_Exit(0);
            }
        }
    }

    QQuickWindow *m_window = nullptr;
    Sight m_splash{"splash"};
    Sight m_pos{"pos"};
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new FrameProbe(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
