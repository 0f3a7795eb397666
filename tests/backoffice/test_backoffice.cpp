// The back office over real HTTP(S) on loopback: sign-in, sign-out, the
// token check in front of every endpoint, bad input, and the program itself.

#include "backoffice_server.h"
#include "demo_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace backoffice;

namespace {

// Limit in milliseconds for one wait on the network or a process, not for a whole test.
constexpr int kWaitMs = 20'000;
const char kCashier[] = "cashier@kassora.demo";
const char kRestaurant[] = "restaurant@kassora.demo";
// Compared byte for byte with the answer, so key order, spacing and the full stop all count.
const char kUnauthenticated[] = R"({"message":"Unauthenticated."})";
const char kNotFound[] = R"({"message":"Not found."})";

// The status has three kinds of value: -1 when the wait ran out, 0 when the request ended without
// an HTTP answer (a failed TLS handshake, for instance), otherwise the HTTP code.
struct Answer {
    int status = -1; // -1: no answer in time
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray body;
    Json json; // discarded when the body is not JSON
};

// Returns the keys in iteration order. The tests expect "status", "message", "data", which is not
// alphabetical, so Json has to keep insertion order and the comparisons check the order of the
// answer too.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Percent-encoding works on the UTF-8 bytes, so the "ä" in the test password is sent as %C3%A4 and
// the "@" of an address as %40. The device name is written already encoded.
QByteArray formBody(const QString &email, const QString &password)
{
    return "email=" + QUrl::toPercentEncoding(email) + "&password="
            + QUrl::toPercentEncoding(password) + "&device_name=Till%201";
}

QByteArray jsonBody(const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["device_name"] = "Till 2";
    return QByteArray::fromStdString(body.dump());
}

// JSON text of a value, for comparisons that print well when they fail.
QByteArray text(const Json &value)
{
    // The dumped text keeps types apart: true, 1 and "1" give three different texts.
    return QByteArray::fromStdString(value.dump());
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Most tests share the server that initTestCase() starts, with its database and password, so
// sign-ins made by one test remain for the next. Tests that need another configuration start a
// server or program of their own, with its files in the same temporary folder.
class BackofficeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loginAnswersWithTokenAndUser_data();
    void loginAnswersWithTokenAndUser();
    void loginRefusesBadRequests_data();
    void loginRefusesBadRequests();
    void everyOtherEndpointNeedsAToken_data();
    void everyOtherEndpointNeedsAToken();
    void validTokenReachesRouting();
    void logoutRevokesOnlyThatToken();
    void databaseKeepsNoSecretInClear();
    void oversizedRequestsGet413AndServerCarriesOn();
    void demoDataGoesOnlyIntoAnEmptyDatabase();
    void refusesUnusableDatabaseWithoutTouchingIt_data();
    void refusesUnusableDatabaseWithoutTouchingIt();
    void configChecks_data();
    void configChecks();
    void servesHttpsWithTheGivenCertificate();
    void programPrintsItsAddressAndStopsOnSigterm();
    void programRefusesBadOptions_data();
    void programRefusesBadOptions();

private:
    Answer call(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                const QByteArray &contentType = {}, const QByteArray &authorization = {},
                std::optional<QUrl> base = std::nullopt,
                std::optional<QSslConfiguration> tls = std::nullopt);
    QString signIn(const QString &email, std::optional<QUrl> base = std::nullopt);
    QByteArray bytesOfDatabase(const QString &name) const;

    // Declared before m_server, so it is destroyed after it: the folder is removed only once the
    // server no longer uses the database in it.
    QTemporaryDir m_dir;
    QString m_password;
    std::unique_ptr<BackofficeServer> m_server;
    // Keeps connections open between calls. This matters to the HTTPS test, which has to clear
    // them before it tries again without trust.
    QNetworkAccessManager m_nam;
};

void BackofficeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Without this a proxy set for the system could take the requests meant for loopback.
    m_nam.setProxy(QNetworkProxy::NoProxy);
    // Not the built-in default: the server must take the one it is given.
    m_password = QStringLiteral("pässword-%1").arg(QCoreApplication::applicationPid());

