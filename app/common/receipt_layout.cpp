/*
 * Collects blocks of text, columns, label and value pairs, rules and gaps, and turns them into a
 * one-page PDF exactly as tall as its content. Adding a block only stores it; fonts, line breaks
 * and positions are worked out when the page size or the PDF is asked for. One routine walks the
 * blocks both to measure and to paint, so the two cannot disagree on height. The PDF is made by
 * measuring first, sizing the page from the result, painting, and then correcting the page box in
 * the finished bytes.
 */
#include "receipt_layout.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// Space kept between a label and its value when the label has to wrap.
constexpr double kLabelValueGap = 6;
// A value never takes more than this share of the width from its label.
constexpr double kValueShare = 0.6;

// One line ready to draw, already cut, trimmed and measured, so painting needs no further layout.
struct Line
{
    QString text;
    double width = 0;
    double ascent = 0;
    double height = 0;
};

QFont resolvedFont(const QString &family, const ReceiptFont &style)
{
    QFont font(family);
    // The hint steers Qt to a sans-serif substitute when the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

// Measured through a text layout rather than the font's own metrics, so a
// line holding another script is as tall as the fallback font that draws it.
Line measureLine(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return {text, line.naturalTextWidth(), line.ascent(), line.height()};
}

// Breaks text to the width and measures each line; a maxLines of 0 or less means no limit.
// QTextLayout breaks at a line separator but not at '\n', and swapping one character for one keeps
// the spans valid as positions in the text.
QList<Line> breakLines(QString text, const QFont &font, QPaintDevice *device, double width, int maxLines)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const qsizetype shown = maxLines > 0 ? std::min<qsizetype>(maxLines, spans.size()) : spans.size();
    QList<Line> lines;
    for (qsizetype i = 0; i < shown; ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        // When lines are left over, the last one shown is rebuilt from all the remaining text and
        // elided. With maxLines 2 and five lines, the second takes the text of lines two to five,
        // cut with an ellipsis at the width.
        if (i == shown - 1 && shown < spans.size()) {
            QString rest = text.mid(spans[i].first);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            part = QFontMetricsF(font, device).elidedText(rest, Qt::ElideRight, width);
        }
        part.remove(QChar::LineSeparator);
        // A wrapped line keeps the space it broke at, which would push right-aligned and centred
        // text off its place.
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        lines.append(measureLine(part, font, device));
    }
    return lines;
}

double alignedX(ReceiptAlign align, double left, double width, double textWidth)
{
    switch (align) {
    case ReceiptAlign::Left:
        break;
    case ReceiptAlign::Center:
        return left + (width - textWidth) / 2;
    case ReceiptAlign::Right:
        return left + width - textWidth;
    }
    return left;
}

// Answers the height of the lines; paints them when there is a painter.
double paintLines(QPainter *painter, const QFont &font, const QList<Line> &lines, ReceiptAlign align,
                  double left, double width, double top)
{
    double y = top;
    for (const Line &line : lines) {
        if (painter) {
            painter->setFont(font);
            // drawText places the baseline, not the top, hence the added ascent.
            painter->drawText(QPointF(alignedX(align, left, width, line.width), y + line.ascent), line.text);
        }
        y += line.height;
    }
    return y - top;
}

// Qt keeps page sizes in whole points and 80 mm is not one. The page is
// written one whole size up, with the content moved down by the surplus
// height, and its box is then narrowed in place to the exact size. The new
// box text is never longer than the old (padded with blanks), so the
// cross-reference offsets stay valid.
QByteArray withExactMediaBox(QByteArray pdf, const QSizeF &whole, const QSizeF &exact)
{
    const QByteArray written = "/MediaBox [0 0 " + QByteArray::number(whole.width(), 'f') + ' '
        + QByteArray::number(whole.height(), 'f') + ']';
    const qsizetype at = pdf.indexOf(written);
    QByteArray box = "/MediaBox [0 0 " + QByteArray::number(exact.width(), 'f', 3) + ' '
        + QByteArray::number(exact.height(), 'f', 3) + ']';
    // The box is replaced only if its text occurs exactly once and the new one fits in its place.
    // Otherwise the PDF is returned as written, still readable but up to a point too large each
    // way.
    if (at < 0 || pdf.indexOf(written, at + 1) >= 0 || box.size() > written.size()) {
        qWarning("Receipt PDF: page box not found; the page keeps its whole-point size");
        return pdf;
    }
    // The blanks go before the closing bracket: "227.000000" becoming "226.772" leaves three to
    // fill.
    box.insert(box.size() - 1, QByteArray(written.size() - box.size(), ' '));
    pdf.replace(at, written.size(), box);
    return pdf;
}

} // namespace

