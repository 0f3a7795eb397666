#pragma once

#include <QString>

#include "json.h"

#include <optional>

namespace money {

// A double as the till has always written it: shortest form, always with a
// point (12.0, 0.5, 2.5); exponent only from 1e21.
QString pointedDoubleText(double value);

// Two decimals, from the exact binary value (1.005 → "1.00").
QString twoDecimals(double value);

// No decimals, halves away from zero, from the exact binary value (2.5 → "3",
// 99.5 → "100", 0.49 → "0").
QString noDecimals(double value);

// A member sent as a number or as numeric text; nullopt when it is neither.
std::optional<double> numberOf(const Json &value);

// A number typed by a person. Text that is not a finite number ("", "abc",
// "inf", "nan", "1e999") counts as 0, so it fails every "> 0" check and never
// reaches a total or a body as infinity or NaN.
double parseFiniteOr0(const QString &text);

} // namespace money
