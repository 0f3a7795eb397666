#pragma once

#include "api.h"

#include <optional>

class QHttpServerRequest;

namespace backoffice {

enum class BodyError {
    None,
    UnsupportedType, // neither a form nor JSON
    Malformed,       // a broken form escape, unparseable JSON, JSON that is not an object
    NotUtf8,
    TooLarge,
};

// Reads a form (application/x-www-form-urlencoded) or a JSON object body into
// a JSON object; form fields become strings. Without a Content-Type the body
// is taken as JSON when it starts with '{', else as a form.
std::optional<Json> parseBody(const QHttpServerRequest &request, qint64 maxBytes,
                              BodyError *error);

// The reply for a body parseBody() refused, in the {"status", "message"} shape.
ApiReply bodyErrorReply(BodyError error);

enum class Trim { Yes, No }; // passwords keep their spaces

// A member that is a non-empty string; nullopt when absent, not a string or
// empty (after trimming, when asked to trim).
std::optional<QString> stringField(const Json &object, const char *name, Trim trim = Trim::Yes);

} // namespace backoffice
