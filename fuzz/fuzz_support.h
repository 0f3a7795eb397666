#pragma once

// Shared by the fuzz targets: splitting one input into parts, and a check
// that stops the run (libFuzzer records the input; the replay test fails).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// A NUL never occurs in JSON text, so it separates the parts of one input
// (received map, local map, extra record …); absent parts are empty.
inline QList<QByteArray> parts(const uint8_t *data, size_t size, int count)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> out = all.split('\0');
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

// True when `text` holds a control character other than a line feed: input
// text must never reach a printer as a command or break the columns.
inline bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c != u'\n' && c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Text whose UTF-16 survives UTF-8 unchanged (no half of a surrogate pair
// left by a cut).
inline bool encodesCleanly(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace fuzz
