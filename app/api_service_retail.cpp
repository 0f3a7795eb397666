#include "api_service.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

// The shop's calls. Every one answers {success: false, message} on failure
// and never throws; only fetchPosData looks inside the answer.

QCoro::Task<Json> ApiService::retailCall(QByteArray verb, QString path, HeaderSet headers, QByteArray body,
                                         QList<int> accepted, QString statusText, QString errorText,
                                         std::optional<Replay> replay)
{
    const HttpAnswer answer = co_await send(verb, path, headers, body, TokenLookup::WithFallbacks, replay);
    co_return api_answers::retail(answer, accepted, statusText, errorText);
}

QCoro::Task<Json> ApiService::fetchPosData()
{
    const HttpAnswer answer = co_await send("GET", QStringLiteral("pos/data"), HeaderSet::Read);
    // The catalogue can be megabytes: read on a worker so no frame waits.
    // (Handed back by pointer, as a future's result is copied; the future is a
    // named local, as g++ 12 destroys temporaries in a co_await twice.)
    QFuture<std::shared_ptr<Json>> reading = QtConcurrent::run([answer]() {
        return std::make_shared<Json>(api_answers::posData(answer));
    });
    const std::shared_ptr<Json> read = co_await reading;
    co_return std::move(*read);
}

QCoro::Task<Json> ApiService::createCustomer(QString name, QString mobile)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["mobile"] = mobile.toStdString();
    const QList<int> accepted = {200, 201, 422}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("POST", QStringLiteral("pos/customer"), HeaderSet::Write, json::encode(body),
                                  accepted, QStringLiteral("Server error: "),
                                  QStringLiteral("Failed to create customer: "));
}

QCoro::Task<Json> ApiService::submitSale(Json sale, std::optional<Replay> replay)
{
    const QList<int> accepted = {200, 422}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("POST", QStringLiteral("pos/sale"), HeaderSet::Write, json::encode(sale),
                                  accepted, QStringLiteral("Server error: "),
                                  QStringLiteral("Failed to process sale: "), replay);
}

QCoro::Task<Json> ApiService::deleteSale(QString saleId)
{
    const QList<int> accepted = {200}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("DELETE", QStringLiteral("pos/sale/") + pathSegment(saleId), HeaderSet::Read, {},
                                  accepted, QStringLiteral("Server error: "), QStringLiteral("Network error: "));
}

QCoro::Task<Json> ApiService::fetchSalesHistory()
{
    const QList<int> accepted = {200}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("GET", QStringLiteral("pos/sales-history"), HeaderSet::Read, {}, accepted,
                                  QStringLiteral("Server error: "), QStringLiteral("Network error: "));
}

QCoro::Task<Json> ApiService::fetchDailyStats()
{
    const QList<int> accepted = {200}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("GET", QStringLiteral("pos/daily-stats"), HeaderSet::Read, {}, accepted,
                                  QStringLiteral("Server error: "), QStringLiteral("Network error: "));
}

QCoro::Task<Json> ApiService::submitCashOut(QString source, QString remarks, double amount,
                                            std::optional<Replay> replay)
{
    Json body = Json::object();
    body["amount"] = amount;
    body["source"] = source.toStdString();
    body["remarks"] = remarks.toStdString();
    const QList<int> accepted = {200, 422}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("POST", QStringLiteral("pos/transfer"), HeaderSet::Write, json::encode(body),
                                  accepted, QStringLiteral("Server error: "), QStringLiteral("Network error: "),
                                  replay);
}

QCoro::Task<Json> ApiService::submitDirectPayment(Json payment, std::optional<Replay> replay)
{
    const QList<int> accepted = {200, 422}; // named: g++ 12 rejects a braced list beside co_await
    co_return co_await retailCall("POST", QStringLiteral("pos/direct-payment"), HeaderSet::Write,
                                  json::encode(payment), accepted, QStringLiteral("Server error: "),
                                  QStringLiteral("Failed to process payment: "), replay);
}
