/*
 * Turns a request body into one JSON object, whether it was sent as JSON or as a form, and maps
 * each failure to an HTTP answer. parseBody() checks size, then UTF-8, then the media type, and
 * hands the bytes to the matching parser; the first check that fails sets the error. Form fields
 * arrive as text while JSON members keep their types, so code that reads the object has to accept
 * numbers in both forms.
 */
#include "request_body.h"

#include <QHttpServerRequest>
#include <QStringDecoder>

namespace backoffice {

namespace {

// The decoded text is thrown away, only the error state matters. Stateless makes a sequence cut
// off at the end count as an error instead of being held back for more input.
bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Drops parameters and case: "Application/JSON; charset=utf-8" becomes "application/json". A
// missing header gives an empty result, which parseBody() treats as a case of its own.
QByteArray mediaType(const QHttpServerRequest &request)
{
    QByteArray type = request.value("Content-Type");
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return type.trimmed().toLower();
}

// The suffix lets in types built on JSON, such as application/problem+json.
bool isJsonType(const QByteArray &type)
{
    return type == "application/json" || type.endsWith("+json");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// '+' is a space, %XX a byte; a '%' without two hex digits is an error.
std::optional<QByteArray> formDecode(QByteArrayView part)
{
    QByteArray decoded;
    decoded.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '+') {
            decoded.append(' ');
        } else if (c == '%') {
            // Both digits must lie inside the part, so "%4" at its end is an error. low stays -1
            // when high is, so the one test below covers both digits. "%41" gives 4 * 16 + 1 = 65,
            // the letter A.
            const int high = i + 2 < part.size() ? hexValue(part[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(part[i + 2]) : -1;
            if (low < 0)
                return std::nullopt;
            decoded.append(char(high * 16 + low));
            i += 2;
        } else {
            decoded.append(c);
        }
    }
    return decoded;
}

std::optional<Json> parseForm(const QByteArray &body, BodyError *error)
{
    Json fields = Json::object();
    // Splits before decoding, so an escaped %26 or %3D stays part of its field. Only the first '='
    // separates: "a=b=c" gives a the value "b=c", and "a" alone gives it an empty text.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const auto key = formDecode(equals < 0 ? QByteArrayView(pair)
                                               : QByteArrayView(pair).first(equals));
        const auto value = formDecode(equals < 0 ? QByteArrayView()
                                                 : QByteArrayView(pair).sliced(equals + 1));
        if (!key || !value) {
            *error = BodyError::Malformed;
            return std::nullopt;
        }
        // The check of the whole body in parseBody() does not cover this: "%FF" is plain ASCII
        // there and becomes an invalid byte only when decoded. Text that is not UTF-8 would make a
        // later dump() of the object throw.
        if (!isUtf8(*key) || !isUtf8(*value)) {
            *error = BodyError::NotUtf8;
            return std::nullopt;
        }
        if (key->isEmpty())
            continue;
        fields[key->toStdString()] = value->toStdString(); // a repeated field: the last one wins
    }
    return fields;
}

std::optional<Json> parseJson(const QByteArray &body, BodyError *error)
{
    Json value = Json::parse(body.cbegin(), body.cend(), nullptr, /*allow_exceptions=*/false);
    // A well-formed array, number or text is refused too, since callers look up members by name.
    if (value.is_discarded() || !value.is_object()) {
        *error = BodyError::Malformed;
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Json> parseBody(const QHttpServerRequest &request, qint64 maxBytes,
                              BodyError *error)
{
    // Stands in when the caller passes no error pointer, so the code below and the parsers can
    // write through it without a test.
    BodyError ignored = BodyError::None;
    if (!error)
        error = &ignored;
    *error = BodyError::None;

    const QByteArray body = request.body();
    // A body of exactly maxBytes is accepted. Testing the size first spares the decoding of an
    // oversized body.
    if (body.size() > maxBytes) {
        *error = BodyError::TooLarge;
        return std::nullopt;
    }
    if (!isUtf8(body)) {
        *error = BodyError::NotUtf8;
        return std::nullopt;
    }

    const QByteArray type = mediaType(request);
    // Without a type the first non-blank byte decides. '[' goes to the JSON parser as well, so an
    // array is refused as malformed and not read as an odd form field. An empty body is read as a
    // form and gives an empty object.
    if (type.isEmpty()) {
        const QByteArray start = body.trimmed().left(1);
        return start == "{" || start == "[" ? parseJson(body, error) : parseForm(body, error);
    }
    if (isJsonType(type))
        return parseJson(body, error);
    if (type == "application/x-www-form-urlencoded")
        return parseForm(body, error);
    *error = BodyError::UnsupportedType;
    return std::nullopt;
}

ApiReply bodyErrorReply(BodyError error)
{
    // None, or a value outside the enum, falls through to the general 400 at the end, so a reply
    // is returned in every case.
    switch (error) {
    case BodyError::UnsupportedType:
        return failureReply(415, QStringLiteral("Send the request as a form or as JSON."));
    case BodyError::Malformed:
        return failureReply(400, QStringLiteral("The request body is not a well-formed form "
                                                "or JSON object."));
    case BodyError::NotUtf8:
        return failureReply(400, QStringLiteral("The request body is not valid UTF-8."));
    case BodyError::TooLarge:
        return failureReply(413, QStringLiteral("The request body is too large."));
    case BodyError::None:
        break;
    }
    return failureReply(400, QStringLiteral("The request body could not be read."));
}

// Missing, not text and empty all give nullopt, so a returned value is never empty. A text of
// blanks counts as empty only with Trim::Yes; otherwise it is returned as sent. A number is not
// converted.
std::optional<QString> stringField(const Json &object, const char *name, Trim trim)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString value = toQString(it->get<std::string>());
    if (trim == Trim::Yes)
        value = value.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace backoffice
