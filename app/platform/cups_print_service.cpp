/*
 * Sends PDFs to CUPS queues, one job each, along two routes that meet in submitPdf(). The
 * interactive route awaits a print dialog, then submits over the default connection and blocks the
 * calling thread. The direct route gives the job to a worker thread with a connection and a time
 * limit of its own, and awaits it. The picker returns a queue name as the printer's url, which the
 * direct route takes as its destination. CUPS keeps its last error per thread, so error text is
 * fetched on the thread that made the failing call.
 */
#include "cups_print_service.h"

#include "../common/delete_later.h"

#include <QCoroSignal>
#include <QCoroThread>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cups/cups.h>

namespace {

QString lastCupsError()
{
    // Copied at once, because later CUPS calls on this thread replace the message.
    return QString::fromUtf8(cupsLastErrorString());
}

// One PDF job on `http` (CUPS_HTTP_DEFAULT or a connection of the caller's).
PrintOutcome submitPdf(http_t *http, const QByteArray &queue, const QByteArray &pdf, const QByteArray &title)
{
    // Job ids start at 1, so 0 means that no job exists and there is nothing to cancel.
    const int job = cupsCreateJob(http, queue.constData(), title.constData(), 0, nullptr);
    if (job == 0)
        return {PrintOutcome::Failed, lastCupsError()};
    if (cupsStartDocument(http, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        // The text is taken before the cancel, whose own request would replace the last error.
        const QString error = lastCupsError();
        cupsCancelJob2(http, queue.constData(), job, 0);
        return {PrintOutcome::Failed, error};
    }
    if (cupsWriteRequestData(http, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        const QString error = lastCupsError();
        // The document request is still open on this connection and has to be ended before the
        // cancel can go out on it.
        cupsFinishDocument(http, queue.constData());
        cupsCancelJob2(http, queue.constData(), job, 0);
        return {PrintOutcome::Failed, error};
    }
    if (cupsFinishDocument(http, queue.constData()) != IPP_STATUS_OK)
        return {PrintOutcome::Failed, lastCupsError()};
    // Printed means that the queue has taken the whole document, not that paper has come out.
    return {PrintOutcome::Printed, {}};
}

// The printer's own "no" (unknown, stopped, refusing jobs) as against the
// printing system failing to answer.
bool isRefusal(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS
        || status == IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED || status == IPP_STATUS_ERROR_NOT_POSSIBLE
        || status == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED;
}

QString noAnswerWithin(std::chrono::milliseconds limit)
{
    // Dividing as a double keeps fractions: 2500 ms reads as 2.5 seconds, 3000 ms as 3.
    return QStringLiteral("The printer did not answer within %1 seconds.").arg(double(limit.count()) / 1000.0);
}

// Runs on a worker thread: CUPS keeps its error state per thread, and the
// connection is this job's own, so nothing is shared with the UI thread.
DirectPrint runDirectJob(const QByteArray &server, int port, const QByteArray &queue, const QByteArray &pdf,
                         const QByteArray &title, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // The limit given here covers connecting only; the waits after it get theirs from
    // httpSetTimeout().
    http_t *http = httpConnect2(server.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                int(limit.count()), nullptr);
    if (!http)
        return {DirectPrint::Failed, QStringLiteral("The printing system cannot be reached: ") + lastCupsError()};
    // Every wait on this connection gives up once the limit has passed.
    httpSetTimeout(
        http, double(limit.count()) / 1000.0, [](http_t *, void *) { return 0; }, nullptr);
    DirectPrint result;
    cups_dest_t *dest = cupsGetNamedDest(http, queue.constData(), nullptr);
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        // Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE are successes, so a null destination with
        // one of them means the server answered and has no such queue.
        if (status <= IPP_STATUS_OK_EVENTS_COMPLETE || isRefusal(status))
            result = {DirectPrint::NotPrinted, QStringLiteral("There is no printer named ") + QString::fromUtf8(queue)};
        else
            result = {DirectPrint::Failed, lastCupsError()};
    } else {
        // The lookup only had to prove that the queue exists; the job addresses it by name.
        cupsFreeDests(1, dest);
        const PrintOutcome outcome = submitPdf(http, queue, pdf, title);
        if (outcome.status == PrintOutcome::Printed)
            result = {DirectPrint::Printed, {}};
        else if (isRefusal(cupsLastError()))
            result = {DirectPrint::NotPrinted, outcome.error};
        else
            result = {DirectPrint::Failed, outcome.error};
    }
    httpClose(http);
    // Once the limit has passed, whatever error was left behind gives way to the plain message.
    // With a limit of 5000 ms, a failure after 5000 ms or more says 5 seconds, while a job that
    // went through keeps its result.
    if (result.status != DirectPrint::Printed && clock.elapsed() >= limit.count())
        result = {DirectPrint::Failed, noAnswerWithin(limit)};
    return result;
}

} // namespace

QCoro::Task<PrintOutcome> CupsPrintService::layoutAndPrint(QByteArray pdf, QString jobName)
{
    auto printer = std::make_unique<QPrinter>();
    printer->setDocName(jobName);
    LaterPtr<QPrintDialog> dialog(new QPrintDialog(printer.get()));
    dialog->setWindowTitle(QStringLiteral("Print ") + jobName);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    // open() returns at once, and the coroutine resumes on finished, so the event loop keeps
    // running without a nested exec().
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return PrintOutcome{PrintOutcome::Cancelled, {}};
    // Only the queue name is taken from the QPrinter; the PDF goes to CUPS as it is, without being
    // painted by Qt.
    const QString name = printer->printerName();
    if (name.isEmpty())
        co_return PrintOutcome{PrintOutcome::Failed, QStringLiteral("no printer was chosen")};
    co_return printPdfOnCupsPrinter(name, pdf, jobName);
}

PrintOutcome printPdfOnCupsPrinter(const QString &printer, const QByteArray &pdf, const QString &jobName)
{
    return submitPdf(CUPS_HTTP_DEFAULT, printer.toUtf8(), pdf, jobName.toUtf8());
}

QList<SystemPrinter> cupsPrinters()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QList<SystemPrinter> printers;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t &dest = dests[i];
        if (dest.instance)
            continue; // the same queue with other options
        SystemPrinter printer;
        printer.url = QString::fromUtf8(dest.name);
        // This points into the destination's own options, so it is copied before cupsFreeDests()
        // below.
        const char *info = cupsGetOption("printer-info", dest.num_options, dest.options);
        // A queue named bar with no description, or an empty one, gets bar as both name and url.
        printer.name = info && *info ? QString::fromUtf8(info) : printer.url;
        // Putting the default first makes it row 0, the row the picker selects.
        if (dest.is_default)
            printers.prepend(printer);
        else
            printers.append(printer);
    }
    cupsFreeDests(count, dests);
    return printers;
}

