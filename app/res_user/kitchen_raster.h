#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A kitchen ticket drawn as an image, for printers whose own characters
// cannot show Devanagari, Tamil or Bengali: the same 48-column ticket, laid
// out with the app's fonts (Qt shapes the scripts, so conjuncts and vowel
// signs join), as a 1-bit raster the width of the roll, sent as ESC/POS
// GS v 0 bands followed by the text ticket's own feed and cut.
namespace kitchen_raster {

inline constexpr int kDots80mm = 576;
inline constexpr int kDots58mm = 384;
inline constexpr int kBandRows = 128;

// The ticket text (as kitchen_ticket builds it; its closing feed and cut are
// left to the bytes) drawn `dots` wide: black on white, one bit a dot.
QImage render(const QString &ticketText, int dots);
// The image in GS v 0 bands, then three line feeds and GS V B 0.
QByteArray escPos(const QImage &image);
QByteArray ticketBytes(const QString &ticketText, int dots);

// What a printer would draw from those bytes (tests read it back): the bands
// joined; null when the bytes hold no well-formed band.
QImage decode(const QByteArray &bytes);

} // namespace kitchen_raster
