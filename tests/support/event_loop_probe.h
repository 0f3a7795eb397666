#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

// Ticks every 10 ms on the event loop and keeps the longest gap between two
// ticks: how long the screen would have been frozen.
class EventLoopProbe
{
public:
    EventLoopProbe()
    {
        m_sinceTick.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longestGap = std::max(m_longestGap, m_sinceTick.restart()); });
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longestGap; }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
};

// The process's resident memory in kB (0 where /proc cannot tell).
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}