QCoro::Task<PrinterPick> CupsPrintService::pickPrinter()
{
    const QList<SystemPrinter> printers = cupsPrinters();
    // An empty list is a failure only if CUPS reported an error; not found just means no queues,
    // and the dialog then says so.
    if (printers.isEmpty() && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE
        && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        co_return PrinterPick{PrinterPick::Failed, {}, lastCupsError()};

    LaterPtr<QDialog> dialog(new QDialog);
    dialog->setObjectName(QStringLiteral("printerPicker"));
    dialog->setWindowTitle(QStringLiteral("Choose a printer"));
    dialog->setAccessibleName(QStringLiteral("Choose a printer"));
    auto *layout = new QVBoxLayout(dialog.get());
    auto *list = new QListWidget(dialog.get());
    list->setObjectName(QStringLiteral("printerList"));
    list->setAccessibleName(QStringLiteral("Printers"));
    for (const SystemPrinter &printer : printers) {
        // The queue name is added where it differs from the description, as in Counter (bar),
        // which tells apart queues described alike.
        auto *item = new QListWidgetItem(printer.name == printer.url ? printer.name
                                                                     : printer.name + QStringLiteral(" (") + printer.url + QLatin1Char(')'),
                                         list);
        item->setData(Qt::UserRole, printer.url);
        item->setData(Qt::UserRole + 1, printer.name);
    }
    if (printers.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No printers found."), dialog.get());
        layout->addWidget(none);
    }
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Print"));
    ok->setAccessibleName(QStringLiteral("Print"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, dialog.get(), &QDialog::accept);
    QObject::connect(list, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });
    list->setCurrentRow(printers.isEmpty() ? -1 : 0);
    // Set here as well, because with an empty list the row is already -1 and currentRowChanged is
    // not emitted.
    ok->setEnabled(!printers.isEmpty());
    list->setFocus();
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    // The list and its items belong to the dialog, so the choice is read while the dialog is still
    // held.
    QListWidgetItem *chosen = list->currentItem();
    if (result != QDialog::Accepted || !chosen)
        co_return PrinterPick{PrinterPick::Cancelled, {}, {}};
    co_return PrinterPick{PrinterPick::Picked,
                          {chosen->data(Qt::UserRole).toString(), chosen->data(Qt::UserRole + 1).toString()},
                          {}};
}

QCoro::Task<DirectPrint> CupsPrintService::printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                                            std::chrono::milliseconds limit)
{
    if (printer.url.isEmpty())
        co_return DirectPrint{DirectPrint::NotPrinted, QStringLiteral("No printer was named.")};
    // The server as this thread sees it (CUPS_SERVER, client.conf).
    const QByteArray server = cupsServer();
    const int port = ippPort();
    // Shared with the worker, which may outlive this coroutine and still needs a place to write.
    // The other captures are copies for the same reason.
    auto result = std::make_shared<DirectPrint>();
    QThread *worker = QThread::create([result, server, port, queue = printer.url.toUtf8(), pdf,
                                       title = jobName.toUtf8(), limit] {
        *result = runDirectJob(server, port, queue, pdf, title, limit);
    });
    worker->start();
    const bool finished = co_await qCoro(worker).waitForFinished(limit);
    if (finished) {
        // The finished signal comes slightly before the thread has really ended, and destroying a
        // running QThread is fatal; wait() closes that gap.
        worker->wait();
        delete worker;
        co_return *result;
    }
    // A worker that outlives the wait ends on its own connection's limit.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The worker may have finished before the connection above was made, and its signal would then
    // be missed. Calling deleteLater() twice is harmless.
    if (worker->isFinished())
        worker->deleteLater();
    // The worker is not cancelled, so this means no answer in time; the job may still reach the
    // queue.
    co_return DirectPrint{DirectPrint::Failed, noAnswerWithin(limit)};
}

// C linkage keeps the symbol's name unmangled, so that it can be looked up by name once the
// library is loaded. The object has no parent and belongs to the caller.
extern "C" Q_DECL_EXPORT PrintService *kassora_create_print_service()
{
    return new CupsPrintService;
}
