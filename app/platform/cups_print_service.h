#pragma once

#include "print_service.h"

// The system's printing through Qt's print dialog and CUPS. Built as the
// library libkassora_print, which SystemPrintService loads on first use, so
// a start does not load CUPS and its dependencies.
class CupsPrintService : public PrintService
{
    Q_OBJECT
public:
    using PrintService::PrintService;
    QCoro::Task<PrintOutcome> layoutAndPrint(QByteArray pdf, QString jobName) override;
    // Not offered here: SystemPrintService shares without CUPS.
    QCoro::Task<PrintOutcome> sharePdf(QByteArray, QString) override
    {
        co_return PrintOutcome{PrintOutcome::Failed, QStringLiteral("sharing is not a printer's job")};
    }
    // A list of the CUPS destinations, the default one selected.
    QCoro::Task<PrinterPick> pickPrinter() override;
    // The job goes through a connection of its own whose every wait ends with
    // the limit, on a worker thread, so a printing system that does not
    // answer never holds the screen.
    QCoro::Task<DirectPrint> printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                            std::chrono::milliseconds limit) override;
};

// Sends a PDF to a CUPS queue as one job; blocking, the queue is local.
Q_DECL_EXPORT PrintOutcome printPdfOnCupsPrinter(const QString &printer, const QByteArray &pdf, const QString &jobName);

// The CUPS destinations as the picker offers them, the default first.
Q_DECL_EXPORT QList<SystemPrinter> cupsPrinters();
