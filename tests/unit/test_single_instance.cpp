#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/profile_lock.h"

#include <memory>
#include <unistd.h>

// One terminal per profile: the real Kassora program started twice.
namespace {

// A loopback port nobody listens on: the screens reached here never connect.
quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A Kassora process on one profile (its own XDG folders), its stderr kept.
class Terminal
{
public:
    explicit Terminal(const QString &profile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", profile + "/config");
        env.insert("XDG_DATA_HOME", profile + "/data");
        env.insert("KASSORA_API_BASE_URL", QStringLiteral("http://127.0.0.1:%1/api/").arg(closedLoopbackPort()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("QT_LOGGING_RULES", "kassora.screens.debug=true");
        env.remove("QT_MESSAGE_PATTERN");
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_stderr += m_process.readAllStandardError(); });
        m_process.start(QStringLiteral(KASSORA_PROGRAM), {});
    }
    ~Terminal()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The splash screen comes after the profile check, so it means "admitted".
    bool waitForSplash()
    {
        return QTest::qWaitFor([this] {
            return m_stderr.contains("kassora.screens: splash") || m_process.state() == QProcess::NotRunning;
        }, 30000) && m_stderr.contains("kassora.screens: splash") && running();
    }
    bool waitForExit()
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 30000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QProcess &process() { return m_process; }
    QByteArray errors() const { return m_stderr; }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // Refused with one line and a failure code, even when the running
    // terminal's lock file looks old; the first one keeps its lock.
    void secondOnTheSameProfileIsRefused()
    {
        QTemporaryDir profile;
        Terminal first(profile.path());
        QVERIFY2(first.waitForSplash(), first.errors().constData());

        const QString configDir = profile.path() + "/config/Kassora";
        const QString lockPath = configDir + "/kassora.lock";
        {
            QFile lockFile(lockPath);
            QVERIFY(lockFile.open(QIODevice::ReadOnly));
            QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        }

        Terminal second(profile.path());
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(second.process().exitCode() != 0);
        QCOMPARE(QString::fromUtf8(second.errors()),
                 QStringLiteral("Kassora is already running for this profile (%1).\n").arg(configDir));

        QVERIFY(first.running());
        QVERIFY(QFile::exists(lockPath));
    }

    void anotherProfileRunsBeside()
    {
        QTemporaryDir profileA;
        QTemporaryDir profileB;
        Terminal first(profileA.path());
        QVERIFY2(first.waitForSplash(), first.errors().constData());
        Terminal second(profileB.path());
        QVERIFY2(second.waitForSplash(), second.errors().constData());
        QVERIFY(first.running());
    }

    // A terminal that died without unlocking does not lock its profile out.
    void lockOfAKilledTerminalIsTakenOver()
    {
        QTemporaryDir profile;
        Terminal first(profile.path());
        QVERIFY2(first.waitForSplash(), first.errors().constData());
        first.killHard();
        QVERIFY(QFile::exists(profile.path() + "/config/Kassora/kassora.lock"));

        Terminal next(profile.path());
        QVERIFY2(next.waitForSplash(), next.errors().constData());
    }

    // The lock itself: a second holder in this process is refused as another
    // process would be, the lock comes free with its holder, a file left by an
    // earlier terminal (any content) is no obstacle, and a folder that cannot
    // hold the file is said to be unavailable, not held.
    void lockComesFreeWithItsHolder()
    {
        using Result = platform::ProfileLock::Result;
        QTemporaryDir profile;
        const QString path = profile.path() + "/kassora.lock";
        {
            QFile left(path);
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write("12345\nKassora\nsomehost\n");
        }
        auto first = std::make_unique<platform::ProfileLock>();
        QCOMPARE(first->tryLock(path), Result::Locked);
        auto second = std::make_unique<platform::ProfileLock>();
        QCOMPARE(second->tryLock(path), Result::HeldByAnother);
        first.reset();
        QCOMPARE(second->tryLock(path), Result::Locked);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray::number(QCoreApplication::applicationPid()) + "\n");

        platform::ProfileLock nowhere;
        QCOMPARE(nowhere.tryLock(profile.path() + "/missing/kassora.lock"), Result::Unavailable);

        // A lock file left read-only still refuses a second holder (root may
        // write it anyway, so this part needs an ordinary user).
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            platform::ProfileLock reader;
            QCOMPARE(reader.tryLock(path), Result::HeldByAnother);
            second.reset();
            QCOMPARE(reader.tryLock(path), Result::Locked);
        }
    }

    // --help and --version answer on the console and exit: no display is
    // needed (the X platform without one would fail), no profile is made.
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version" << QString("Kassora %1\n").arg(KASSORA_VERSION);
        QTest::newRow("-v") << "-v" << QString("Kassora %1\n").arg(KASSORA_VERSION);
        QTest::newRow("--help") << "--help" << "Usage: kassora [--help] [--version]\n";
        QTest::newRow("-h") << "-h" << "Usage: kassora [--help] [--version]\n";
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QTemporaryDir profile;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", profile.path() + "/config");
        env.insert("XDG_DATA_HOME", profile.path() + "/data");
        env.insert("XDG_CACHE_HOME", profile.path() + "/cache");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KASSORA_PROGRAM), {option});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QVERIFY(QDir(profile.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
