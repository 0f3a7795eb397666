/*
 * Builds the JSON reply bodies that endpoints share and converts text between Qt strings and UTF-8
 * std::string. Members are assigned in the order they are to appear in the answer, since Json is
 * an ordered object.
 */
#include "api.h"

namespace backoffice {

ApiReply messageReply(int status, const char *message)
{
    Json body = Json::object();
    body["message"] = message;
    return {status, std::move(body), {}};
}

ApiReply failureReply(int status, const QString &message)
{
    Json body = Json::object();
    body["status"] = false;
    body["message"] = toStdString(message);
    return {status, std::move(body), {}};
}

ApiReply refusalReply(int status, const QString &message)
{
    Json body = Json::object();
    body["success"] = false;
    body["message"] = toStdString(message);
    return {status, std::move(body), {}};
}

ApiReply asRefusal(ApiReply reply)
{
    Json body = Json::object();
    body["success"] = false;
    // Only the message survives from the old body, "" if it had none; the status code and the
    // headers stay as they were.
    body["message"] = reply.body.value("message", std::string());
    reply.body = std::move(body);
    return reply;
}

QByteArray encodeJson(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The size is passed along, so a NUL inside the text does not cut it short.
    return std::string(utf8.constData(), size_t(utf8.size()));
}

} // namespace backoffice