    ServerConfig config;
    config.databasePath = m_dir.filePath(QStringLiteral("backoffice.db"));
    config.demo = true;
    config.demoPassword = m_password;
    m_server = std::make_unique<BackofficeServer>(config);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(m_server->seededDemoData());
    // A server that failed to start reports port 0, so another value shows it is listening. The
    // tests build their addresses from what the server reports, never from a fixed port.
    QVERIFY(m_server->port() != 0);
    QCOMPARE(m_server->apiUrl().toString(),
             QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server->port()));
}

Answer BackofficeTest::call(const QByteArray &verb, const QString &path, const QByteArray &body,
                            const QByteArray &contentType, const QByteArray &authorization,
                            std::optional<QUrl> base, std::optional<QSslConfiguration> tls)
{
    QNetworkRequest request(base.value_or(m_server->apiUrl()).resolved(QUrl(path)));
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    request.setRawHeader("Accept", "application/json");
    if (tls)
        request.setSslConfiguration(*tls);

    // The caller owns a reply from the access manager; the unique_ptr frees it on the early return
    // as well.
    std::unique_ptr<QNetworkReply> reply(m_nam.sendCustomRequest(request, verb, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    Answer answer;
    // A reply that is already finished sends no further signal, so that is asked first; waiting
    // would then use up the full time. The wait runs the event loop, without which the request
    // would not proceed.
    if (!reply->isFinished() && !finished.wait(kWaitMs))
        return answer;
    answer.error = reply->error();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = reply->readAll();
    // With exceptions off, a body that is not JSON gives a discarded value, for which is_object()
    // is false. Tests check that before they read members.
    answer.json = Json::parse(answer.body.cbegin(), answer.body.cend(), nullptr, false);
    return answer;
}

// Returns an empty string when the sign-in is refused, times out or brings no token, so callers
// test for empty. It uses m_password and works only on a server whose demo users were created with
// it.
QString BackofficeTest::signIn(const QString &email, std::optional<QUrl> base)
{
    const Answer answer = call("POST", QStringLiteral("login"), formBody(email, m_password),
                               "application/x-www-form-urlencoded", {}, base);
    if (answer.status != 200 || !answer.json.is_object())
        return {};
    return QString::fromStdString(answer.json["data"].value("token", std::string()));
}

QByteArray BackofficeTest::bytesOfDatabase(const QString &name) const
{
    // The file and any journal beside it.
    QByteArray bytes;
    const QDir dir(m_dir.path());
    // The wildcard also finds names such as backoffice.db-wal. In SQLite's WAL mode a committed
    // row can be there before it reaches the main file. Files that can't be opened are left out.
    for (const QString &file : dir.entryList({name + u'*'}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    return bytes;
}

void BackofficeTest::loginAnswersWithTokenAndUser_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // A bare C string streamed into a row is stored as a QString, so columns filled that way are
    // declared QString. QByteArray columns need a QByteArray value in the row.
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("restaurantMode");

    // The charset parameter is there on purpose: the server has to recognise the type with it, and
    // the refusal rows send the same type without it.
    const QByteArray form = "application/x-www-form-urlencoded; charset=UTF-8";
    const QByteArray json = "application/json";
    QTest::newRow("retail, form") << form << formBody(kCashier, m_password) << kCashier
                                  << "salesman" << 0;
    QTest::newRow("restaurant, JSON") << json << jsonBody(kRestaurant, m_password)
                                      << kRestaurant << "manager" << 1;
    // The device name is optional; the e-mail and password alone are enough.
    QTest::newRow("JSON without device name")
            << json
            << QByteArray::fromStdString(
                       Json{{"email", kRestaurant}, {"password", m_password.toStdString()}}.dump())
            << kRestaurant << "manager" << 1;
    // The address is matched without regard to case or surrounding spaces, and the answer carries
    // the stored spelling, not the one typed.
    QTest::newRow("e-mail in capitals with spaces around")
            << form << formBody(" CASHIER@Kassora.Demo ", m_password) << kCashier
            << "salesman" << 0;
}

void BackofficeTest::loginAnswersWithTokenAndUser()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, storedEmail);
    QFETCH(QString, role);
    QFETCH(int, restaurantMode);

    const Answer answer = call("POST", "login", body, contentType);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    const Json &json = answer.json;
    QVERIFY2(json.is_object(), answer.body.constData());
    // The key list is compared before a member is read, because operator[] on a const Json must
    // not be given a missing key. The same order is kept for "data" and "user" below.
    QCOMPARE(keysOf(json), QStringList({"status", "message", "data"}));
    QCOMPARE(text(json["status"]), text(Json(true)));
    QCOMPARE(text(json["message"]), text(Json("Login successful")));
    QCOMPARE(keysOf(json["data"]), QStringList({"token", "user"}));

    const Json &token = json["data"]["token"];
    QVERIFY(token.is_string());
    // 64 lower-case hex digits stand for 32 bytes. The database test relies on this form when it
    // turns a token back into bytes.
    QVERIFY2(QRegularExpression("^[0-9a-f]{64}$")
                     .match(QString::fromStdString(token.get<std::string>()))
                     .hasMatch(),
             token.dump().c_str());

    const Json &user = json["data"]["user"];
    QCOMPARE(keysOf(user), QStringList({"id", "name", "email", "role", "restaurant_mode"}));
    QVERIFY(user["id"].is_number_integer());
    QVERIFY(user["name"].is_string() && !user["name"].get<std::string>().empty());
    QCOMPARE(text(user["email"]), text(Json(storedEmail.toStdString())));
    QCOMPARE(text(user["role"]), text(Json(role.toStdString())));
    // Has to be the number 0 or 1; a JSON true or false would fail here.
    QVERIFY(user["restaurant_mode"].is_number_integer());
    QCOMPARE(user["restaurant_mode"].get<int>(), restaurantMode);
}

void BackofficeTest::loginRefusesBadRequests_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // The codes separate the stages: 415 for a body type that is not accepted, 400 for a body that
    // can't be read as fields, 422 for readable fields that are missing or of the wrong type, and
    // 401 for complete credentials that don't match.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("exactAnswer"); // empty: any {"status":false,"message":...}

    const QByteArray form = "application/x-www-form-urlencoded";
    const QByteArray json = "application/json";
    // The same text for a wrong password and an unknown address, so the answer doesn't tell which
    // addresses have an account.
    const QByteArray invalid = R"({"status":false,"message":"Invalid email or password"})";
    const QByteArray required =
            R"({"status":false,"message":"The email and password fields are required."})";

    QTest::newRow("wrong password") << form << formBody(kCashier, "wrong") << 401 << invalid;
    QTest::newRow("unknown e-mail")
            << form << formBody("nobody@kassora.demo", m_password) << 401 << invalid;
    // The password is taken as it is, without the trimming that the e-mail gets.
    QTest::newRow("password with a trailing space")
            << form << formBody(kCashier, m_password + u' ') << 401 << invalid;
    QTest::newRow("no password") << form << QByteArray("email=cashier%40kassora.demo") << 422
                                 << required;
    QTest::newRow("no e-mail, JSON") << json << QByteArray(R"({"password":"x"})") << 422
                                     << required;
    // Two encoded spaces are trimmed to nothing, so this counts as a missing e-mail (422) and not
    // as an unknown one (401).
    QTest::newRow("blank e-mail") << form << QByteArray("email=%20%20&password=x") << 422
                                  << required;
    QTest::newRow("e-mail not a string")
            << json << QByteArray(R"({"email":42,"password":"x"})") << 422 << required;
    // An empty form is well formed but has no fields, hence 422 and not 400.
    QTest::newRow("empty body") << form << QByteArray() << 422 << required;
    QTest::newRow("broken form escape")
            << form << QByteArray("email=a%zz&password=x") << 400 << QByteArray();
    QTest::newRow("broken JSON") << json << QByteArray(R"({"email":)") << 400 << QByteArray();
    QTest::newRow("JSON array") << json << QByteArray(R"(["email"])") << 400 << QByteArray();
    // In UTF-8 the byte E9 starts a three-byte character and needs two continuation bytes. Here
    // "&" follows, so the body is not valid UTF-8.
    QTest::newRow("raw byte not UTF-8")
            << form << QByteArray("email=caf\xe9&password=x") << 400 << QByteArray();
    // The raw body is plain ASCII here; the bad byte appears only once %E9 is decoded, so the
    // check has to cover the decoded value too.
    QTest::newRow("escaped byte not UTF-8")
            << form << QByteArray("email=caf%E9&password=x") << 400 << QByteArray();
    QTest::newRow("JSON not UTF-8")
            << json << QByteArray("{\"email\":\"caf\xe9\",\"password\":\"x\"}") << 400
            << QByteArray();
    QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray("hello") << 415
                                << QByteArray();
}

