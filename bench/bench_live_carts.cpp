// A dish tapped on terminal A, seen on terminal B: two restaurant terminal
// processes (res_terminal, the real screens offscreen) and the reference back
// office in a network namespace of their own, with a broadcast route so the
// datagrams flow. A stamps the monotonic time just before its tap; B answers
// with the time of the first frame whose card shows the new count. 5 taps of
// warm-up, then 30; the p50 and p99 of B's time minus A's.
// Baseline: a bare datagram on the same route, one QUdpSocket to another in
// this process, from writeDatagram to readyRead.
// Needs root: bench/run starts it through tests/support/netns-run.
#include "e2e_support.h"
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char *const kP50 = "A dish tapped on terminal A seen on terminal B over UDP, p50 of 30";
const char *const kP99 = "A dish tapped on terminal A seen on terminal B over UDP, p99 of 30";

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(rank, values.size() - 1)];
}

int failAll(const QString &why)
{
    std::fprintf(stderr, "bench_live_carts: %s\n", qPrintable(why));
    for (const char *figure : {kP50, kP99})
        bench::reportFailure(figure, why.toStdString());
    return 1;
}

// One bare datagram to 255.255.255.255 on a port of its own, to its readyRead.
std::vector<double> bareDatagrams(int count)
{
    QUdpSocket receiver;
    QUdpSocket sender;
    std::vector<double> ms;
    if (!receiver.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return ms;
    const quint16 port = receiver.localPort();
    const QByteArray payload(600, 'x'); // about one cart's map
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        sender.writeDatagram(payload, QHostAddress::Broadcast, port);
        if (!QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 2000))
            return {};
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();
        QTest::qWait(20);
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS"))
        return failAll(QStringLiteral("needs a network namespace of its own (root, through netns-run)"));
    if (!e2e::run({"ip", "link", "set", "lo", "up"}) || !e2e::addBroadcastRoute())
        return failAll(QStringLiteral("cannot set up the namespace's links"));

    e2e::BackOffice backOffice;
    if (!backOffice.start())
        return failAll(QStringLiteral("the back office did not start"));
    e2e::Terminal a(backOffice.apiUrl());
    e2e::Terminal b(backOffice.apiUrl());
    if (a.nextLine() != QLatin1String("ready") || b.nextLine() != QLatin1String("ready"))
        return failAll(QStringLiteral("a terminal did not start: ") + a.errors() + b.errors());
    const QString table = a.ask(QStringLiteral("active"));
    if (table != b.ask(QStringLiteral("active")))
        return failAll(QStringLiteral("the terminals opened different slots"));

    const QString dish = QStringLiteral("Paneer Tikka");
    std::vector<double> latencies;
    const int warmUp = 5, measured = 30;
    for (int tap = 1; tap <= warmUp + measured; ++tap) {
        QString seen;
        b.send(QStringLiteral("watch %1 %2").arg(tap).arg(dish), [&seen](const QString &line) { seen = line; });
        const QString tapped = a.ask(QStringLiteral("stamp dish_") + dish);
        if (!tapped.startsWith(QLatin1String("tapped ")))
            return failAll(QStringLiteral("A could not tap: ") + tapped);
        if (!QTest::qWaitFor([&] { return !seen.isEmpty(); }, 15000) || !seen.startsWith(QLatin1String("seen "))
            || seen == QLatin1String("seen timeout"))
            return failAll(QStringLiteral("B did not show tap %1: %2").arg(tap).arg(seen));
        const double ms = double(seen.section(' ', 1).toLongLong() - tapped.section(' ', 1).toLongLong()) / 1e6;
        std::fprintf(stderr, "bench_live_carts: tap %2d  %7.2f ms%s\n", tap, ms, tap <= warmUp ? "  (warm-up)" : "");
        if (tap > warmUp)
            latencies.push_back(ms);
        QTest::qWait(150); // taps a waiter could make, not a burst
    }
    const QStringList stats = b.ask(QStringLiteral("stats")).split(' ');
    std::fprintf(stderr, "bench_live_carts: B took %s changes by datagram, %s by poll\n",
                 qPrintable(stats.value(1)), qPrintable(stats.value(2)));

    const std::vector<double> bare = bareDatagrams(measured);
    if (bare.empty())
        return failAll(QStringLiteral("the bare datagram did not arrive"));
    bench::reportRow(kP50, percentile(latencies, 0.5), percentile(bare, 0.5), "ms", bench::Goal::atMost(20));
    bench::reportRow(kP99, percentile(latencies, 0.99), percentile(bare, 0.99), "ms", bench::Goal::atMost(20));
    e2e::removeBroadcastLink();
    return 0;
}
