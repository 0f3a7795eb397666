#pragma once

// One row of the table bench/run prints: figure, measured, baseline, ratio,
// goal, met. Rows go to stdout as "ROW<TAB>..." lines; everything else a
// bench prints goes to stderr.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Goal {
    enum Kind { AtMost, RatioAtMost } kind;
    double limit;
    static Goal atMost(double value) { return {AtMost, value}; }
    static Goal ratioAtMost(double ratio) { return {RatioAtMost, ratio}; }
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline std::string number(double value, const char *unit)
{
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

inline void reportRow(const std::string &figure, double measured, double baseline, const char *unit, Goal goal)
{
    const double ratio = baseline > 0 ? measured / baseline : 0;
    const bool met = goal.kind == Goal::AtMost ? measured <= goal.limit : baseline > 0 && ratio <= goal.limit;
    char goalText[64];
    if (goal.kind == Goal::AtMost)
        std::snprintf(goalText, sizeof goalText, "≤ %g %s", goal.limit, unit);
    else
        std::snprintf(goalText, sizeof goalText, "≤ %g ×", goal.limit);
    // Three decimals below 10, so a ratio just over its limit does not read as on it.
    char ratioText[32] = "—";
    if (baseline > 0)
        std::snprintf(ratioText, sizeof ratioText, ratio < 10 ? "%.3f ×" : "%.1f ×", ratio);
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), number(measured, unit).c_str(),
                baseline > 0 ? number(baseline, unit).c_str() : "—", ratioText, goalText, met ? "met" : "MISSED");
    std::fflush(stdout);
}

// A bench that could not measure a figure says so in the table.
inline void reportFailure(const std::string &figure, const std::string &why)
{
    std::printf("ROW\t%s\tnot measured: %s\t-\t-\t-\tMISSED\n", figure.c_str(), why.c_str());
    std::fflush(stdout);
}

} // namespace bench