void BackofficeTest::loginRefusesBadRequests()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, exactAnswer);

    const Answer answer = call("POST", "login", body, contentType);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    // Rows with an exact answer fix every byte. For the others the wording is free, and only the
    // two keys, the false status and a string message are required.
    if (!exactAnswer.isEmpty()) {
        QCOMPARE(answer.body, exactAnswer);
    } else {
        QVERIFY2(answer.json.is_object(), answer.body.constData());
        QCOMPARE(keysOf(answer.json), QStringList({"status", "message"}));
        QCOMPARE(text(answer.json["status"]), text(Json(false)));
        QVERIFY(answer.json["message"].is_string());
    }
}

void BackofficeTest::everyOtherEndpointNeedsAToken_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");

    // 32 bytes in hex give 64 lower-case digits, the form of a real token, so this one can be
    // refused only because it was never issued.
    const QByteArray unknownToken = "Bearer " + QByteArray(32, '\x5a').toHex();
    // Without a token an unknown path gets 401 like a known one, not 404, so the answers don't
    // reveal which paths exist.
    QTest::newRow("no header, unknown path") << QByteArray("GET") << "pos/nothing" << QByteArray();
    QTest::newRow("no header, known path") << QByteArray("GET") << "pos/data" << QByteArray();
    QTest::newRow("no header, logout") << QByteArray("POST") << "logout" << QByteArray();
    // Only POST makes login reachable without a token. The same GET with a valid token gets 405,
    // as validTokenReachesRouting() checks.
    QTest::newRow("no header, login by GET") << QByteArray("GET") << "login" << QByteArray();
    QTest::newRow("scheme only") << QByteArray("DELETE") << "orders/1" << QByteArray("Bearer");
    QTest::newRow("malformed token")
            << QByteArray("GET") << "pos/data" << QByteArray("Bearer not-a-token");
    QTest::newRow("token never issued") << QByteArray("PUT") << "pos/data" << unknownToken;
    QTest::newRow("other scheme")
            << QByteArray("GET") << "pos/data" << QByteArray("Basic Y2FzaGllcjpkZW1v");
}

