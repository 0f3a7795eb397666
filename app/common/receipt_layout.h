#pragma once

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <variant>

class QPainter;
class QPaintDevice;

// A one-page PDF for a receipt roll: a single column of blocks, measured
// first, then painted on a page exactly as tall as they are. Units are points.
//
//     ReceiptLayout layout;
//     layout.text({"TAX INVOICE", {14, true}, ReceiptAlign::Center}).gap(10)
//           .dashedRule().gap(10)
//           .row({{3, {{"Item", {10, true}}}},
//                 {2, {{"Qty", {10, true}, ReceiptAlign::Center}}}})
//           .labelValue("TOTAL DUE:", "12.50", {14, true});
//     const QByteArray pdf = layout.toPdf();

namespace receipt_page {
inline constexpr double kRollWidth = 226.77; // 80 mm
inline constexpr double kRollMargin = 14.17; // 5 mm
} // namespace receipt_page

enum class ReceiptAlign { Left, Center, Right };

struct ReceiptFont
{
    double size = 10;
    bool bold = false;
    bool italic = false;
};

struct ReceiptText
{
    QString text;
    ReceiptFont font;
    ReceiptAlign align = ReceiptAlign::Left;
    int maxLines = 0; // 0: wraps onto as many lines as it needs; else the last one ends in "…"
};

// One column of a row: its share of the width and the texts stacked in it.
struct ReceiptColumn
{
    int flex = 1;
    QList<ReceiptText> texts;
};

class ReceiptLayout
{
public:
    explicit ReceiptLayout(double pageWidth = receipt_page::kRollWidth,
                           const QMarginsF &margins = {receipt_page::kRollMargin, receipt_page::kRollMargin,
                                                       receipt_page::kRollMargin, receipt_page::kRollMargin});

    // "Helvetica" unless set; scripts the family lacks fall back to fonts that have them.
    void setFontFamily(const QString &family);
    // Extra space put between any two consecutive blocks (0 unless set).
    void setSpacing(double points);

    ReceiptLayout &text(const ReceiptText &text);
    // Columns share the width by flex; each is top-aligned and wraps its texts.
    ReceiptLayout &row(const QList<ReceiptColumn> &columns);
    // Label at the left edge, value at the right edge; a long label wraps beside the value.
    ReceiptLayout &labelValue(const QString &label, const QString &value, const ReceiptFont &font = {});
    ReceiptLayout &dashedRule(double dash = 3, double gapLength = 3, double thickness = 1);
    ReceiptLayout &gap(double points);

    // Page width and measured height (content plus top and bottom margins).
    QSizeF pageSize() const;
    QByteArray toPdf(const QString &title = {}) const;

private:
    struct TextBlock
    {
        ReceiptText text;
    };
    struct RowBlock
    {
        QList<ReceiptColumn> columns;
    };
    struct LabelValueBlock
    {
        QString label;
        QString value;
        ReceiptFont font;
    };
    struct RuleBlock
    {
        double dash;
        double gap;
        double thickness;
    };
    struct GapBlock
    {
        double height;
    };
    using Block = std::variant<TextBlock, RowBlock, LabelValueBlock, RuleBlock, GapBlock>;

    // One routine for both passes, so measuring and painting cannot disagree:
    // without a painter it only answers the height the blocks take.
    double layOut(QPaintDevice *device, QPainter *painter) const;

    double m_pageWidth;
    QMarginsF m_margins;
    QString m_fontFamily = QStringLiteral("Helvetica");
    double m_spacing = 0;
    QList<Block> m_blocks;
};
