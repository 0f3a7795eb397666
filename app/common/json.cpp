#include "json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cctype>
#include <string_view>

namespace json {

namespace {

// Writes a number token such as "1.5e+20" or "1e-05" in plain decimal
// notation from its own digits, so nothing is rounded again.
std::string plainDecimal(std::string_view token)
{
    std::string out;
    size_t i = 0;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) {
        if (token[i] == '-')
            out += '-';
        ++i;
    }
    std::string digits;
    long long intDigits = 0;
    bool afterPoint = false;
    for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
        if (token[i] == '.') {
            afterPoint = true;
            continue;
        }
        digits += token[i];
        if (!afterPoint)
            ++intDigits;
    }
    long long exponent = 0;
    if (i < token.size())
        exponent = std::stoll(std::string(token.substr(i + 1)));
    // Leading zeros of the mantissa carry no value.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(digits.begin());
        --intDigits;
    }
    while (digits.size() > 1 && digits.back() == '0' && qsizetype(digits.size()) > intDigits + exponent)
        digits.pop_back();
    const long long point = intDigits + exponent;
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (point >= (long long)digits.size()) {
        out += digits;
        out.append(size_t(point - (long long)digits.size()), '0');
        out += ".0";
    } else {
        out += digits.substr(0, size_t(point));
        out += '.';
        out += digits.substr(size_t(point));
    }
    return out;
}

// Rewrites every number written with an exponent outside strings.
std::string withoutExponents(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i;
            bool exponent = false;
            while (end < text.size()
                   && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == 'e'
                       || text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
                exponent = exponent || text[end] == 'e' || text[end] == 'E';
                ++end;
            }
            const std::string_view token(text.data() + i, end - i);
            if (exponent)
                out += plainDecimal(token);
            else
                out.append(token);
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

int nestingDepth(const QByteArray &text, int limit)
{
    int depth = 0;
    int deepest = 0;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            while (p < end) {
                const char s = *p++;
                if (s == '\\') {
                    if (p < end)
                        ++p;
                } else if (s == '"') {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<Json> parse(const QByteArray &text, QString *error)
{
    if (nestingDepth(text, kMaxDepth) > kMaxDepth) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth);
        return std::nullopt;
    }
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QByteArray encode(const Json &value)
{
    // Invalid UTF-8 inside a string must not throw out of an encoder.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The encoder switches to an exponent outside 1e-5 .. 1e15; a body never carries one.
    if (text.find("e+") != std::string::npos || text.find("e-") != std::string::npos)
        text = withoutExponents(text);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString toText(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    if (value.is_null())
        return {};
    return QString::fromUtf8(encode(value));
}

QString memberText(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it == record.end() ? QString() : toText(*it);
}

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qint64>(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QVariant::fromValue<quint64>(value.get<quint64>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(toQString(it.key()), toVariant(it.value()));
        return map;
    }
    case Json::value_t::binary:
        break;
    }
    return {};
}

} // namespace json