void BackofficeTest::everyOtherEndpointNeedsAToken()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);

    const Answer answer = call(verb, path, {}, {}, authorization);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    QCOMPARE(answer.body, QByteArray(kUnauthenticated));
}

void BackofficeTest::validTokenReachesRouting()
{
    const QString token = signIn(kRestaurant);
    QVERIFY(!token.isEmpty());
    const QByteArray bearer = "Bearer " + token.toLatin1();

    // The 404 is itself the proof that the token was accepted, since a request without a valid one
    // ends in 401 before the path is considered.
    Answer answer = call("GET", "pos/nothing-here", {}, {}, bearer);
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.contentType, QByteArray("application/json"));
    QCOMPARE(answer.body, QByteArray(kNotFound));

    // The scheme is sent as "bearer" in small letters this time and must be accepted as well;
    // otherwise the answer would be 401 instead of 404.
    answer = call("PATCH", "orders/7/items", "{}", "application/json", "bearer " + token.toLatin1());
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.body, QByteArray(kNotFound));

    // A known path with the wrong method is not "not found".
    answer = call("GET", "login", {}, {}, bearer);
    QCOMPARE(answer.status, 405);
    QVERIFY(answer.json.is_object() && answer.json["message"].is_string());
}

void BackofficeTest::logoutRevokesOnlyThatToken()
{
    const QString first = signIn(kCashier);
    const QString second = signIn(kCashier); // the same cashier on a second till
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    const QByteArray firstBearer = "Bearer " + first.toLatin1();
    const QByteArray secondBearer = "Bearer " + second.toLatin1();

    // Shows that the token works before the sign-out, so the 401 further down can only come from
    // the sign-out.
    QCOMPARE(call("GET", "pos/data", {}, {}, firstBearer).status, 200);

    const Answer logout = call("POST", "logout", {}, {}, firstBearer);
    QCOMPARE(logout.status, 200);
    QCOMPARE(logout.contentType, QByteArray("application/json"));
    QCOMPARE(logout.body, QByteArray(R"({"status":true,"message":"Logged out successfully"})"));

    Answer after = call("GET", "pos/data", {}, {}, firstBearer);
    QCOMPARE(after.status, 401);
    QCOMPARE(after.body, QByteArray(kUnauthenticated));
    // Signing out again with the revoked token is refused like any other request, not answered
    // with a second success.
    QCOMPARE(call("POST", "logout", {}, {}, firstBearer).status, 401);

    // Revoking goes by token and not by user: the second sign-in of the same cashier remains
    // valid.
    QCOMPARE(call("GET", "pos/data", {}, {}, secondBearer).status, 200);
}

