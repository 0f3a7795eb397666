/*
 * Converts between doubles and text with Qt's locale-independent number functions, so the decimal
 * sign is a point whatever the machine's regional settings, and no state is kept between calls.
 */
#include "money.h"

#include <QLocale>

#include <cmath>

namespace money {

QString pointedDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (std::fabs(value) >= 1e21)
        return QString::number(value, 'e', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The shortest form of a whole number has no point: 12 comes out as "12" and gets ".0" here.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    if (text == QLatin1String("-0.0"))
        return QStringLiteral("-0.0");
    return text;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

std::optional<double> numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = json::toText(value).toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

double parseFiniteOr0(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString noDecimals(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Adding 0.0 clears a negative zero: -0.3 rounds to -0.0, and the sum is plain 0.0.
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

} // namespace money
