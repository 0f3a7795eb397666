// Cold start of whole processes, timed by this parent from just before it
// starts a process to the line the process prints at the frame that counts:
// Kassora (bench_host) to the selling screen with cards from a stored
// session, and to the splash with an empty profile, next to a bare Qt Quick
// Controls window (bench_bare_window). Also VmRSS 3 s after that frame.
// Needs a display and a secret store: bench/run runs it under xvfb-run,
// dbus-run-session and scripts/with-keyring.
#include "report.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// One program under test with its results. Both vectors gain one entry per counted round, so equal
// indexes belong to the same launch; rssMb gets 0 where memory is false.
struct Case {
    const char *name;
    QString program;
    QByteArray label;  // the frame line that ends the timing
    bool session;      // the signed-in profile; otherwise a fresh empty one each run
    bool memory;       // read VmRSS 3 s after the frame
    std::vector<double> ms;
    std::vector<double> rssMb;
};

struct Sample {
    double ms = 0;
    double rssMb = 0;
};

// Resident size in MB, or 0 when the process is gone or has no VmRSS line. "VmRSS:   204800 kB"
// loses its six-character prefix, is trimmed and split at the space, and 204800 / 1024 gives 200.
double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Asks politely first and kills only after 5 s, then waits again so that the process has ended
// before the next launch reuses the session profile.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Runs one child up to its frame line and stops it again. On failure it returns nullopt and writes
// to error, which must not be null.
std::optional<Sample> launch(const Case &c, const QString &profile, const QString &apiUrl, const QString &log,
                             QString *error)
{
    QProcess process;
    // Starts from the parent's environment so the child keeps the display and session bus, then
    // redirects only its folders and the server address.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
    env.insert(QStringLiteral("KASSORA_API_BASE_URL"), apiUrl);
    process.setProcessEnvironment(env);
    // Only stderr goes to the log, appended so earlier children's output survives; stdout stays
    // piped because the frame lines arrive there.
    process.setStandardErrorFile(log, QIODevice::Append);
    process.setProgram(c.program);

    QElapsedTimer clock;
    // Started before the process, so creating and loading it is part of the figure.
    clock.start();
    process.start();
    const QByteArray want = "frame " + c.label;
    const QDeadlineTimer deadline(60000);
    bool seen = false;
    while (!seen) {
        // Buffered lines are drained before the state is checked, so a child that printed its line
        // and then exited still counts. Other lines are skipped: a wait for "frame pos" reads past
        // "frame splash".
        while (!seen && process.canReadLine())
            seen = process.readLine().trimmed() == want;
        if (seen)
            break;
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            *error = QStringLiteral("%1: no \"%2\" line (%3); see %4")
                         .arg(QLatin1String(c.name), QLatin1String(want),
                              process.state() == QProcess::NotRunning ? QStringLiteral("it exited")
                                                                      : QStringLiteral("60 s passed"),
                              log);
            stop(process);
            return std::nullopt;
        }
        // Returns on output, on exit or at the deadline, and the loop then checks again. The lower
        // bound of 1 keeps a remainder rounded down to 0 from turning the wait into a mere poll.
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    Sample sample;
    // Read before the memory pause below, which would otherwise add 3 s to the time.
    sample.ms = double(clock.nsecsElapsed()) / 1e6;
    if (c.memory) {
        QThread::msleep(3000);
        sample.rssMb = rssMb(process.processId());
    }
    stop(process);
    return sample;
}

// A loopback port nobody listens on: the terminal's server is unreachable.
QString unreachableApi()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Once closed, a connection to it on loopback is
    // refused at once, so no launch sits through a network timeout.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
}

const char *const kPosStart = "Cold start to the selling screen with cards";
const char *const kSplashStart = "Cold start to the splash screen";
const char *const kMemory = "Resident memory 3 s after the first frame, 50k products";

