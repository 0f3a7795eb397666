#pragma once

#include <QByteArray>
#include <QString>

#include "common/json.h"

// A past restaurant sale printed again from its history record: the 32-column
// text shown as the preview, and the roll PDF that goes to the printer. The
// record comes from the server, so any member may be missing or of any type.
namespace res_reprint {

inline constexpr int kWidth = 32;
inline constexpr int kNameWidth = 20;
inline constexpr auto kTitle = "*** REPRINT RECEIPT ***";

// GS V B 0: feed to the cutter, then cut.
QString cutSequence();

// The name and " (mobile)" when there is one (a name alone keeps its
// trailing blank), or "Walk-in Customer"; no name reads as "Walk-in".
QString customerText(const Json &sale);
// The item's name (or "Item"), then " (variant)" unless the variant is empty or "base".
QString itemName(const Json &item);

// The 32-column reprint text, every line ending in "\n", closed by the cut sequence.
QString text(const Json &sale);
// The text as the details dialog shows it: without the cut sequence.
QString previewText(const Json &sale);

// The one-page 80 mm roll PDF of the sale.
QByteArray buildPdf(const Json &sale);

// The history aggregates' `has_passcode`: set when its text is "true" or "1", any case.
bool hasPasscode(const Json &aggregates);

} // namespace res_reprint
