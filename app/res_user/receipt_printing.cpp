/*
 * Runs one receipt through at most two print attempts, each with its own time limit: first the
 * stored printer, then whatever the picker returns. A failed first attempt is only logged; the
 * Result then comes from the picker or the second attempt. Both pointers are used again after a
 * co_await, so the service and the preferences must outlive the coroutine.
 */
#include "receipt_printing.h"
#include <QCoreApplication>
#include "common/logging.h"

#include "platform/print_service.h"
#include "preferences.h"

namespace receipt_printing {

QCoro::Task<Result> print(PrintService *service, Preferences *preferences, QByteArray pdf, QString jobName,
                          std::chrono::milliseconds rememberedLimit, std::chrono::milliseconds pickedLimit)
{
    if (pdf.isEmpty())
        co_return Result{Result::Failed, QCoreApplication::translate("Printing", "The receipt could not be built.")};
    if (!service)
        co_return Result{Result::Failed, QCoreApplication::translate("Printing", "No print service is available.")};

    const QString url = preferences ? preferences->getString(QLatin1String(prefkeys::usbPrinterUrl)).value_or(QString()) : QString();
    const QString name = preferences ? preferences->getString(QLatin1String(prefkeys::usbPrinterName)).value_or(QString()) : QString();
    // Both values are needed: with no preferences, or with only a URL or only a name stored,
    // control goes straight to the picker.
    if (!url.isEmpty() && !name.isEmpty()) {
        // A named value, not a braced temporary, into the call: GCC 12 destroys
        // such temporaries twice inside a co_await.
        const SystemPrinter rememberedPrinter{url, name};
        const DirectPrint remembered = co_await service->printPdfDirect(rememberedPrinter, pdf, jobName, rememberedLimit);
        if (remembered.status == DirectPrint::Printed) {
            qCDebug(lcPrint).noquote() << jobName << "printed on" << name;
            co_return Result{Result::Printed, {}};
        }
        qCDebug(lcPrint).noquote() << jobName << "not printed on the remembered" << name << "(" + remembered.error + "); asking";
        // Gone, refusing or silent: the picker offers the others.
    }

    const PrinterPick pick = co_await service->pickPrinter();
    // Returning here, before the writes below, leaves the stored printer as it was.
    if (pick.status == PrinterPick::Cancelled)
        co_return Result{Result::Cancelled, {}};
    if (pick.status == PrinterPick::Failed)
        co_return Result{Result::Failed, pick.error};
    // Stored before the attempt, so the choice is kept even if this print fails, and the next
    // receipt tries that printer first.
    if (preferences) {
        co_await preferences->setString(QLatin1String(prefkeys::usbPrinterUrl), pick.printer.url);
        co_await preferences->setString(QLatin1String(prefkeys::usbPrinterName), pick.printer.name);
    }
    const DirectPrint picked = co_await service->printPdfDirect(pick.printer, pdf, jobName, pickedLimit);
    if (picked.status == DirectPrint::Printed)
        qCDebug(lcPrint).noquote() << jobName << "printed on" << pick.printer.name;
    else
        qCDebug(lcPrint).noquote() << jobName << "not printed on" << pick.printer.name << "(" + picked.error + ")";
    // Only an explicit refusal becomes NotPrinted; Failed leaves the switch for the shared return
    // below, which also gives the function an ending on every path.
    switch (picked.status) {
    case DirectPrint::Printed:
        co_return Result{Result::Printed, {}};
    case DirectPrint::NotPrinted:
        co_return Result{Result::NotPrinted, picked.error};
    case DirectPrint::Failed:
        break;
    }
    co_return Result{Result::Failed, picked.error};
}

} // namespace receipt_printing
