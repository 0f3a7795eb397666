#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <functional>

namespace bench {

// Runs the event loop until done() holds. Unlike QTest::qWaitFor it never
// sleeps between events (that adds up to 10 ms to every wait), so a timed
// wait measures the work and the I/O, not the waiting.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer pulse; // wakes the loop now and then, so the deadline is noticed
    pulse.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace bench
