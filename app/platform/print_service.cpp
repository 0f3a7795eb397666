#include "print_service.h"

#include "../common/delete_later.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cups/cups.h>

QCoro::Task<PrintOutcome> SystemPrintService::layoutAndPrint(QByteArray pdf, QString jobName)
{
    auto printer = std::make_unique<QPrinter>();
    printer->setDocName(jobName);
    LaterPtr<QPrintDialog> dialog(new QPrintDialog(printer.get()));
    dialog->setWindowTitle(QStringLiteral("Print ") + jobName);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return PrintOutcome{PrintOutcome::Cancelled, {}};
    const QString name = printer->printerName();
    if (name.isEmpty())
        co_return PrintOutcome{PrintOutcome::Failed, QStringLiteral("no printer was chosen")};
    co_return printPdfOnCupsPrinter(name, pdf, jobName);
}

QCoro::Task<PrintOutcome> SystemPrintService::sharePdf(QByteArray pdf, QString fileName)
{
    // The proposed name is a name, never a path ("Receipt_N/A.pdf").
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    LaterPtr<QFileDialog> dialog(new QFileDialog(nullptr, QStringLiteral("Share ") + fileName,
                                                 QDir(folder).filePath(fileName),
                                                 QStringLiteral("PDF documents (*.pdf)")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // The file as accepted: the dialog's folder model keeps loading in the
    // background and may change its selection after it closed.
    QString chosen;
    QObject::connect(dialog.get(), &QFileDialog::fileSelected, dialog.get(),
                     [&chosen](const QString &file) { chosen = file; });
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return PrintOutcome{PrintOutcome::Cancelled, {}};
    const QString error = writeFileAtomically(chosen, pdf);
    if (!error.isEmpty())
        co_return PrintOutcome{PrintOutcome::Failed, error};
    co_return PrintOutcome{PrintOutcome::Printed, {}};
}

QString writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

PrintOutcome printPdfOnCupsPrinter(const QString &printer, const QByteArray &pdf, const QString &jobName)
{
    const QByteArray queue = printer.toUtf8();
    const QByteArray title = jobName.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), 0, nullptr);
    if (job == 0)
        return {PrintOutcome::Failed, QString::fromUtf8(cupsLastErrorString())};
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        const QString error = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        return {PrintOutcome::Failed, error};
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        const QString error = QString::fromUtf8(cupsLastErrorString());
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        return {PrintOutcome::Failed, error};
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK)
        return {PrintOutcome::Failed, QString::fromUtf8(cupsLastErrorString())};
    return {PrintOutcome::Printed, {}};
}
