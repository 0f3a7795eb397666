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

} // namespace display