void BackofficeTest::databaseKeepsNoSecretInClear()
{
    const QString token = signIn(kRestaurant);
    QVERIFY(!token.isEmpty());

    // Read after the sign-in, so the row for the new token is among the bytes.
    const QByteArray bytes = bytesOfDatabase(QStringLiteral("backoffice.db"));
    QVERIFY(!bytes.isEmpty());
    // The search does find what is stored: the token's hash is there...
    QVERIFY(bytes.contains(sha256Hex(token.toLatin1())));
    // ...but not the token, nor the password, in any usual spelling.
    QVERIFY(!bytes.contains(token.toLatin1()));
    QVERIFY(!bytes.contains(token.toUpper().toLatin1()));
    // The 32 raw bytes behind the hex digits are looked for as well, because storing those would
    // give the token away just as much.
    QVERIFY(!bytes.contains(QByteArray::fromHex(token.toLatin1())));
    QVERIFY(!bytes.contains(m_password.toUtf8()));
}

void BackofficeTest::oversizedRequestsGet413AndServerCarriesOn()
{
    const qint64 limit = m_server->config().maxBodyBytes;

    // Announced far beyond the limit, body never sent: refused from the header alone.
    {
        // A bare socket, because the network access manager would set Content-Length from the real
        // body. Here 500,000,000 bytes are announced and a single one is sent.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\nContent-Length: 500000000\r\n\r\n{");
        QByteArray received;
        // Each retry first collects what has arrived and then asks whether the server has closed
        // the connection, so the server must close it by itself. The extra parentheses make the
        // comma expression one macro argument.
        QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(),
                                  socket.state() == QAbstractSocket::UnconnectedState),
                                 kWaitMs);
        // Picks up bytes that came in together with the close.
        received += socket.readAll();
        QVERIFY2(received.startsWith("HTTP/1.1 413 "), received.constData());
        // The body starts after the blank line; 4 is the length of the "\r\n\r\n" that was found.
        const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
        const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
        QVERIFY2(json.is_object() && json["message"].is_string(), body.constData());
    }

    // Sent in full, one byte over.
    {
        // "email=" is 6 bytes, so limit - 5 letters make limit + 1 in all.
        const QByteArray body = "email=" + QByteArray(limit - 5, 'a');
        QCOMPARE(body.size(), limit + 1);
        const Answer answer = call("POST", "login", body, "application/x-www-form-urlencoded");
        QCOMPARE(answer.status, 413);
        QVERIFY2(answer.json.is_object() && answer.json["message"].is_string(),
                 answer.body.constData());
    }

    // At the limit it is read and judged on its content.
    {
        // 6 + (limit - 6) is exactly the limit. The 422 for the missing password shows that the
        // body was read and not refused for its size.
        const QByteArray body = "email=" + QByteArray(limit - 6, 'a');
        QCOMPARE(call("POST", "login", body, "application/x-www-form-urlencoded").status, 422);
    }

    QVERIFY(!signIn(kCashier).isEmpty());
}

