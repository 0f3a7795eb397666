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
    if (!answer.received)
        co_return failure("success", errorText + answer.error);
    if (!accepted.contains(answer.status))
        co_return failure("success", statusText + QString::number(answer.status));
    QString error;
    std::optional<Json> decoded = decodeObject(answer.body, &error);
    if (!decoded)
        co_return failure("success", errorText + error);
    co_return std::move(*decoded);
}

QCoro::Task<Json> ApiService::fetchPosData()
{
    const QString networkError = QStringLiteral("Network error: ");
    const HttpAnswer answer = co_await send("GET", QStringLiteral("pos/data"), HeaderSet::Read);
    if (!answer.received)
        co_return failure("success", networkError + answer.error);
    if (answer.status != 200)
        co_return failure("success", QStringLiteral("Server returned error: ") + QString::number(answer.status));
    // The catalogue can be megabytes: decoded on a worker so no frame waits.
    // (Handed back by pointer, as a future's result is copied; the future is a
    // named local, as g++ 12 destroys temporaries in a co_await twice.)
    struct Decoded {
        std::optional<Json> value;
        QString error;
    };
    QFuture<std::shared_ptr<Decoded>> decoding = QtConcurrent::run([body = answer.body]() {
        auto result = std::make_shared<Decoded>();
        result->value = decodeObject(body, &result->error);
        return result;
    });
    const std::shared_ptr<Decoded> done = co_await decoding;
    std::optional<Json> &decoded = done->value;
    if (!decoded)
        co_return failure("success", networkError + done->error);

    const auto success = decoded->find("success");
    if (success != decoded->end() && success->is_boolean() && success->get<bool>())
        co_return std::move(*decoded);
    Json result = failure("success", QStringLiteral("Failed to load POS data"));
    const auto message = decoded->find("message");
    if (message != decoded->end() && !message->is_null())
        result["message"] = *message;
    co_return result;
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
