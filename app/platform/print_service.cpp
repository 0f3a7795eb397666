#include "print_service.h"

#include "../common/delete_later.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibrary>
#include <QSaveFile>
#include <QStandardPaths>

#include <dlfcn.h>

namespace {

// The CUPS library and Qt's print support are loaded on the first print, not
// at start: the library lies beside this one, in the build tree as installed.
PrintService *loadCupsBackend(QString *error)
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&loadCupsBackend), &self) || !self.dli_fname) {
        *error = QStringLiteral("cannot find the program's libraries");
        return nullptr;
    }
    // QLibrary adds the system's prefix and suffix (libkassora_print.so).
    const QString path = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath()
        + QStringLiteral("/kassora_print");
    // Kept loaded for the rest of the process: the service's code lives in it.
    auto *library = new QLibrary(path);
    using Factory = PrintService *(*)();
    const auto factory = reinterpret_cast<Factory>(library->resolve("kassora_create_print_service"));
    if (!factory) {
        *error = QStringLiteral("printing is not available: ") + library->errorString();
        delete library;
        return nullptr;
    }
    return factory();
}

} // namespace

SystemPrintService::SystemPrintService(QObject *parent)
    : PrintService(parent)
{
}

SystemPrintService::~SystemPrintService() = default;

PrintService *SystemPrintService::backend(QString *error)
{
    if (!m_backend) {
        m_backend.reset(loadCupsBackend(&m_loadError));
        if (m_backend)
            m_loadError.clear();
    }
    *error = m_loadError;
    return m_backend.get();
}

QCoro::Task<PrintOutcome> SystemPrintService::layoutAndPrint(QByteArray pdf, QString jobName)
{
    QString error;
    PrintService *cups = backend(&error);
    if (!cups)
        co_return PrintOutcome{PrintOutcome::Failed, error};
    co_return co_await cups->layoutAndPrint(std::move(pdf), std::move(jobName));
}

QCoro::Task<PrinterPick> SystemPrintService::pickPrinter()
{
    QString error;
    PrintService *cups = backend(&error);
    if (!cups)
        co_return PrinterPick{PrinterPick::Failed, {}, error};
    co_return co_await cups->pickPrinter();
}

QCoro::Task<DirectPrint> SystemPrintService::printPdfDirect(SystemPrinter printer, QByteArray pdf, QString jobName,
                                                            std::chrono::milliseconds limit)
{
    QString error;
    PrintService *cups = backend(&error);
    if (!cups)
        co_return DirectPrint{DirectPrint::Failed, error};
    co_return co_await cups->printPdfDirect(std::move(printer), std::move(pdf), std::move(jobName), limit);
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
    // A name typed without an extension gets one: "receipt" is saved as "receipt.pdf".
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // The file as accepted: the dialog's folder model keeps loading in the
    // background and may change its selection after it closed.
    QString chosen;
    // Capturing by reference works because `chosen` lives in the coroutine's frame, which persists
    // while the dialog is open.
    QObject::connect(dialog.get(), &QFileDialog::fileSelected, dialog.get(),
                     [&chosen](const QString &file) { chosen = file; });
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    // Acceptance without a captured path also counts as backing out, so the write never starts
    // with an empty path.
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return PrintOutcome{PrintOutcome::Cancelled, {}};
    const QString error = writeFileAtomically(chosen, pdf);
    if (!error.isEmpty())
        co_return PrintOutcome{PrintOutcome::Failed, error};
    co_return PrintOutcome{PrintOutcome::Printed, {}};
}

// QSaveFile writes to a temporary file and commit() renames it over the target. Until then a file
// already at `path` keeps its content, and each early return leaves it untouched.
QString writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as a failure too, so a truncated PDF is never committed.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

