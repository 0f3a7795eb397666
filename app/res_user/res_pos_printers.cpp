/*
 * Keeps the printer records in memory as one JSON array and hands the whole array to the
 * preferences after a change. The stored list is read once, in the constructor; without
 * preferences it starts empty and changes last only as long as the object. The view receives each
 * record's encoded text as its key, and removing or switching a printer goes through that key to
 * find the record again.
 */
#include "res_pos_printers.h"

#include "platform/service_registry.h"
#include "printers.h"

namespace {

Preferences *preferences()
{
    // Null when no registry is current, so both callers test the result before reading or saving.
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
            {QStringLiteral("asImage"), printers::printsAsImage(printer)},
            {QStringLiteral("paperText"), QString::number(printers::paperWidthMmOf(printer)) + QStringLiteral(" mm")},
        });
    return shown;
}

bool ResPosPrinters::add(const QString &name, const QString &ip, const QString &port, bool asImage, int paperMm)
{
    if (!printers::addPrinter(m_printers, name, ip, port))
        return false;
    // The new record is the last one, so back() is the printer just added. Without asImage the
    // record stays as addPrinter made it and paperMm is not used.
    if (asImage)
        m_printers.back() = printers::withImageChoice(m_printers.back(), true, paperMm);
    emit listChanged();
    store();
    return true;
}

QString ResPosPrinters::inputError(const QString &name, const QString &ip, const QString &port) const
{
    return printers::inputError(name, ip, port);
}

int ResPosPrinters::indexOf(int index, const QString &printerKey) const
{
    // A record is recognised by its full encoded text. The given position is tried first, so of
    // two identical records the one shown there is taken; only then is the list searched. If the
    // record shown at 2 has moved to 1, the search returns 1.
    auto matches = [&](size_t i) { return QString::fromUtf8(json::encode(m_printers[i])) == printerKey; };
    if (index >= 0 && size_t(index) < m_printers.size() && matches(size_t(index)))
        return index;
    for (size_t i = 0; i < m_printers.size(); ++i)
        if (matches(i))
            return int(i);
    return -1;
}

void ResPosPrinters::remove(int index, const QString &printerKey)
{
    index = indexOf(index, printerKey);
    if (index < 0)
        return;
    printers::removePrinterAt(m_printers, index);
    emit listChanged();
    store();
}

void ResPosPrinters::setPrintAsImage(int index, const QString &printerKey, bool asImage)
{
    index = indexOf(index, printerKey);
    // An unchanged choice ends here, without a signal or a write.
    if (index < 0 || printers::printsAsImage(m_printers[size_t(index)]) == asImage)
        return;
    Json &printer = m_printers[size_t(index)];
    // The paper width is read from the record and passed back in, so switching the choice keeps
    // it.
    printer = printers::withImageChoice(printer, asImage, printers::paperWidthMmOf(printer));
    emit listChanged();
    store();
}

void ResPosPrinters::store()
{
    if (Preferences *store = preferences())
        printers::savePrinterList(store, m_printers);
}
