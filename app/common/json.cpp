#include "json.h"

#include <QVariantList>
#include <QVariantMap>

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Builds the value exactly as Json::parse does (a repeated key keeps its
// first place and takes the last value), but finds keys through a hash
// index: ordered_json looks a key up member by member, so reading an object
// of n members cost n² (a 700 KB answer of one object froze the UI for seconds).
class OrderedBuilder
{
public:
    Json root;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    bool number_float(Json::number_float_t value, const std::string &) { return put(value); }
    bool string(std::string &value) { return put(std::move(value)); }
    bool binary(Json::binary_t &) { return false; } // never in JSON text
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string &name)
    {
        Level &level = m_levels.back();
        // The members as the plain vector they are, so a new one is appended without a search.
        auto &members = static_cast<Json::object_t::Container &>(*level.value->get_ptr<Json::object_t *>());
        const auto [at, added] = level.index.try_emplace(name, members.size());
        if (added)
            members.emplace_back(std::move(name), nullptr);
        m_slot = &members[at->second].second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    struct Level {
        Json *value;
        std::unordered_map<std::string, size_t> index;
    };

    // Where the next value goes: the root, the end of the open array, or the
    // member just named. A pointer stays valid while its container is open,
    // because nothing is added to the container above it meanwhile.
    Json *place(Json value)
    {
        if (m_levels.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &top = *m_levels.back().value;
        if (top.is_array()) {
            top.get_ref<Json::array_t &>().push_back(std::move(value));
            return &top.get_ref<Json::array_t &>().back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }
    bool put(Json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(Json::value_t type)
    {
        m_levels.push_back({place(Json(type)), {}});
        return true;
    }
    bool close()
    {
        m_levels.pop_back();
        return true;
    }

    std::vector<Level> m_levels;
    Json *m_slot = nullptr;
};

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
        OrderedBuilder builder;
        if (!Json::sax_parse(text.constBegin(), text.constEnd(), &builder))
            throw std::invalid_argument("not JSON");
        return std::move(builder.root);
    } catch (const std::invalid_argument &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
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

bool isTrue(const Json &record, const char *key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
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