ReceiptLayout::ReceiptLayout(double pageWidth, const QMarginsF &margins)
    : m_pageWidth(pageWidth)
    , m_margins(margins)
{
}

// Read at layout time, so it also applies to blocks added earlier, as does the spacing.
void ReceiptLayout::setFontFamily(const QString &family)
{
    m_fontFamily = family;
}

void ReceiptLayout::setSpacing(double points)
{
    m_spacing = points;
}

ReceiptLayout &ReceiptLayout::text(const ReceiptText &text)
{
    m_blocks.append(TextBlock{text});
    return *this;
}

ReceiptLayout &ReceiptLayout::row(const QList<ReceiptColumn> &columns)
{
    m_blocks.append(RowBlock{columns});
    return *this;
}

ReceiptLayout &ReceiptLayout::labelValue(const QString &label, const QString &value, const ReceiptFont &font)
{
    m_blocks.append(LabelValueBlock{label, value, font});
    return *this;
}

ReceiptLayout &ReceiptLayout::dashedRule(double dash, double gapLength, double thickness)
{
    // The minimum dash keeps the painting loop moving forward; a dash and gap both of 0 would
    // never reach the right edge.
    m_blocks.append(RuleBlock{std::max(dash, 0.1), std::max(gapLength, 0.0), thickness});
    return *this;
}

ReceiptLayout &ReceiptLayout::gap(double points)
{
    m_blocks.append(GapBlock{points});
    return *this;
}

