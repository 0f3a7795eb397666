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

// Decodes JSON text. On failure returns nullopt and puts the decoder's
// description in *error.
std::optional<Json> parse(const QByteArray &text, QString *error = nullptr);

// Compact UTF-8 JSON text; doubles keep at least one digit after the point.
QByteArray encode(const Json &value);

Json fromQString(const QString &text);
QString toQString(const std::string &text);

// Text of a value as a person reads it: a string as it is, a number in its
// shortest form, null as empty text, anything else as JSON text.
QString toText(const Json &value);

// Display-side conversion; QML never sees Json.
QVariant toVariant(const Json &value);

} // namespace json
