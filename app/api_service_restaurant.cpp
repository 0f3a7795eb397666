/*
 * Sends the restaurant's requests and turns the answers into results for the screens. The plain
 * fetches pass through `resFetch`, which sends with `resGet` and decodes on a worker thread; the
 * poll uses the same two steps but can skip the decoding. Changes are encoded to JSON, sent with
 * the restaurant write limits and read by an `api_answers` function on the calling thread. The
 * live cart can also be pushed without a caller waiting, and a counter shared by the file tracks
 * those pushes until they end.
 */
#include "api_service.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// The restaurant's calls. Three shapes: the fetches answer nothing on any
// failure; sales and tables answer {status: false, message}; the passcode
// check answers {success: false, message}.

namespace {

// The answer read on a worker: a poll every 2 s or a day's sales must not
// hold the screen while a large answer is decoded.
QCoro::Task<std::shared_ptr<Json>> readOffThread(ApiService::HttpAnswer answer, bool dataMember)
{
    // The lambda owns the answer, so the worker depends on nothing in the coroutine's frame. A
    // null pointer stands for an answer that could not be read.
    QFuture<std::shared_ptr<Json>> reading = QtConcurrent::run([answer = std::move(answer), dataMember] {
        std::optional<Json> read = api_answers::resFetch(answer, dataMember);
        return read ? std::make_shared<Json>(std::move(*read)) : std::shared_ptr<Json>();
    });
    co_return co_await reading;
}

} // namespace

QCoro::Task<std::optional<ApiService::HttpAnswer>> ApiService::resGet(QString path)
{
    HttpAnswer answer = co_await send("GET", path, HeaderSet::Read, {}, TokenLookup::WithFallbacks, std::nullopt,
                                      restaurantReadLimits());
    // Only 200 counts here: a 201 or 204 gives nothing, just as a lost connection does.
    if (!answer.received || answer.status != 200)
        co_return std::nullopt;
    co_return std::move(answer);
}

QCoro::Task<std::optional<Json>> ApiService::resFetch(QString path, bool dataMember)
{
    std::optional<HttpAnswer> answer = co_await resGet(std::move(path));
    if (!answer)
        co_return std::nullopt;
    // The answer is moved to the worker and must not be read after this line.
    std::shared_ptr<Json> decoded = co_await readOffThread(std::move(*answer), dataMember);
    if (!decoded)
        co_return std::nullopt;
    co_return std::move(*decoded);
}

QCoro::Task<std::optional<Json>> ApiService::fetchResPosData()
{
    co_return co_await resFetch(QStringLiteral("res/pos-data"), true);
}

QCoro::Task<ApiService::PolledData> ApiService::pollResPosData(QByteArray previousBody, std::function<bool()> mayReuse)
{
    // Goes through `resGet` rather than `resFetch` because the raw body is needed for the
    // comparison.
    std::optional<HttpAnswer> answer = co_await resGet(QStringLiteral("res/pos-data"));
    PolledData polled;
    // After a failed request the result keeps its defaults, including an empty body, so a caller
    // that passes that body on gets a full decode next time.
    if (!answer)
        co_return polled;
    // Taken before the answer is moved to the worker below. QByteArray shares its data, so this
    // does not duplicate a large body.
    polled.body = answer->body;
    // `mayReuse` is asked last, only once the bytes are known to match; an empty function counts
    // as a refusal. An empty `previousBody`, as on a first poll, leads to a decode.
    if (!previousBody.isEmpty() && polled.body == previousBody && mayReuse && mayReuse()) {
        // `data` stays empty here too, so a caller must look at `unchanged` before taking missing
        // data for a failure.
        polled.unchanged = true;
        co_return polled;
    }
    std::shared_ptr<Json> decoded = co_await readOffThread(std::move(*answer), true);
    if (decoded)
        polled.data = std::move(*decoded);
    else
        polled.body.clear(); // nothing to compare the next answer with
    co_return polled;
}