// Returns the content height without the margins, in device units. With a null painter it only
// measures. The device must have the same resolution in both passes, or lines would break
// differently and the content would not fit the measured page.
double ReceiptLayout::layOut(QPaintDevice *device, QPainter *painter) const
{
    const double left = m_margins.left();
    const double width = std::max(1.0, m_pageWidth - m_margins.left() - m_margins.right());
    double y = m_margins.top();
    bool afterContent = false;

    for (const Block &block : m_blocks) {
        // Spacing separates two content blocks; a stated gap replaces it.
        const bool isGap = std::holds_alternative<GapBlock>(block);
        // With spacing 4, two texts stand 4 apart, but with a gap of 10 between them they stand 10
        // apart, not 18. Nothing is added before the first block.
        if (!isGap && afterContent)
            y += m_spacing;
        afterContent = !isGap;

        y += std::visit(
            [&](const auto &b) -> double {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, GapBlock>) {
                    return b.height;
                } else if constexpr (std::is_same_v<T, RuleBlock>) {
                    if (painter) {
                        // The last dash is cut at the right edge: for width 10, dash 4 and gap 3,
                        // the second starts at 7 and is 3 long.
                        for (double x = left; x < left + width; x += b.dash + b.gap)
                            painter->fillRect(QRectF(x, y, std::min(b.dash, left + width - x), b.thickness),
                                              Qt::black);
                    }
                    return b.thickness;
                } else if constexpr (std::is_same_v<T, TextBlock>) {
                    const QFont font = resolvedFont(m_fontFamily, b.text.font);
                    const QList<Line> lines = breakLines(b.text.text, font, device, width, b.text.maxLines);
                    return paintLines(painter, font, lines, b.text.align, left, width, y);
                } else if constexpr (std::is_same_v<T, RowBlock>) {
                    int totalFlex = 0;
                    for (const ReceiptColumn &column : b.columns)
                        totalFlex += std::max(1, column.flex);
                    double x = left;
                    double height = 0;
                    for (const ReceiptColumn &column : b.columns) {
                        // Columns share the width by flex, with anything below 1 counted as 1:
                        // flex 2 and 1 over 210 points give 140 and 70. The texts of a column are
                        // stacked, and the tallest column sets the row's height.
                        const double columnWidth = width * std::max(1, column.flex) / totalFlex;
                        double columnHeight = 0;
                        for (const ReceiptText &text : column.texts) {
                            const QFont font = resolvedFont(m_fontFamily, text.font);
                            const QList<Line> lines = breakLines(text.text, font, device, columnWidth, text.maxLines);
                            columnHeight += paintLines(painter, font, lines, text.align, x, columnWidth,
                                                       y + columnHeight);
                        }
                        height = std::max(height, columnHeight);
                        x += columnWidth;
                    }
                    return height;
                } else {
                    const QFont font = resolvedFont(m_fontFamily, b.font);
                    Line value = measureLine(b.value, font, device);
                    if (value.width > width * kValueShare) {
                        value = measureLine(QFontMetricsF(font, device).elidedText(b.value, Qt::ElideRight,
                                                                                   width * kValueShare),
                                            font, device);
                    }
                    // The label gets what the value leaves, but at least 40% of the width. At
                    // width 200, a value of 50 leaves 144; a value of 120 would leave 74, so the
                    // label gets 80 and the space between them gives way.
                    const double labelWidth = std::max(width - value.width - kLabelValueGap, width * (1 - kValueShare));
                    const QList<Line> label = breakLines(b.label, font, device, labelWidth, 0);
                    // The first label line and the value share one baseline.
                    const double labelAscent = label.isEmpty() ? 0 : label.first().ascent;
                    // The ascents can differ when one text needs a fallback font. With 9 for the
                    // label and 12 for the value, the label starts 3 lower, and the returned
                    // height includes that shift.
                    const double ascent = std::max(labelAscent, value.ascent);
                    const double labelHeight =
                        paintLines(painter, font, label, ReceiptAlign::Left, left, labelWidth, y + ascent - labelAscent);
                    if (painter) {
                        painter->setFont(font);
                        painter->drawText(QPointF(left + width - value.width, y + ascent), value.text);
                    }
                    return std::max(ascent - labelAscent + labelHeight, ascent - value.ascent + value.height);
                }
            },
            block);
    }
    return y - m_margins.top();
}

// Measures on a PDF writer at the same 72 dpi as toPdf, so both break lines alike. The size is not
// rounded here, while toPdf rounds to three decimals.
QSizeF ReceiptLayout::pageSize() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    return {m_pageWidth, m_margins.top() + layOut(&writer, nullptr) + m_margins.bottom()};
}

QByteArray ReceiptLayout::toPdf(const QString &title) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSizeF exact;
    QSizeF whole;
    {
        // The inner scope ends the painter and the writer before the buffer is read, so the bytes
        // are a finished document.
        QPdfWriter writer(&buffer);
        // One unit is one point.
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kassora"));

        const double height = m_margins.top() + layOut(&writer, nullptr) + m_margins.bottom();
        // Rounded to the three decimals the page box is written with, then up to whole points: a
        // height of 500.25 gives a page of 501, and the content moves down by 0.75.
        exact = QSizeF(std::round(m_pageWidth * 1000) / 1000, std::round(height * 1000) / 1000);
        whole = QSizeF(std::ceil(exact.width()), std::ceil(exact.height()));
        // Has to be set before painting begins to apply to the first page. ExactMatch keeps Qt
        // from swapping in a similar standard size, and the page margins are zero because the
        // layout adds its own.
        writer.setPageLayout(QPageLayout(QPageSize(whole, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));

        QPainter painter;
        if (!painter.begin(&writer)) {
            qWarning("Receipt PDF: cannot paint");
            return {};
        }
        // The box keeps the bottom of the whole-point page, so the content hangs
        // from the exact top edge.
        painter.translate(0, whole.height() - exact.height());
        layOut(&writer, &painter);
        painter.end();
    }
    return withExactMediaBox(buffer.data(), whole, exact);
}
