#include "api_service.h"

// The restaurant's calls. Three shapes: the fetches answer nothing on any
// failure; sales and tables answer {status: false, message}; the passcode
// check answers {success: false, message}.

QCoro::Task<std::optional<Json>> ApiService::resFetch(QString path, bool dataMember)
{
    const HttpAnswer answer = co_await send("GET", path, HeaderSet::Read);
    if (!answer.received || answer.status != 200)
        co_return std::nullopt;
    std::optional<Json> decoded = decodeObject(answer.body, nullptr);
    if (!decoded)
        co_return std::nullopt;
    if (!dataMember)
        co_return decoded;
    const auto data = decoded->find("data");
    if (data == decoded->end() || !data->is_object())
        co_return std::nullopt;
    co_return Json(*data);
}

QCoro::Task<std::optional<Json>> ApiService::fetchResPosData()
{
    co_return co_await resFetch(QStringLiteral("res/pos-data"), true);
}

QCoro::Task<std::optional<Json>> ApiService::fetchResSalesHistory()
{
    co_return co_await resFetch(QStringLiteral("res/sales-history"), false);
}

QCoro::Task<std::optional<Json>> ApiService::fetchLiveTables()
{
    co_return co_await resFetch(QStringLiteral("res/live-tables"), true);
}

QCoro::Task<void> ApiService::syncLiveResCart(Json carts)
{
    // A lost push is made good by the next change, which sends the whole map.
    Json body = Json::object();
    body["carts"] = std::move(carts);
    co_await send("POST", QStringLiteral("res/sync-live-cart"), HeaderSet::Write, json::encode(body));
}

namespace {

QCoro::Task<void> pushDetached(Json carts, Preferences *preferences)
{
    ApiService api(preferences);
    co_await api.syncLiveResCart(std::move(carts));
}

} // namespace

void ApiService::pushLiveResCart(Json carts, Preferences *preferences)
{
    pushDetached(std::move(carts), preferences);
}

namespace {

// 2xx hands back the decoded object; another status gives statusText + code.
Json statusShape(const ApiService::HttpAnswer &answer, const QString &statusText)
{
    const QString networkError = QStringLiteral("Network Error: ");
    if (!answer.received)
        return ApiService::failure("status", networkError + answer.error);
    if (answer.status < 200 || answer.status > 299)
        return ApiService::failure("status", statusText + QString::number(answer.status));
    QString error;
    std::optional<Json> decoded = ApiService::decodeObject(answer.body, &error);
    return decoded ? std::move(*decoded) : ApiService::failure("status", networkError + error);
}

} // namespace

QCoro::Task<Json> ApiService::submitResSale(Json sale)
{
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/sales"), HeaderSet::Write, json::encode(sale));
    co_return statusShape(answer, QStringLiteral("Server returned error "));
}

QCoro::Task<Json> ApiService::syncOfflineResSales(Json sales)
{
    Json body = Json::object();
    body["sales"] = std::move(sales);
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/sync-sales"), HeaderSet::Write,
                                            json::encode(body));
    co_return statusShape(answer, QStringLiteral("Sync failed with status "));
}

QCoro::Task<Json> ApiService::deleteResSale(qint64 saleId)
{
    // Any status: the server's own answer is handed back.
    const HttpAnswer answer = co_await send("DELETE", QStringLiteral("res/sales/") + QString::number(saleId),
                                            HeaderSet::Read);
    std::optional<Json> decoded = answer.received ? decodeObject(answer.body, nullptr) : std::nullopt;
    co_return decoded ? std::move(*decoded) : failure("status", QStringLiteral("Network Error"));
}

QCoro::Task<Json> ApiService::createResTable(QString name, QString floorName)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["floor_name"] = floorName.toStdString();
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/tables/create"), HeaderSet::Write,
                                            json::encode(body));
    std::optional<Json> decoded = answer.received ? decodeObject(answer.body, nullptr) : std::nullopt;
    co_return decoded ? std::move(*decoded) : failure("status", QStringLiteral("Network Error"));
}

QCoro::Task<Json> ApiService::verifyDeletePasscode(QString passcode)
{
    Json body = Json::object();
    body["passcode"] = passcode.toStdString();
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/verify-passcode"), HeaderSet::Write,
                                            json::encode(body), TokenLookup::AuthTokenOnly);
    std::optional<Json> decoded = answer.received ? decodeObject(answer.body, nullptr) : std::nullopt;
    if (!decoded)
        co_return failure("success", QStringLiteral("Network Error"));
    if (answer.status == 200)
        co_return std::move(*decoded);
    Json result = failure("success", QStringLiteral("Invalid Passcode"));
    const auto message = decoded->find("message");
    if (message != decoded->end() && !message->is_null())
        result["message"] = *message;
    co_return result;
}