void BackofficeTest::demoDataGoesOnlyIntoAnEmptyDatabase()
{
    // The copied configuration names the same database file, so this second server opens it while
    // the first is still running, and finds users in it.
    ServerConfig config = m_server->config();
    config.demoPassword = QStringLiteral("another-password");
    BackofficeServer again(config);
    QString error;
    QVERIFY2(again.start(&error), qPrintable(error));
    QVERIFY(!again.seededDemoData());
    // The count is still that of one seeding, so nothing was added a second time.
    QCOMPARE(again.store().userCount(), qint64(demoUsers().size()));

    // The first run's password still holds; the new one was not applied.
    QVERIFY(!signIn(kCashier, again.apiUrl()).isEmpty());
    const Answer refused = call("POST", "login", formBody(kCashier, config.demoPassword),
                                "application/x-www-form-urlencoded", {}, again.apiUrl());
    QCOMPARE(refused.status, 401);

    // The start-up lines only show a password that really signs in.
    const QStringList stale = demoSignInLines(again.store(), config.demoPassword);
    QCOMPARE(stale.size(), 2);
    for (const QString &line : stale)
        QVERIFY2(!line.contains(config.demoPassword), qPrintable(line));
    QCOMPARE(demoSignInLines(again.store(), m_password),
             QStringList({QStringLiteral("demo sign-in: cashier@kassora.demo / %1 (retail)")
                                  .arg(m_password),
                          QStringLiteral("demo sign-in: restaurant@kassora.demo / %1 (restaurant)")
                                  .arg(m_password)}));
}

void BackofficeTest::refusesUnusableDatabaseWithoutTouchingIt_data()
{
    QTest::addColumn<bool>("newerLayout");
    QTest::newRow("not a database") << false;
    QTest::newRow("newer layout") << true;
}

