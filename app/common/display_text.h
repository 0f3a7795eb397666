#pragma once

#include <QString>

namespace display {

// A server's text shown in a snack bar or dialog is cut to this many
// characters: a hostile or broken server must not freeze the window with
// megabytes of text to lay out.
inline constexpr qsizetype kMaxServerText = 300;

inline QString serverText(const QString &text)
{
    if (text.size() <= kMaxServerText)
        return text;
    qsizetype cut = kMaxServerText;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

// Texts from other terminals and the server that go into a ticket, receipt
// or preview: a control character would break the columns or reach the
// printer as a command (cut, cash drawer), so each one becomes a space.
inline QString printable(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace display
