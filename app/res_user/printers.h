#pragma once

#include <QCoroTask>
#include <QString>

#include "common/json.h"

#include <chrono>
#include <optional>

class Preferences;

// Network (kitchen) printers: records {`name`, `ip`, `port`}, all texts as
// typed, kept as a JSON array under `printers_list`; and the raw TCP send.
namespace printers {

inline constexpr auto kMainPrinter = "Main Printer";
inline constexpr auto kDefaultIp = "192.168.1.100";
inline constexpr auto kDefaultPort = "9100";
inline constexpr quint16 kDefaultPortNumber = 9100;

Json makePrinter(const QString &name, const QString &ip, const QString &port);

// Printing as an image (for printers whose text mode cannot show Devanagari,
// Tamil or Bengali): two members beside the three, which a terminal that
// knows nothing of them leaves alone. Absent: text, as always.
inline constexpr auto kPrintAsImage = "print_as_image";
inline constexpr auto kPaperWidth = "paper_width_mm"; // 80 or 58
bool printsAsImage(const Json &printer);
// 80 or 58 (80 unless 58 is stored).
int paperWidthMmOf(const Json &printer);
// The raster width of a roll: 576 dots for 80 mm, 384 for 58 mm.
int paperDotsOf(const Json &printer);
// The record with the choice set (off removes both members).
Json withImageChoice(Json printer, bool asImage, int paperMm);

// The members of a record as text (a stored record may hold other types).
QString nameOf(const Json &printer);
QString ipOf(const Json &printer);
QString portOf(const Json &printer);

struct PrinterList {
    Json printers = Json::array();
    // False while `printers_list` is absent: the list is the "Main Printer"
    // default, which is stored only with the first add or delete.
    bool stored = false;
    // Why the stored value was not (wholly) taken; empty when it was. The
    // stored value is left as it is until the list is saved.
    QString error;
};

// `printers_list` when present (an empty array stays empty); otherwise one
// "Main Printer" at `printer_ip`:`printer_port`, or 192.168.1.100:9100.
// A stored value that is not a JSON array gives an empty list and an error;
// elements that are not objects are left out, with an error.
PrinterList readPrinterList(const Preferences *store);
// The list a stored `printers_list` value gives (nullopt: stored, but not as text).
PrinterList printerListFromStored(const std::optional<QString> &text);
// Writes the list to `printers_list` as JSON; false when it could not be stored.
QCoro::Task<bool> savePrinterList(Preferences *store, Json printers);

// What keeps the Add Printer dialog's texts from making a usable record, as
// the person reads it; empty when they are fine. A port that is a number
// must be a TCP port (a slip like "91009100" would print nowhere); text
// that is no number keeps meaning 9100.
QString inputError(const QString &name, const QString &ip, const QString &port);

// Appends the record when name and address are both non-empty (taken as
// typed, no trimming); false and nothing changed otherwise.
bool addPrinter(Json &printers, const QString &name, const QString &ip, const QString &port);
// Removes the record at `index`; false when there is none.
bool removePrinterAt(Json &printers, qsizetype index);

// The TCP port for a record's port text: 9100 when the text is not a decimal
// integer; nullopt when it is one but no TCP port (0, negative, above 65535).
std::optional<quint16> portNumberOf(const QString &portText);

// Sends `text` as UTF-8 to host:port. True only when the printer took every
// byte (acknowledged, then an orderly close) within `limit`, connecting
// included; false otherwise (never throws): a refused or reset connection, a
// printer that stops reading, an unreachable address. The host is only ever
// a connection target.
inline constexpr std::chrono::milliseconds kDeliveryLimit{10000};
QCoro::Task<bool> printToIpNatively(QString host, QString portText, QString text,
                                    std::chrono::milliseconds limit = kDeliveryLimit);
// The same for bytes as they are (an image ticket).
QCoro::Task<bool> printBytesToIp(QString host, QString portText, QByteArray bytes,
                                 std::chrono::milliseconds limit = kDeliveryLimit);

} // namespace printers
