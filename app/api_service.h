#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "api_answers.h"
#include "common/json.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class Preferences;

// Thrown by logout alone, when its request could not be sent.
class ApiError : public std::runtime_error
{
public:
    explicit ApiError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// How long a request may go without progress (idle), and in all (total),
// before it is abandoned as a failure; zero for no limit.
struct RequestLimits {
    std::chrono::milliseconds idle{0};
    std::chrono::milliseconds total{0};
};

// The only code that talks to the back office. Holds no state of its own:
// every operation is a coroutine on the UI event loop that never throws
// (logout aside) and answers a result map. An operation reads nothing of
// `this` after its first await, so the screen owning it may close meanwhile.
class ApiService
{
public:
    static constexpr auto kDefaultBaseUrl = "https://backoffice.kassora.app/api/";
    static constexpr auto kBaseUrlEnv = "KASSORA_API_BASE_URL";

    enum class HeaderSet { Read, Write, Login };

    // What came back from one request (api_answers reads it).
    using HttpAnswer = api_answers::HttpAnswer;

    // An answer larger than this is refused as a failed call, whatever its
    // kind: well above a 200,000-product catalogue, far below what would
    // take the terminal's memory.
    static constexpr qint64 kMaxAnswerBytes = qint64(128) << 20;

    // A queued row sent again by the offline sync: the server recognises it
    // by its key, and a request that makes no progress for the inactivity
    // limit is abandoned so the row stays queued and the next run can start.
    // The one place where a request has a limit.
    struct Replay {
        QString idempotencyKey;
    };
    static std::chrono::milliseconds replayInactivityLimit();
    static void setReplayInactivityLimit(std::chrono::milliseconds limit); // tests shorten it

    using Limits = RequestLimits;
    // The restaurant's calls hold a person (PLACE ORDER's spinner, the first
    // load, the board, the history) or a queue: a change is abandoned after
    // 15 s without progress, a load after 10 s (the poll's abandon time);
    // either after 60 s in all, however slowly it trickles.
    static Limits restaurantWriteLimits();
    static Limits restaurantReadLimits();
    static void setRestaurantLimits(Limits write, Limits read); // tests shorten them

    explicit ApiService(Preferences *preferences = nullptr);

    // KASSORA_API_BASE_URL, else api_base_url in $XDG_CONFIG_HOME/Kassora/settings.ini,
    // else the built-in default. Always ends with '/'.
    static QString baseUrl();
    // Only https://, or plain http:// to a loopback address, is used.
    static std::optional<QUrl> endpointUrl(const QString &path, QString *error);
    // An id put into a path stays one path segment.
    static QString pathSegment(const QString &id);
    static QByteArray formEncode(const QList<std::pair<QString, QString>> &fields);
    // {key: false, "message": message}; key is "success" or "status".
    static Json failure(const char *key, const QString &message) { return api_answers::failure(key, message); }
    // The body as a JSON object; anything else is an error of the operation.
    static std::optional<Json> decodeObject(const QByteArray &body, QString *error)
    {
        return api_answers::decodeObject(body, error);
    }


    // Session
    QCoro::Task<Json> login(QString email, QString password);
    QCoro::Task<void> logout();

    // Retail: each answers {success, message} on failure.
    QCoro::Task<Json> fetchPosData();
    QCoro::Task<Json> createCustomer(QString name, QString mobile);
    QCoro::Task<Json> submitSale(Json sale, std::optional<Replay> replay = std::nullopt);
    QCoro::Task<Json> deleteSale(QString saleId);
    QCoro::Task<Json> fetchSalesHistory();
    QCoro::Task<Json> fetchDailyStats();
    QCoro::Task<Json> submitCashOut(QString source, QString remarks, double amount,
                                    std::optional<Replay> replay = std::nullopt);
    QCoro::Task<Json> submitDirectPayment(Json payment, std::optional<Replay> replay = std::nullopt);

    // Restaurant. The fetches answer nothing at all on any failure.
    QCoro::Task<std::optional<Json>> fetchResPosData();
    // The poll's fetch of the same data: when the body is byte for byte
    // `previousBody` and `mayReuse()` says so as it arrives, it is not decoded
    // again (`unchanged`). `body` is the body received, for the next call.
    struct PolledData {
        std::optional<Json> data; // the decoded data; nothing on any failure
        bool unchanged = false;
        QByteArray body;
    };
    QCoro::Task<PolledData> pollResPosData(QByteArray previousBody, std::function<bool()> mayReuse);
    // True when the server took it (a 2xx answer).
    QCoro::Task<bool> syncLiveResCart(Json carts);
    // The same push, not waited for: its own client lives as long as the request.
    static void pushLiveResCart(Json carts, Preferences *preferences = nullptr);
    // How many of those are still under way (the program waits for them as it quits).
    static int detachedRequests();
    QCoro::Task<Json> submitResSale(Json sale);
    QCoro::Task<Json> syncOfflineResSales(Json sales);
    QCoro::Task<std::optional<Json>> fetchResSalesHistory();
    QCoro::Task<Json> deleteResSale(qint64 saleId);
    QCoro::Task<Json> verifyDeletePasscode(QString passcode);
    QCoro::Task<std::optional<Json>> fetchLiveTables();
    QCoro::Task<Json> createResTable(QString name, QString floorName);

    // auth_token, else authToken, else token.
    std::optional<QString> getToken() const;

    // Characters a bearer token may hold on the wire: visible ASCII, no
    // space or control character (so no header can be smuggled with it).
    static bool isSendableToken(const QString &token) { return api_answers::isSendableToken(token); }

    enum class TokenLookup { WithFallbacks, AuthTokenOnly };
    // Every request but a GET goes out at most once: when the connection
    // closes before an answer, the call fails rather than sending it again.
    // A replay without limits of its own gets the replay's idle limit.
    QCoro::Task<HttpAnswer> send(QByteArray verb, QString path, HeaderSet headers, QByteArray body = {},
                                 TokenLookup lookup = TokenLookup::WithFallbacks,
                                 std::optional<Replay> replay = std::nullopt, Limits limits = {});

private:
    // A retail call: the accepted statuses hand back the decoded object;
    // another status gives statusText + code, any error errorText + error.
    QCoro::Task<Json> retailCall(QByteArray verb, QString path, HeaderSet headers, QByteArray body,
                                 QList<int> accepted, QString statusText, QString errorText,
                                 std::optional<Replay> replay = std::nullopt);
    // A restaurant fetch: the `data` member (or the whole body) of a 200 answer.
    QCoro::Task<std::optional<Json>> resFetch(QString path, bool dataMember);
    // A restaurant GET: its answer when it is a 200, else nothing.
    QCoro::Task<std::optional<HttpAnswer>> resGet(QString path);

    Preferences *prefs() const;
    Preferences *m_preferences;
};
