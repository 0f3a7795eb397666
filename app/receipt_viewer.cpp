/*
 * Turns one sale record's JSON text into a receipt that QML can show, reprint or share. Setting
 * the record parses it once and keeps both the receipt and whether the text was usable; the
 * getters and both output tasks read that kept state. Reprinting and sharing each start a
 * coroutine that builds a PDF, awaits the print service and reports back by signal only when the
 * outcome is a failure.
 */
#include "receipt_viewer.h"

#include "common/money.h"
#include "dashboard_screen.h"
#include "platform/print_service.h"
#include "platform/service_registry.h"

#include <QPointer>
#include <QVariantMap>

namespace {

PrintService *printService()
{
    return ServiceRegistry::current() ? ServiceRegistry::current()->printService() : nullptr;
}

} // namespace

SaleReceiptState::SaleReceiptState(QObject *parent)
    : QObject(parent)
{
    // Goes through the setter so that the receipt is built by fromJson even before a record is
    // set.
    setRecord({});
}

void SaleReceiptState::setRecord(const QString &recordJson)
{
    m_record = recordJson;
    const std::optional<Json> values = json::parse(recordJson.toUtf8());
    // Valid JSON that is not an object, such as "[1]", also counts as unreadable; the receipt is
    // then built from an empty object.
    m_readable = values && values->is_object();
    m_receipt = SaleReceipt::fromJson(m_readable ? *values : Json::object(), &DashboardScreenState::formatTime);
    emit changed();
}

QVariantList SaleReceiptState::lines() const
{
    QVariantList rows;
    for (const SaleReceiptLine &line : m_receipt.lines) {
        rows.append(QVariantMap{
            {QStringLiteral("text"),
             line.name + QStringLiteral(" x ") + line.quantityText + QLatin1Char(' ') + line.unitTag},
            {QStringLiteral("amountText"), QStringLiteral("₹") + money::twoDecimals(line.amount)},
        });
    }
    return rows;
}

void SaleReceiptState::reprint()
{
    reprintTask();
}

QCoro::Task<void> SaleReceiptState::reprintTask()
{
    QPointer<SaleReceiptState> self(this);
    // This failure stands unless the record is readable, so an unreadable one is reported without
    // building a PDF.
    PrintOutcome outcome{PrintOutcome::Failed, QStringLiteral("the sale record is not readable")};
    if (m_readable) {
        const QByteArray pdf = buildSaleReceiptPdf(m_receipt);
        PrintService *printing = printService();
        outcome = {PrintOutcome::Failed, QStringLiteral("the print service is not available")};
        if (printing)
            outcome = co_await printing->layoutAndPrint(pdf, m_receipt.documentName());
    }
    // The object may be destroyed during the await, so self is tested before anything is emitted.
    if (!self || outcome.status != PrintOutcome::Failed)
        co_return;
    emit snackBar(tr("Printing failed! Missing macOS Print Permissions. Read terminal instructions."),
                  QStringLiteral("error"), 4000);
    // The same lines as printing a receipt at checkout.
    qWarning().noquote() << "===== PRINTING ERROR =====";
    qWarning().noquote() << outcome.error;
    qWarning().noquote() << "Check that CUPS is running and that the printer accepts jobs: lpstat -p -d";
}

void SaleReceiptState::share()
{
    shareTask();
}

QCoro::Task<void> SaleReceiptState::shareTask()
{
    QPointer<SaleReceiptState> self(this);
    PrintOutcome outcome{PrintOutcome::Failed, QStringLiteral("the sale record is not readable")};
    if (m_readable) {
        const QByteArray pdf = buildSaleReceiptPdf(m_receipt);
        PrintService *printing = printService();
        // Set before the null check, so a missing service is reported as a failure too.
        outcome = {PrintOutcome::Failed, QStringLiteral("the share service is not available")};
        if (printing)
            outcome = co_await printing->sharePdf(pdf, m_receipt.documentName() + QStringLiteral(".pdf"));
    }
    if (!self || outcome.status != PrintOutcome::Failed)
        co_return;
    qWarning().noquote() << "Sharing the receipt failed:" << outcome.error;
    emit snackBar(tr("Failed to share receipt."), QStringLiteral("error"), 4000);
}
