#pragma once

#include <QByteArray>
#include <QString>

#include "common/json.h"

#include <optional>
#include <vector>

// The preferences.json of earlier versions, read into the values the store
// takes in: plain data, no files (the store does the moving aside).
namespace preferences_import {

struct Entry {
    enum Kind { Text, Integer, Other } kind = Text;
    QString key;
    QByteArray text; // UTF-8 of a text; the JSON text of any other kind of value
    qint64 integer = 0;
};

struct Contents {
    std::vector<Entry> entries; // one per key, in the file's order
    bool hadToken = false;      // a bearer token was in the file: it is not taken in
    Json rest;                  // the file's object without the token
};

// nullopt (and why) when the bytes are not a JSON object.
std::optional<Contents> read(const QByteArray &bytes, QString *error = nullptr);

} // namespace preferences_import