void BackofficeTest::refusesUnusableDatabaseWithoutTouchingIt()
{
    QFETCH(bool, newerLayout);
    // The bool is formatted as a number, giving unusable-0.db and unusable-1.db, so the two rows
    // don't share a file.
    const QString path = m_dir.filePath(QStringLiteral("unusable-%1.db").arg(newerLayout));
    if (newerLayout) {
        {
            // The inner block destroys the query and the database handle first. removeDatabase()
            // must not be called while either still uses the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE keep (x)"));
            // SQLite keeps user_version in the file for the application's own use. 999 stands for
            // a layout newer than the server knows, which it must refuse instead of altering.
            QVERIFY(query.exec("PRAGMA user_version = 999"));
            db.close();
        }
        QSqlDatabase::removeDatabase("newer");
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content matters: SQLite would take an empty file for a new database. This text is 25
        // bytes times 200, so 5,000 bytes that have no SQLite header.
        file.write(QByteArray("sales ledger, not SQLite\n").repeated(200));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    ServerConfig config;
    config.databasePath = path;
    // With demo data requested the server has a reason to write, which makes the unchanged file a
    // stronger result.
    config.demo = true;
    BackofficeServer server(config);
    QString error;
    QVERIFY(!server.start(&error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(server.port(), quint16(0));

    // Opened afresh, so the whole file is read from its start and compared with the earlier copy.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void BackofficeTest::configChecks_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowRemote");
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("loopback") << "127.0.0.1" << false << "" << "" << true;
    QTest::newRow("IPv6 loopback") << "::1" << false << "" << "" << true;
    QTest::newRow("localhost") << "localhost" << false << "" << "" << true;
    QTest::newRow("all interfaces") << "0.0.0.0" << false << "" << "" << false;
    QTest::newRow("all interfaces, allowed") << "0.0.0.0" << true << "" << "" << true;
    // Even with remote access allowed, a host name other than localhost is refused; the accepted
    // rows use addresses or localhost.
    QTest::newRow("a name") << "till.example" << true << "" << "" << false;
    // Certificate and key are accepted only as a pair; either one alone is an error, not a fall
    // back to plain HTTP.
    QTest::newRow("certificate without key") << "127.0.0.1" << false << "c.pem" << "" << false;
    QTest::newRow("key without certificate") << "127.0.0.1" << false << "" << "k.pem" << false;
}

void BackofficeTest::configChecks()
{
    QFETCH(QString, host);
    QFETCH(bool, allowRemote);
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QFETCH(bool, accepted);

    ServerConfig config;
    config.host = host;
    config.allowRemote = allowRemote;
    config.certificateFile = cert;
    config.keyFile = key;
    config.databasePath = m_dir.filePath(QStringLiteral("unused.db"));
    QString error;
    QCOMPARE(validateConfig(config, &error), accepted);
    // The message must be empty exactly when the configuration is accepted, so a refusal without a
    // reason fails, and so does a message left on success.
    QCOMPARE(error.isEmpty(), accepted);
}

void BackofficeTest::servesHttpsWithTheGivenCertificate()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(), "openssl is needed (scripts/install-deps installs it)");
    const QString certFile = m_dir.filePath(QStringLiteral("tls-cert.pem"));
    const QString keyFile = m_dir.filePath(QStringLiteral("tls-key.pem"));
    QProcess makeCert;
    // -nodes leaves the key without a passphrase, so the server can load it unattended. The
    // alternative name carries the IP address because the client checks the certificate against
    // the host in the URL, which is 127.0.0.1.
    makeCert.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                             "-keyout", keyFile, "-out", certFile});
    QVERIFY(makeCert.waitForFinished(kWaitMs));
    QVERIFY2(makeCert.exitCode() == 0, makeCert.readAllStandardError().constData());
    const QList<QSslCertificate> certificate = QSslCertificate::fromPath(certFile);
    QCOMPARE(certificate.size(), 1);

    ServerConfig config;
    config.databasePath = m_dir.filePath(QStringLiteral("tls.db"));
    config.demo = true;
    config.demoPassword = m_password;
    config.certificateFile = certFile;
    config.keyFile = keyFile;
    BackofficeServer server(config);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QUrl base = server.apiUrl();
    QCOMPARE(base.scheme(), QStringLiteral("https"));

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // The certificate is self-signed and so acts as its own authority. It is the only one in this
    // list, and the list applies only to requests given this configuration.
    trusting.setCaCertificates(certificate);
    const Answer answer = call("POST", "login", formBody(kRestaurant, m_password),
                               "application/x-www-form-urlencoded", {}, base, trusting);
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.json["data"]["user"]["restaurant_mode"]), text(Json(1)));
    const QByteArray bearer = "Bearer " + QByteArray::fromStdString(answer.json["data"]["token"].get<std::string>());
    QCOMPARE(call("POST", "logout", {}, {}, bearer, base, trusting).status, 200);

    // Verification stays on: without trusting the certificate there is no
    // answer. A new connection, so the trusted one is not simply reused.
    m_nam.clearConnectionCache();
    const Answer untrusted = call("POST", "login", formBody(kRestaurant, m_password),
                                  "application/x-www-form-urlencoded", {}, base,
                                  QSslConfiguration::defaultConfiguration());
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    // No HTTP exchange took place, so the status is 0; -1 would mean that the wait ran out instead
    // of the handshake being refused.
    QCOMPARE(untrusted.status, 0);
}

