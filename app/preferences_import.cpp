#include "preferences_import.h"

#include "preferences.h"

#include <limits>

namespace preferences_import {

std::optional<Contents> read(const QByteArray &bytes, QString *error)
{
    std::optional<Json> parsed = json::parse(bytes, error);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    Contents contents;
    // A token in a plain file is neither trusted nor kept.
    contents.hadToken = parsed->erase(prefkeys::authToken) > 0;
    contents.entries.reserve(parsed->size());
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        Entry entry;
        entry.key = json::toQString(it.key());
        // An unsigned number past the integer range would come back negative:
        // it keeps its text instead.
        const bool fitsInteger = it->is_number_integer()
            && !(it->is_number_unsigned()
                 && it->get<Json::number_unsigned_t>() > quint64(std::numeric_limits<qint64>::max()));
        if (it->is_string()) {
            entry.text = QByteArray::fromStdString(it->get_ref<const std::string &>());
        } else if (fitsInteger) {
            entry.kind = Entry::Integer;
            entry.integer = it->get<qint64>();
        } else {
            entry.kind = Entry::Other;
            entry.text = json::encode(*it);
        }
        contents.entries.push_back(std::move(entry));
    }
    contents.rest = std::move(*parsed);
    return contents;
}

} // namespace preferences_import