// Gives each figure a row even when one cause stops the whole bench, so none silently drops out of
// the table.
void failAll(const QString &why)
{
    std::fprintf(stderr, "bench_startup: %s\n", qPrintable(why));
    for (const char *figure : {kPosStart, kSplashStart, kMemory})
        bench::reportFailure(figure, why.toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Honoured only as the first argument. An odd count such as the default 11 makes the median
    // one real sample, the sixth in order; text that is no number becomes 0, leaving only the
    // warm-up round.
    const int runs = args.size() > 2 && args[1] == QLatin1String("--runs") ? args[2].toInt() : 11;
    const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    QTemporaryDir sandbox;
    const QString log = sandbox.filePath(QStringLiteral("children.log"));
    const QString session = sandbox.filePath(QStringLiteral("session"));
    {
        // The profile is seeded once, by a separate process that has ended before timing starts;
        // the selling-screen launches then all share it.
        QProcess profile;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), session + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), session + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), session + QStringLiteral("/cache"));
        profile.setProcessEnvironment(env);
        profile.setProcessChannelMode(QProcess::ForwardedChannels);
        profile.start(dir + QStringLiteral("bench_profile"), {});
        // The wait also fails when the program cannot start or needs more than ten minutes. The
        // exit status is checked before the code because a crashed process has no meaningful code.
        if (!profile.waitForFinished(600000) || profile.exitStatus() != QProcess::NormalExit
            || profile.exitCode() != 0) {
            failAll(QStringLiteral("bench_profile could not sign the profile in"));
            return 1;
        }
    }
    const QString apiUrl = unreachableApi();

    // The order is relied on after the loop, where the results are picked by index.
    std::vector<Case> cases = {
        {"bare window", dir + QStringLiteral("bench_bare_window"), "bare", false, true, {}, {}},
        {"Kassora, selling screen", dir + QStringLiteral("bench_host"), "pos", true, true, {}, {}},
        {"Kassora, splash", dir + QStringLiteral("bench_host"), "splash", false, false, {}, {}},
    };
    // Interleaved, so a slow moment of the machine touches every case alike;
    // round 0 warms the file cache and is not counted.
    for (int round = 0; round <= runs; ++round) {
        for (Case &c : cases) {
            // Made anew for each launch and deleted at the end of the iteration, after launch has
            // stopped the child, so the splash never finds a profile left by an earlier round.
            QTemporaryDir empty(sandbox.filePath(QStringLiteral("empty-XXXXXX")));
            QString error;
            const std::optional<Sample> sample = launch(c, c.session ? session : empty.path(), apiUrl, log, &error);
            if (!sample) {
                QFile children(log);
                if (children.open(QIODevice::ReadOnly))
                    std::fprintf(stderr, "%s\n", children.readAll().right(4000).constData());
                // One failed launch voids the whole bench, even after good rounds; no medians are
                // reported from a partial set.
                failAll(error);
                return 1;
            }
            std::fprintf(stderr, "bench_startup: round %d, %-24s %7.1f ms", round, c.name, sample->ms);
            if (c.memory)
                std::fprintf(stderr, "  %6.1f MB", sample->rssMb);
            std::fprintf(stderr, "%s\n", round == 0 ? "  (warm-up)" : "");
            if (round > 0) {
                c.ms.push_back(sample->ms);
                c.rssMb.push_back(sample->rssMb);
            }
        }
    }

    const Case &bare = cases[0], &pos = cases[1], &splash = cases[2];
    const std::string of = " (median of " + std::to_string(runs) + ")";
    // The bare window is the baseline, so the goal is a ratio, not a time: 450 ms against 300 ms
    // is 1.500 and met, 451 ms is 1.503 and missed.
    bench::reportRow(kPosStart + of, bench::median(pos.ms), bench::median(bare.ms), "ms",
                     bench::Goal::ratioAtMost(1.5));
    bench::reportRow(kSplashStart + of, bench::median(splash.ms), bench::median(bare.ms), "ms",
                     bench::Goal::ratioAtMost(1.1));
    bench::reportRow(kMemory + of, bench::median(pos.rssMb), bench::median(bare.rssMb), "MB",
                     bench::Goal::ratioAtMost(1.5));
    // A missed goal still exits with 0; the verdict is in the rows, and 1 means that measuring
    // failed.
    return 0;
}
