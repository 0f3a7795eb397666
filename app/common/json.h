#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Records exchanged with the back office or stored keep their member order
// and tell integers (3) from doubles (500.0).
using Json = nlohmann::ordered_json;

namespace json {

// Deeper than this is refused before decoding: copying or writing such a
// value recurses once per level and would overflow the stack.
inline constexpr int kMaxDepth = 256;

// Decodes JSON text. On failure (not JSON, or nested deeper than kMaxDepth)
// returns nullopt and puts a description in *error. Every JSON read from
// outside (answers, datagrams, stored values) comes through here.
std::optional<Json> parse(const QByteArray &text, QString *error = nullptr);

// The deepest nesting of arrays and objects in JSON text, strings skipped;
// stops counting once past `limit`.
int nestingDepth(const QByteArray &text, int limit = kMaxDepth);

// Compact UTF-8 JSON text; doubles keep at least one digit after the point
// and are never written with an exponent (1e16 → 10000000000000000.0).
QByteArray encode(const Json &value);

Json fromQString(const QString &text);
QString toQString(const std::string &text);

// Text of a value as a person reads it: a string as it is, a number in its
// shortest form, null as empty text, anything else as JSON text.
QString toText(const Json &value);
// A record's member as text (toText); "" when the record is not an object or
// has no such member.
QString memberText(const Json &record, const char *key);

// True only when the record is an object whose member is the boolean true
// (a flag of another kind, "true" or 1, is not; reading it never throws).
bool isTrue(const Json &record, const char *key);

// Display-side conversion; QML never sees Json.
QVariant toVariant(const Json &value);

} // namespace json
