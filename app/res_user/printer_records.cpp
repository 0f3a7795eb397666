/*
 * Builds, checks and edits printer records, which are plain JSON objects kept in a JSON array.
 * Typed input passes through inputError() before addPrinter() stores it, and saved text comes back
 * through printerListFromStored(), which reports problems beside whatever it could read. Nothing
 * is kept between calls: the list belongs to the caller and is changed in place.
 */
#include "printers.h"
#include <QCoreApplication>

// The printer records and the stored list: plain data, no store and no
// socket (the fuzzing targets build this file alone).
namespace printers {

Json makePrinter(const QString &name, const QString &ip, const QString &port)
{
    Json printer = Json::object();
    printer["name"] = json::fromQString(name);
    printer["ip"] = json::fromQString(ip);
    printer["port"] = json::fromQString(port);
    return printer;
}

bool printsAsImage(const Json &printer)
{
    return json::isTrue(printer, kPrintAsImage);
}

// Only 58 is recognised; an absent or different width counts as 80, and paperDotsOf() follows the
// same choice.
int paperWidthMmOf(const Json &printer)
{
    return json::memberText(printer, kPaperWidth) == QLatin1String("58") ? 58 : 80;
}

int paperDotsOf(const Json &printer)
{
    return paperWidthMmOf(printer) == 58 ? 384 : 576;
}

Json withImageChoice(Json printer, bool asImage, int paperMm)
{
    if (!printer.is_object())
        return printer;
    // Both members are cleared first, so a printer switched back to text carries neither and no
    // old width lingers.
    printer.erase(kPrintAsImage);
    printer.erase(kPaperWidth);
    if (asImage) {
        printer[kPrintAsImage] = true;
        printer[kPaperWidth] = paperMm == 58 ? 58 : 80;
    }
    return printer;
}

QString nameOf(const Json &printer)
{
    return json::memberText(printer, "name");
}

QString ipOf(const Json &printer)
{
    return json::memberText(printer, "ip");
}

QString portOf(const Json &printer)
{
    return json::memberText(printer, "port");
}

PrinterList printerListFromStored(const std::optional<QString> &text)
{
    PrinterList list;
    // Set before any check: an unreadable list comes back as stored, with an error and no
    // printers, and readPrinterList() returns it without turning to the legacy keys.
    list.stored = true;
    if (!text) {
        list.error = QStringLiteral("The saved printer list is not text.");
        return list;
    }
    QString why;
    const std::optional<Json> value = json::parse(text->toUtf8(), &why);
    if (!value || !value->is_array()) {
        list.error = QStringLiteral("The saved printer list could not be read")
                     + (why.isEmpty() ? QStringLiteral(": not a list.") : QStringLiteral(": ") + why);
        return list;
    }
    // One bad entry does not cost the others: of three entries with one a bare number, two are
    // kept and the error counts 1.
    qsizetype skipped = 0;
    for (const Json &element : *value) {
        if (element.is_object())
            list.printers.push_back(element);
        else
            ++skipped;
    }
    if (skipped > 0)
        list.error = QStringLiteral("%1 unreadable entries of the saved printer list were left out.").arg(skipped);
    return list;
}

// Gives the first problem found, in the order name, address, port; an empty result means the input
// can be stored.
QString inputError(const QString &name, const QString &ip, const QString &port)
{
    if (name.trimmed().isEmpty())
        return QCoreApplication::translate("Printers", "Enter the printer's name.");
    if (ip.trimmed().isEmpty())
        return QCoreApplication::translate("Printers", "Enter the printer's IP address.");
    if (!portNumberOf(port))
        return QCoreApplication::translate("Printers", "The port must be a number from 1 to 65535.");
    return {};
}

bool addPrinter(Json &printers, const QString &name, const QString &ip, const QString &port)
{
    // Tested before `printers` is touched, so refused input leaves the list as it was.
    if (!inputError(name, ip, port).isEmpty())
        return false;
    if (!printers.is_array())
        printers = Json::array();
    printers.push_back(makePrinter(name, ip, port));
    return true;
}

bool removePrinterAt(Json &printers, qsizetype index)
{
    // The sign is tested before the cast, since a negative index would become a huge unsigned one.
    // After a removal, later printers move down by one.
    if (!printers.is_array() || index < 0 || size_t(index) >= printers.size())
        return false;
    printers.erase(printers.begin() + index);
    return true;
}

std::optional<quint16> portNumberOf(const QString &portText)
{
    bool ok = false;
    const qint64 port = portText.trimmed().toLongLong(&ok, 10);
    // Empty text or text that is not a number gives the default port; a number outside the range
    // gives nullopt, so "0" is refused while "" is not.
    if (!ok)
        return kDefaultPortNumber;
    // Narrowing 70000 to 16 bits would print on some other port.
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace printers