QCoro::Task<std::optional<Json>> ApiService::fetchResSalesHistory()
{
    // False takes the whole body as the history, where the other fetches take its `data` member.
    co_return co_await resFetch(QStringLiteral("res/sales-history"), false);
}

QCoro::Task<std::optional<Json>> ApiService::fetchLiveTables()
{
    co_return co_await resFetch(QStringLiteral("res/live-tables"), true);
}

QCoro::Task<bool> ApiService::syncLiveResCart(Json carts)
{
    Json body = Json::object();
    body["carts"] = std::move(carts);
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/sync-live-cart"), HeaderSet::Write,
                                            json::encode(body), TokenLookup::WithFallbacks, std::nullopt,
                                            restaurantWriteLimits());
    // Any 2xx will do, so 204 is a success and 302 is not.
    co_return answer.received && answer.status >= 200 && answer.status <= 299;
}

namespace {

// A plain int without locking, so the pushes and `detachedRequests` have to stay on one thread.
int g_detached = 0;

QCoro::Task<void> pushDetached(Json carts, Preferences *preferences)
{
    // A QCoro task starts running when it is called, so the push is already counted when
    // `pushLiveResCart` returns.
    ++g_detached;
    // Lives in the coroutine's frame, which keeps the client in existence until the request has
    // ended.
    ApiService api(preferences);
    co_await api.syncLiveResCart(std::move(carts));
    // Reached because `syncLiveResCart` does not throw; an exception would leave the count raised
    // for good.
    --g_detached;
}

} // namespace

int ApiService::detachedRequests()
{
    return g_detached;
}

void ApiService::pushLiveResCart(Json carts, Preferences *preferences)
{
    // The returned task is dropped on purpose: destroying a QCoro task does not cancel its
    // coroutine. The outcome of the push is not reported.
    pushDetached(std::move(carts), preferences);
}

QCoro::Task<Json> ApiService::submitResSale(Json sale)
{
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/sales"), HeaderSet::Write, json::encode(sale),
                                            TokenLookup::WithFallbacks, std::nullopt, restaurantWriteLimits());
    co_return api_answers::resStatus(answer, QStringLiteral("Server returned error "));
}

QCoro::Task<Json> ApiService::syncOfflineResSales(Json sales)
{
    // The whole batch travels in one request under `sales`, so the caller gets one result for all
    // of it.
    Json body = Json::object();
    body["sales"] = std::move(sales);
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/sync-sales"), HeaderSet::Write,
                                            json::encode(body), TokenLookup::WithFallbacks, std::nullopt,
                                            restaurantWriteLimits());
    co_return api_answers::resStatus(answer, QStringLiteral("Sync failed with status "));
}

QCoro::Task<Json> ApiService::deleteResSale(qint64 saleId)
{
    // Any status: the server's own answer is handed back.
    const HttpAnswer answer = co_await send("DELETE", QStringLiteral("res/sales/") + QString::number(saleId),
                                            HeaderSet::Read, {}, TokenLookup::WithFallbacks, std::nullopt,
                                            restaurantWriteLimits());
    co_return api_answers::resAnyStatus(answer);
}

QCoro::Task<Json> ApiService::createResTable(QString name, QString floorName)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["floor_name"] = floorName.toStdString();
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/tables/create"), HeaderSet::Write,
                                            json::encode(body), TokenLookup::WithFallbacks, std::nullopt,
                                            restaurantWriteLimits());
    co_return api_answers::resAnyStatus(answer);
}

QCoro::Task<Json> ApiService::verifyDeletePasscode(QString passcode)
{
    Json body = Json::object();
    body["passcode"] = passcode.toStdString();
    // Unlike the other requests here, this one looks up its token with `AuthTokenOnly`, so the
    // fallback names are not tried.
    const HttpAnswer answer = co_await send("POST", QStringLiteral("res/verify-passcode"), HeaderSet::Write,
                                            json::encode(body), TokenLookup::AuthTokenOnly, std::nullopt,
                                            restaurantWriteLimits());
    co_return api_answers::passcode(answer);
}