void BackofficeTest::programPrintsItsAddressAndStopsOnSigterm()
{
    QProcess program;
    // Output and errors must stay apart: the lines on standard output are counted, and standard
    // error is searched for the password at the end.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    const QString password = QStringLiteral("till-demo-%1").arg(QCoreApplication::applicationPid());
    // Port 0 lets the system choose a free port, so the test can't collide with another server.
    // The real port is read from the first line printed.
    program.start(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM),
                  {"--demo", "--port", "0", "--demo-password", password, "--db",
                   m_dir.filePath(QStringLiteral("program.db"))});
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard then ends the
    // program so it doesn't outlive the test; after a normal stop it does nothing.
    const auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kWaitMs);
        }
    });
    QVERIFY(program.waitForStarted(kWaitMs));

    QByteArray output;
    // Output can arrive in pieces, so it is gathered until three line ends are there. An early
    // exit of the program also ends the wait, without using up the full time.
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput(),
                              output.count('\n') >= 3 || program.state() == QProcess::NotRunning),
                             kWaitMs);
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 3, output.constData());
    // The port varies from run to run, so the pattern takes any digits and captures the whole
    // address, which the sign-in below then uses.
    const auto listening = QRegularExpression(
            QStringLiteral(R"(^Kassora back office listening on (http://127\.0\.0\.1:\d+/api/)$)"))
                                   .match(lines[0]);
    QVERIFY2(listening.hasMatch(), qPrintable(lines[0]));
    QCOMPARE(lines.mid(1),
             QStringList({QStringLiteral("demo sign-in: cashier@kassora.demo / %1 (retail)")
                                  .arg(password),
                          QStringLiteral("demo sign-in: restaurant@kassora.demo / %1 (restaurant)")
                                  .arg(password)}));

    const QUrl base(listening.captured(1));
    const Answer login = call("POST", "login", jsonBody(kCashier, password), "application/json",
                              {}, base);
    QCOMPARE(login.status, 200);
    const QByteArray bearer = "Bearer " + QByteArray::fromStdString(login.json["data"]["token"].get<std::string>());
    QCOMPARE(call("POST", "logout", {}, {}, bearer, base).status, 200);

    program.terminate(); // SIGTERM
    QVERIFY(program.waitForFinished(kWaitMs));
    // A program that SIGTERM simply killed would be reported as CrashExit. NormalExit with code 0
    // shows that it caught the signal and shut down by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    // The demo password belongs in the sign-in lines on standard output and must not turn up among
    // the errors.
    QVERIFY2(!errors.contains(password.toUtf8()), errors.constData());
}

void BackofficeTest::programRefusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("certificate without key") << QStringList({"--cert", "c.pem"});
    QTest::newRow("key without certificate") << QStringList({"--key", "k.pem"});
    QTest::newRow("not loopback") << QStringList({"--host", "0.0.0.0"});
    QTest::newRow("port out of range") << QStringList({"--port", "70000"});
    QTest::newRow("empty demo password") << QStringList({"--demo", "--demo-password", ""});
    QTest::newRow("unknown option") << QStringList({"--frobnicate"});
    QTest::newRow("passcode too long") << QStringList({"--delete-passcode", "12345"});
    QTest::newRow("passcode not digits") << QStringList({"--delete-passcode", "ab12"});
}

void BackofficeTest::programRefusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QProcess program;
    // The database path is added to each row, so a program that wrongly accepted the options would
    // work in the temporary folder and not on a default database.
    program.start(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM),
                  arguments + QStringList({"--db", m_dir.filePath(QStringLiteral("options.db"))}));
    // An accepted option would leave the program serving, so this wait would run out and fail the
    // row.
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Bad options end in exit code 2, with the reason on standard error and nothing on standard
    // output, where a caller could take it for the start-up lines.
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    QVERIFY(!program.readAllStandardError().isEmpty());
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(BackofficeTest)
#include "test_backoffice.moc"
