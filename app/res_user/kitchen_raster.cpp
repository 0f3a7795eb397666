#include "kitchen_raster.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace kitchen_raster {

namespace {

constexpr int kColumns = 48;
const QByteArray kFeedAndCut = QByteArray("\n\n\n") + QByteArray("\x1d\x56\x42\x00", 4);

// The lines to draw: the ticket without its cut and the empty lines before it.
QStringList drawnLines(QString text)
{
    const QString cut = QString(QChar(0x1D)) + QStringLiteral("VB") + QChar(0x00);
    if (text.endsWith(cut))
        text.chop(cut.size());
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A fixed-pitch font whose 48 columns fill the roll; other scripts come from
// the system's fallback fonts, shaped by Qt.
QFont ticketFont(int dots)
{
    QFont font;
    // Latin in fixed pitch; the Indian scripts from fonts that have them.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Devanagari"),
                      QStringLiteral("Noto Sans Tamil"), QStringLiteral("Noto Sans Bengali"),
                      QStringLiteral("Noto Sans")});
    font.setStyleHint(QFont::Monospace);
    font.setStyleStrategy(QFont::NoAntialias); // dots are on or off
    const qreal cell = qreal(dots) / kColumns;
    font.setPixelSize(std::max(8, int(cell / 0.62)));
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(QString(kColumns, QLatin1Char('M'))) > dots)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// One ticket line. Its pieces (text between runs of two or more spaces)
// keep their columns although another script's glyphs are wider or
// narrower than a column: the first starts at its column, the others end
// at theirs (the quantity column is right-aligned); a piece too wide for
// the room before the next one is narrowed to fit.
void drawLine(QPainter &painter, const QString &line, const QRectF &box, qreal cell)
{
    struct Piece {
        QString text;
        qsizetype start;
    };
    QList<Piece> pieces;
    qsizetype at = 0;
    while (at < line.size()) {
        while (at < line.size() && line.at(at) == QLatin1Char(' '))
            ++at;
        if (at >= line.size())
            break;
        qsizetype end = at;
        while (end < line.size() && !(line.at(end) == QLatin1Char(' ') && end + 1 < line.size()
                                      && line.at(end + 1) == QLatin1Char(' ')))
            ++end;
        pieces.append({line.mid(at, end - at).trimmed(), at});
        at = end;
    }
    const QFontMetricsF metrics(painter.font());
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces.at(i);
        const qreal width = metrics.horizontalAdvance(piece.text);
        qreal left = piece.start * cell;
        if (i > 0)
            left = std::max(left, (piece.start + piece.text.size()) * cell - width);
        const qreal limit = i + 1 < pieces.size() ? pieces.at(i + 1).start * cell - cell : box.width();
        const qreal room = std::max(cell, limit - left);
        painter.save();
        painter.translate(box.left() + left, box.top());
        if (width > room)
            painter.scale(room / width, 1.0);
        painter.drawText(QRectF(0, 0, std::max(width, room) + cell, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         piece.text);
        painter.restore();
    }
}

} // namespace

QImage render(const QString &ticketText, int dots)
{
    dots = std::max(8, dots - dots % 8);
    const QStringList lines = drawnLines(ticketText);
    const QFont font = ticketFont(dots);
    const QFontMetrics metrics(font);
    // Room above and below for vowel signs and conjuncts of the Indian scripts.
    const int lineHeight = int(metrics.height() * 1.45);
    QImage canvas(dots, std::max(1, lineHeight * int(lines.size())), QImage::Format_Grayscale8);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const qreal cell = qreal(dots) / kColumns;
        for (int i = 0; i < lines.size(); ++i)
            drawLine(painter, lines.at(i), QRectF(0, i * lineHeight, dots, lineHeight), cell);
    }
    QImage mono(canvas.size(), QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar *from = canvas.constScanLine(y);
        for (int x = 0; x < canvas.width(); ++x)
            mono.setPixel(x, y, from[x] < 128 ? 1 : 0);
    }
    return mono;
}

QByteArray escPos(const QImage &image)
{
    const int widthBytes = (image.width() + 7) / 8;
    QByteArray out;
    for (int top = 0; top < image.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - top);
        // GS v 0, normal size, then the width in bytes and the height in rows (low, high).
        out += QByteArray("\x1d\x76\x30\x00", 4);
        out += char(widthBytes & 0xff);
        out += char(widthBytes >> 8);
        out += char(rows & 0xff);
        out += char(rows >> 8);
        for (int y = top; y < top + rows; ++y) {
            for (int byte = 0; byte < widthBytes; ++byte) {
                uchar bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < image.width() && image.pixelIndex(x, y) == 1)
                        bits |= uchar(0x80 >> bit);
                }
                out += char(bits);
            }
        }
    }
    return out + kFeedAndCut;
}

QByteArray ticketBytes(const QString &ticketText, int dots)
{
    return escPos(render(ticketText, dots));
}

QImage decode(const QByteArray &bytes)
{
    QList<QImage> bands;
    qsizetype at = 0;
    int width = 0;
    while (at + 8 <= bytes.size() && bytes.mid(at, 4) == QByteArray("\x1d\x76\x30\x00", 4)) {
        const int widthBytes = uchar(bytes[at + 4]) | (uchar(bytes[at + 5]) << 8);
        const int rows = uchar(bytes[at + 6]) | (uchar(bytes[at + 7]) << 8);
        at += 8;
        if (widthBytes == 0 || rows == 0 || at + qsizetype(widthBytes) * rows > bytes.size()
            || (width != 0 && width != widthBytes * 8))
            return {};
        width = widthBytes * 8;
        QImage band(width, rows, QImage::Format_Mono);
        band.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                band.setPixel(x, y, (uchar(bytes[at + y * widthBytes + x / 8]) >> (7 - x % 8)) & 1);
        at += qsizetype(widthBytes) * rows;
        bands.append(band);
    }
    if (bands.isEmpty())
        return {};
    int height = 0;
    for (const QImage &band : bands)
        height += band.height();
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    int y = 0;
    for (const QImage &band : bands) {
        for (int row = 0; row < band.height(); ++row, ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, band.pixelIndex(x, row));
    }
    return image;
}

} // namespace kitchen_raster
