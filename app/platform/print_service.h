#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

struct PrintOutcome {
    enum Status { Printed, Cancelled, Failed };
    Status status = Failed;
    QString error; // why it failed, as the printing system says it
};

// The operating system's printing. Later screens add the printer picker and
// direct printing on a remembered printer.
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
};

// The print dialog of the desktop, and CUPS for the job.
class SystemPrintService : public PrintService
{
    Q_OBJECT
public:
    using PrintService::PrintService;
    QCoro::Task<PrintOutcome> layoutAndPrint(QByteArray pdf, QString jobName) override;
    // The desktop has no share sheet: a save dialog, the file written whole or not at all.
    QCoro::Task<PrintOutcome> sharePdf(QByteArray pdf, QString fileName) override;
};

// Writes the bytes to `path` atomically; the error text on failure, else empty.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

// Sends a PDF to a CUPS queue as one job; blocking, the queue is local.
PrintOutcome printPdfOnCupsPrinter(const QString &printer, const QByteArray &pdf, const QString &jobName);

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
    PrintOutcome shareOutcome{PrintOutcome::Printed, {}};
    QList<std::pair<QString, QByteArray>> shares;
};
