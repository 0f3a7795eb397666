#include "res_pos_printers.h"

#include "platform/service_registry.h"
#include "printers.h"

namespace {

Preferences *preferences()
{
    return ServiceRegistry::current() ? ServiceRegistry::current()->preferences() : nullptr;
}

} // namespace

ResPosPrinters::ResPosPrinters()
{
    if (Preferences *store = preferences())
        m_printers = printers::readPrinterList(store).printers;
}

QVariantList ResPosPrinters::list() const
{
    QVariantList shown;
    for (const Json &printer : m_printers)
        shown.append(QVariantMap{
            {QStringLiteral("name"), printers::nameOf(printer)},
            {QStringLiteral("address"), printers::ipOf(printer) + QLatin1Char(':') + printers::portOf(printer)},
            {QStringLiteral("printerKey"), QString::fromUtf8(json::encode(printer))},
        });
    return shown;
}

bool ResPosPrinters::add(const QString &name, const QString &ip, const QString &port)
{
    if (!printers::addPrinter(m_printers, name, ip, port))
        return false;
    emit listChanged();
    store();
    return true;
}

QString ResPosPrinters::inputError(const QString &name, const QString &ip, const QString &port) const
{
    return printers::inputError(name, ip, port);
}

void ResPosPrinters::remove(int index, const QString &printerKey)
{
    auto matches = [&](size_t i) { return QString::fromUtf8(json::encode(m_printers[i])) == printerKey; };
    if (index < 0 || size_t(index) >= m_printers.size() || !matches(size_t(index))) {
        index = -1;
        for (size_t i = 0; i < m_printers.size(); ++i)
            if (matches(i)) {
                index = int(i);
                break;
            }
        if (index < 0)
            return;
    }
    printers::removePrinterAt(m_printers, index);
    emit listChanged();
    store();
}

void ResPosPrinters::store()
{
    if (Preferences *store = preferences())
        printers::savePrinterList(store, m_printers);
}
