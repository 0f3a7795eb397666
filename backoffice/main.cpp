// kassora-backoffice: the reference back office the Kassora tills talk to.

#include "backoffice_server.h"
#include "demo_data.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace backoffice;

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr char kPasscodeVariable[] = "KASSORA_DELETE_PASSCODE";

// Flushes after each line because stdout is fully buffered when it goes to a pipe or a file: a
// process waiting for the listening line would otherwise see nothing until the buffer filled or
// the program ended.
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Prints the message and hands back the exit code, so main() can report and leave in one return
// statement.
int usageError(const QString &message)
{
    std::fprintf(stderr, "kassora-backoffice: %s\n", qPrintable(message));
    return kExitUsage;
}

// SIGTERM and SIGINT arrive through a descriptor, so quitting happens in
// the event loop and the database closes normally.
sigset_t blockStopSignals()
{
    // A blocked signal stays pending instead of ending the process, which is its default effect;
    // signalfd() can then read it. The same set is returned for that call, so the mask and the
    // descriptor cover the same signals.
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    return stopSet;
}

} // namespace

// The order of the steps matters: signals are blocked first, then the options are read and
// checked, the server is started, the signal descriptor is opened, and only then is the address
// announced and the event loop entered. A bad command line or configuration ends with kExitUsage,
// a server or descriptor that cannot be set up with kExitFailure.
int main(int argc, char *argv[])
{
    // Before any thread starts, so every thread inherits the mask.
    const sigset_t stopSignals = blockStopSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kassora-backoffice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kassora reference back office (HTTP JSON API)"));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite database file."),
                                      QStringLiteral("path"), defaultDatabasePath());
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Seed demo users and a demo shop and "
                                                       "restaurant into an empty database, and "
                                                       "print the sign-ins."));
    const QCommandLineOption demoPasswordOption(
            QStringLiteral("demo-password"), QStringLiteral("Password of the demo users."),
            QStringLiteral("password"), QString::fromLatin1(kDefaultDemoPassword));
    const QCommandLineOption certOption(QStringLiteral("cert"),
                                        QStringLiteral("PEM certificate (chain); serves HTTPS."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("PEM private key of --cert."),
                                       QStringLiteral("file"));
    // The two-argument arg() fills %1 and %2 in a single pass, so the help text names the variable
    // and the built-in default from the same constants the code uses.
    const QCommandLineOption passcodeOption(
            QStringLiteral("delete-passcode"),
            QStringLiteral("Passcode (up to 4 digits) the tills ask for before deleting a "
                           "restaurant sale; empty for none. Default: $%1, else %2.")
                    .arg(QLatin1String(kPasscodeVariable), QLatin1String(kDefaultDeletePasscode)),
            QStringLiteral("digits"));
    const QCommandLineOption faultOption(QStringLiteral("fault-injection"),
                                         QStringLiteral("Allow tests to ask for failures."));
    const QCommandLineOption remoteOption(QStringLiteral("allow-remote"),
                                          QStringLiteral("Allow a non-loopback --host."));
    parser.addOptions({hostOption, portOption, dbOption, demoOption, demoPasswordOption,
                       certOption, keyOption, passcodeOption, faultOption,
                       remoteOption});
    // parse() only records an error, where process() would print it and exit by itself; this way a
    // bad option goes through usageError() and ends with status 2. The price is that --help has to
    // be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // showHelp() prints the text and ends the process, so nothing after it runs. An unknown option
    // next to --help has already been answered as a usage error by then.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"")
                                  .arg(parser.positionalArguments().constFirst()));

    // The passcode is assigned only when the option or the variable is set; otherwise config keeps
    // the default of ServerConfig. The option wins over the variable, and an empty value counts as
    // set in both, so an empty --delete-passcode overrides a variable that holds digits.
    ServerConfig config;
    config.host = parser.value(hostOption);
    bool portOk = false;
    // toUShort() does the range check as well as the parsing: "65536", "-1" and "http" all clear
    // portOk, while "0" passes and leaves the choice of port to the system.
    config.port = parser.value(portOption).toUShort(&portOk);
    if (!portOk)
        return usageError(QStringLiteral("--port needs a number from 0 to 65535"));
    config.databasePath = parser.value(dbOption);
    config.demo = parser.isSet(demoOption);
    config.demoPassword = parser.value(demoPasswordOption);
    config.certificateFile = parser.value(certOption);
    config.keyFile = parser.value(keyOption);
    // The environment keeps the passcode out of the process list.
    if (parser.isSet(passcodeOption))
        config.deletePasscode = parser.value(passcodeOption);
    else if (qEnvironmentVariableIsSet(kPasscodeVariable))
        config.deletePasscode = qEnvironmentVariable(kPasscodeVariable);
    config.faultInjection = parser.isSet(faultOption);
    config.allowRemote = parser.isSet(remoteOption);

    // Runs before the server object exists, so a refused configuration is reported as a usage
    // error without anything having been opened by start().
    QString error;
    if (!validateConfig(config, &error))
        return usageError(error);

    // Declared after app, so it is destroyed before app when main() returns, while the application
    // object still exists.
    BackofficeServer server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "kassora-backoffice: %s\n", qPrintable(error));
        return kExitFailure;
    }

    // A stop signal that arrived during startup is still pending here and becomes readable at
    // once, so it is acted on as soon as the event loop runs. SFD_NONBLOCK is needed by the read
    // loop below, which would otherwise block the event loop on its last read.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("kassora-backoffice: signalfd");
        return kExitFailure;
    }
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [signalFd] {
        // Reads until nothing is left, because the notifier keeps firing while the descriptor has
        // unread data. SIGTERM and SIGINT pending together are two records but lead to the same
        // quit.
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });

    // Printed only after start() has succeeded and the stop notifier is connected, so whoever
    // waits for this line can send requests or a stop signal right away.
    printLine(QStringLiteral("Kassora back office listening on %1")
                      .arg(server.apiUrl().toString()));
    if (config.demo) {
        // The sign-ins are only a help for the reader: a StoreError here is reported on stderr and
        // the server goes on serving.
        try {
            for (const QString &line : demoSignInLines(server.store(), config.demoPassword))
                printLine(line);
        } catch (const StoreError &e) {
            std::fprintf(stderr, "kassora-backoffice: cannot list the demo users: %s\n", e.what());
        }
    }

    // Blocks until quit() is called, which makes exec() return 0.
    const int status = app.exec();
    close(signalFd);
    return status;
}
