#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

struct PrintOutcome {
    enum Status { Printed, Cancelled, Failed };
    Status status = Failed;
    QString error; // why it failed, as the printing system says it
};

// A printer of the operating system as the picker reports it: `url` is the
// identifier to print on (a CUPS queue's name), `name` what people call it.
struct SystemPrinter {
    QString url;
    QString name;
};

struct PrinterPick {
    enum Status { Picked, Cancelled, Failed };
    Status status = Failed;
    SystemPrinter printer;
    QString error;
};

// A direct print's answer: printed; not printed because the printer is
// unknown or refused the job (the service's plain "no"); or failed, with why
// (no answer within the time limit, the printing system unreachable).
struct DirectPrint {
    enum Status { Printed, NotPrinted, Failed };
    Status status = Failed;
    QString error;
};

// The operating system's printing.
class PrintService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PrintService() override = default;

    // Opens the system print dialog; the chosen printer gets the PDF exactly
    // as built (the dialog's page settings do not change it).
    virtual QCoro::Task<PrintOutcome> layoutAndPrint(QByteArray pdf, QString jobName) = 0;

    // Hands a PDF to the user to keep or pass on, proposing `fileName`.
    // Printed means handed over; Cancelled when the user backs out.
    virtual QCoro::Task<PrintOutcome> sharePdf(QByteArray pdf, QString fileName) = 0;

    // Lets the user choose one of the system's printers.
    virtual QCoro::Task<PrinterPick> pickPrinter() = 0;

    // Prints the PDF on `printer` without a dialog and answers within `limit`.
    virtual QCoro::Task<DirectPrint> printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                                    std::chrono::milliseconds limit) = 0;
};

// The print dialog of the desktop, and CUPS for the job. The printing part
// lives in a library of its own (CupsPrintService), loaded on the first print.
class SystemPrintService : public PrintService
{
    Q_OBJECT
public:
    explicit SystemPrintService(QObject *parent = nullptr);
    ~SystemPrintService() override;
    QCoro::Task<PrintOutcome> layoutAndPrint(QByteArray pdf, QString jobName) override;
    // The desktop has no share sheet: a save dialog, the file written whole or not at all.
    QCoro::Task<PrintOutcome> sharePdf(QByteArray pdf, QString fileName) override;
    QCoro::Task<PrinterPick> pickPrinter() override;
    QCoro::Task<DirectPrint> printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                            std::chrono::milliseconds limit) override;

private:
    // The loaded service; null with `error` set when the library cannot be loaded.
    PrintService *backend(QString *error);
    std::unique_ptr<PrintService> m_backend;
    QString m_loadError;
};

// Writes the bytes to `path` atomically; the error text on failure, else empty.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

// Driven by tests: records what it was asked to print and answers `outcome`.
class FakePrintService : public PrintService
{
    Q_OBJECT
public:
    using PrintService::PrintService;
    QCoro::Task<PrintOutcome> layoutAndPrint(QByteArray pdf, QString jobName) override
    {
        jobs.append({jobName, pdf});
        co_return outcome;
    }
    QCoro::Task<PrintOutcome> sharePdf(QByteArray pdf, QString fileName) override
    {
        shares.append({fileName, pdf});
        co_return shareOutcome;
    }
    PrintOutcome outcome{PrintOutcome::Printed, {}};
    QList<std::pair<QString, QByteArray>> jobs;
    QCoro::Task<PrinterPick> pickPrinter() override
    {
        ++picks;
        co_return pick;
    }
    QCoro::Task<DirectPrint> printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                            std::chrono::milliseconds limit) override
    {
        directJobs.append({printer, pdf, jobName, limit});
        const DirectPrint answer = directAnswers.isEmpty() ? DirectPrint{DirectPrint::Printed, {}}
                                                           : directAnswers.takeFirst();
        co_return answer;
    }
    PrintOutcome shareOutcome{PrintOutcome::Printed, {}};
    QList<std::pair<QString, QByteArray>> shares;
    PrinterPick pick{PrinterPick::Cancelled, {}, {}};
    int picks = 0;
    struct DirectJob {
        SystemPrinter printer;
        QByteArray pdf;
        QString jobName;
        std::chrono::milliseconds limit;
    };
    QList<DirectJob> directJobs;
    QList<DirectPrint> directAnswers; // in turn; Printed once they run out
};
