/*
 * Checks sign-in, sign-out, token lookup and base URL handling in ApiService by running it against
 * a scripted HTTP server on the local machine. Qt Test calls init before each test function or
 * data row, so each run begins with its own profile, server, secret store and Preferences, and
 * cleanup takes them down again. A test scripts the server's answers first, then builds an
 * ApiService on the current Preferences and blocks on its coroutines with QCoro::waitFor. It then
 * compares three things: the returned JSON, the requests the server recorded and what is left in
 * Preferences.
 */
#include "api_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

using Answer = ScriptedHttpServer::Answer;

// Qt Test runs the private slots as tests and uses a slot ending in _data to supply rows to its
// namesake. The helpers and fields therefore stay above the slots section, where they are not
// picked up as tests.
class TestApiLogin : public QObject
{
    Q_OBJECT

    // True when sign-out reports that its request could not be sent. Caught
    // inside a coroutine: QCoro::waitFor never returns when the task throws.
    static bool logoutFails(ApiService &api)
    {
        // The coroutine reads its capture through this closure, so the closure must outlive the
        // task. Keeping it in a named local does that, because waitFor returns only once the task
        // has finished.
        auto attempt = [&api]() -> QCoro::Task<bool> {
            try {
                co_await api.logout();
            } catch (const ApiError &) {
                // Only ApiError counts as a failed sign-out. Another exception type would escape
                // the coroutine and run into the hang described above.
                co_return true;
            }
            co_return false;
        };
        return QCoro::waitFor(attempt());
    }

    std::unique_ptr<TestProfile> profile;
    std::unique_ptr<ScriptedHttpServer> server;
    // Shared with Preferences, so a test can look into the store directly and a reopened
    // Preferences still finds the secrets saved earlier.
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<Preferences> prefs;

    // Replaces the current Preferences with one freshly opened on the profile's directory. Empty
    // content writes no file, so whatever is already on disk gets loaded. ApiService is given a
    // raw pointer to the old object, so one built before this call must not be used after it.
    void openPrefs(const QByteArray &fileContent = QByteArray())
    {
        // The file object lives only inside this block. Its destructor closes and flushes it, so
        // the content is on disk before Preferences opens.
        if (!fileContent.isEmpty()) {
            QDir().mkpath(profile->configDir());
            QFile file(profile->configDir() + "/preferences.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContent);
        }
        prefs = std::make_unique<Preferences>(profile->configDir(), secrets);
        QCoro::waitFor(prefs->open());
    }

private slots:
    // The order matters: the base URL needs a running server, and openPrefs needs both the profile
    // directory and the secret store.
    void init()
    {
        profile = std::make_unique<TestProfile>();
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        secrets = std::make_shared<MemorySecretStore>();
        openPrefs();
    }

    // Preferences goes first because it was opened on a directory that belongs to the profile,
    // which is released last.
    void cleanup()
    {
        prefs.reset();
        server.reset();
        profile.reset();
    }

    void loginRequestIsAFormPost()
    {
        server->respond("POST", "login", 200, R"({"status":false})");
        ApiService api(prefs.get());
        QCoro::waitFor(api.login("a.b+c@shop.in", "p w&x=é"));

        // The count is checked before first() is called, since first() must not be used on an
        // empty list. A failed QCOMPARE leaves the test at once.
        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QString("/api/login"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QVERIFY(request.header("content-type").startsWith("application/x-www-form-urlencoded"));
        QVERIFY(!request.headers.contains("authorization"));
        // The inputs contain characters that have a meaning in form data. The literal + becomes
        // %2B while the space becomes +, @ becomes %40, & and = become %26 and %3D, and é becomes
        // its two UTF-8 bytes, %C3%A9.
        QCOMPARE(request.body,
                 QByteArray("email=a.b%2Bc%40shop.in&password=p+w%26x%3D%C3%A9&device_name=Salesman_Device"));
    }

    void loginAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");   // exact, or prefix when it ends with "…"
        QTest::addColumn<QString>("token");     // "" = not stored
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("mode");          // -1 = not stored

        QTest::newRow("accepted") << 200
            << QByteArray(R"({"status":true,"message":"Welcome","data":{"token":"tok-1","user":{"name":"Asha","role":"cashier","restaurant_mode":1}}})")
            << true << "Welcome" << "tok-1" << "Asha" << "cashier" << 1;
        // This row and the next expect null and absent to give the same result: role "salesman"
        // and mode 0. The missing message comes back as empty text.
        QTest::newRow("role and mode null take defaults") << 200
            << QByteArray(R"({"status":true,"data":{"token":"t","user":{"name":"Ravi","role":null,"restaurant_mode":null}}})")
            << true << "" << "t" << "Ravi" << "salesman" << 0;
        QTest::newRow("role and mode absent take defaults") << 200
            << QByteArray(R"({"status":true,"data":{"token":"t","user":{"name":"Ravi"}}})")
            << true << "" << "t" << "Ravi" << "salesman" << 0;
        QTest::newRow("refused with message") << 200
            << QByteArray(R"({"status":false,"message":"Invalid credentials"})")
            << false << "Invalid credentials" << "" << "" << "" << -1;
        QTest::newRow("refused without message") << 200 << QByteArray(R"({"status":false})")
            << false << "Login Failed" << "" << "" << "" << -1;
        // The text "true" is not the JSON value true, so the sign-in is refused. The null message
        // is treated like an absent one and gives "Login Failed".
        QTest::newRow("status must be exactly true") << 200 << QByteArray(R"({"status":"true","message":null})")
            << false << "Login Failed" << "" << "" << "" << -1;
        // The body alone would be accepted, so this row shows that the HTTP status is checked too
        // and that nothing from the data is stored.
        QTest::newRow("401 with status true still fails") << 401
            << QByteArray(R"({"status":true,"data":{"token":"t","user":{"name":"x"}}})")
            << false << "Login Failed" << "" << "" << "" << -1;
        QTest::newRow("HTML error page") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
            << false << "Server error: …" << "" << "" << "" << -1;
        // The object inside the array would be well formed on its own, but the top level has to be
        // an object.
        QTest::newRow("JSON of the wrong kind") << 200 << QByteArray(R"([{"status":true}])")
            << false << "Server error: …" << "" << "" << "" << -1;
        QTest::newRow("empty body") << 200 << QByteArray()
            << false << "Server error: …" << "" << "" << "" << -1;
        // The name is present but must not be stored: a missing token stops the sign-in before any
        // value is saved.
        QTest::newRow("token missing") << 200 << QByteArray(R"({"status":true,"data":{"user":{"name":"x"}}})")
            << false << "Server error: …" << "" << "" << "" << -1;
        // A token is put into every later request's header: one that could
        // end the header line is refused before anything is stored.
        QTest::newRow("token with CR LF") << 200
            << QByteArray(R"({"status":true,"data":{"token":"t\r\nX-Evil: 1\r\n\r\nGET /x HTTP/1.1","user":{"name":"Asha"}}})")
            << false << "Server error: …" << "" << "" << "" << -1;
        QTest::newRow("token with a space") << 200
            << QByteArray(R"({"status":true,"data":{"token":"a b","user":{"name":"Asha"}}})")
            << false << "Server error: …" << "" << "" << "" << -1;
        QTest::newRow("token beyond ASCII") << 200
            << QByteArray(R"({"status":true,"data":{"token":"t\u00e9","user":{"name":"Asha"}}})")
            << false << "Server error: …" << "" << "" << "" << -1;
        QTest::newRow("empty token") << 200
            << QByteArray(R"({"status":true,"data":{"token":"","user":{"name":"Asha"}}})")
            << false << "Server error: …" << "" << "" << "" << -1;
        // The counterpart to the refused tokens: the bar and these punctuation marks must pass and
        // be stored unchanged.
        QTest::newRow("id|secret token is fine") << 200
            << QByteArray(R"({"status":true,"data":{"token":"12|aB3-._~+/=","user":{"name":"Asha"}}})")
            << true << "" << "12|aB3-._~+/=" << "Asha" << "salesman" << 0;
        // The expected text has no trailing ellipsis, so it is compared exactly. This row puts the
        // deep nesting in a refused answer, the next one in an accepted answer.
        QTest::newRow("message nested 50,000 deep") << 200
            << QByteArray(R"({"status":false,"message":)") + QByteArray(50000, '[') + QByteArray(50000, ']') + "}"
            << false << "Server error: JSON nested deeper than 256 levels" << "" << "" << "" << -1;
        QTest::newRow("data nested 50,000 deep") << 200
            << QByteArray(R"({"status":true,"data":)") + QByteArray(50000, '[') + QByteArray(50000, ']') + "}"
            << false << "Server error: JSON nested deeper than 256 levels" << "" << "" << "" << -1;
        // Values are saved one after another and not rolled back. The text "1" is not a number, so
        // the call fails, yet the token, name and role saved before it remain. A failed result
        // therefore does not mean that nothing was stored.
        QTest::newRow("mode as text fails after token, name and role") << 200
            << QByteArray(R"({"status":true,"data":{"token":"tok-2","user":{"name":"Meena","role":"manager","restaurant_mode":"1"}}})")
            << false << "Server error: …" << "tok-2" << "Meena" << "manager" << -1;
    }

    void loginAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, token);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(int, mode);

        // The content type follows the first byte of the body: the HTML page goes out as
        // text/html, the other rows, including the empty body, as JSON.
        server->respond("POST", "login", status, body, body.startsWith('<') ? "text/html" : "application/json");
        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.login("e@x.in", "pw"));

        QCOMPARE(result.at("success").get<bool>(), success);
        const QString got = json::toText(result.at("message"));
        // U+2026 is the ellipsis that marks a prefix. "Server error: …" has 15 characters, so the
        // answer must start with the first 14 and be longer than 15, which demands at least two
        // characters of detail.
        if (message.endsWith(QChar(0x2026)))
            QVERIFY2(got.startsWith(message.chopped(1)) && got.size() > message.size(), qPrintable(got));
        else
            QCOMPARE(got, message);

        // An absent value and an empty one look the same here. The mode uses -1 instead, because 0
        // is a value that really gets stored.
        QCOMPARE(prefs->getString(prefkeys::authToken).value_or(""), token);
        QCOMPARE(prefs->getString(prefkeys::userName).value_or(""), name);
        QCOMPARE(prefs->getString(prefkeys::userRole).value_or(""), role);
        QCOMPARE(int(prefs->getInt(prefkeys::restaurantMode).value_or(-1)), mode);
    }

    // Sign-in and sign-out are posts too: a connection closed before the
    // answer fails the call, with no second request behind it.
    void droppedSessionRequestsAreNotSentAgain()
    {
        server->on("POST", "login", Answer::drop());
        // A second answer stands ready, so a repeated login would have something to succeed with.
        // The failed result and the request count below rule that out.
        server->respond("POST", "login", 200, R"({"status":true,"data":{"token":"t","user":{"name":"x"}}})");
        server->on("POST", "logout", Answer::close());
        server->respond("POST", "logout", 200, "{}");
        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.login("e@x.in", "pw"));
        QCOMPARE(result.at("success").get<bool>(), false);
        // The failed login stored no token, and sign-out without a token sends no request, so one
        // is set by hand.
        QCoro::waitFor(prefs->setString(prefkeys::authToken, "t"));
        QVERIFY(logoutFails(api)); // not sent: the session stays
        // Keeps the event loop running for 200 ms, giving a late repeat time to arrive before the
        // requests are counted.
        QTest::qWait(200);
        QCOMPARE(server->requestsTo("POST", "login").size(), 1);
        QCOMPARE(server->requestsTo("POST", "logout").size(), 1);
        QCOMPARE(prefs->getString(prefkeys::authToken).value_or(""), QString("t"));
    }

    void redirectsAndCookiesAreNotFollowed()
    {
        Answer moved;
        moved.status = 302;
        moved.body = R"({"status":true,"message":"Moved"})";
        // The target is on the same server, so a followed redirect would show up among the
        // recorded requests.
        moved.headers = {{"Location", server->baseUrl().toUtf8() + "elsewhere"}, {"Set-Cookie", "session=abc; Path=/"}};
        server->on("POST", "login", moved);
        server->respond("POST", "logout", 200, "{}");
        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.login("e@x.in", "pw"));
        // The message comes from the body of the 302 answer itself, and the sign-in still fails
        // although that body says status true.
        QCOMPARE(json::toText(result.at("message")), QString("Moved"));
        QCOMPARE(result.at("success").get<bool>(), false);

        QCoro::waitFor(prefs->setString(prefkeys::authToken, "t"));
        QCoro::waitFor(api.logout());
        QCOMPARE(server->requests().size(), 2); // the redirect was not followed
        QCOMPARE(server->requests().at(1).path, QString("/api/logout"));
        QVERIFY(!server->requests().at(1).headers.contains("cookie"));
    }

    void loginWithUnreachableServer()
    {
        // Port 0 lets the system pick a free port. Once the socket is closed nothing listens
        // there, so connecting is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        TestProfile::setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port));

        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.login("e@x.in", "pw"));
        QCOMPARE(result.at("success").get<bool>(), false);
        QVERIFY(json::toText(result.at("message")).startsWith("Server error: "));
        QVERIFY(json::toText(result.at("message")).contains("refused", Qt::CaseInsensitive));
    }

    void baseUrlMustBeSafe_data()
    {
        // https is allowed for a remote host, plain http only for the loopback hosts, and ftp not
        // even there.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // This address has no trailing slash, yet the endpoint must end in /api/login, so the
        // slash has to be added before the path is joined.
        QTest::newRow("https") << "https://shop.example.in/api" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8000/api/" << true;
        QTest::newRow("http localhost") << "http://localhost:8000/api/" << true;
        QTest::newRow("http remote") << "http://shop.example.in/api/" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/api/" << false;
    }

    void baseUrlMustBeSafe()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        TestProfile::setBaseUrl(url);
        QString error;
        const auto endpoint = ApiService::endpointUrl("login", &error);
        QCOMPARE(endpoint.has_value(), allowed);
        if (allowed)
            QVERIFY(endpoint->toString().endsWith("/api/login"));
        else
            QVERIFY(!error.isEmpty());
    }

    void baseUrlFromSettingsFile()
    {
        // With the variable unset, baseUrl takes its value from settings.ini, and from
        // kDefaultBaseUrl once that file is gone.
        qunsetenv("KASSORA_API_BASE_URL");
        QDir().mkpath(profile->configDir());
        QFile file(profile->configDir() + "/settings.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\napi_base_url=https://pos.example.in/api\n");
        file.close();
        QCOMPARE(ApiService::baseUrl(), QString("https://pos.example.in/api/"));
        // The next call must notice the removal, so baseUrl may not keep the address from the
        // first call.
        file.remove();
        QCOMPARE(ApiService::baseUrl(), QString(ApiService::kDefaultBaseUrl));
    }

    void pathSegmentKeepsIdsInOneSegment()
    {
        // A plain id passes unchanged. The slash in "../x" becomes %2F and the question mark in
        // "7?y" becomes %3F, so neither can start a new segment or a query.
        QCOMPARE(ApiService::pathSegment("42"), QString("42"));
        QCOMPARE(ApiService::pathSegment("../x"), QString("..%2Fx"));
        QCOMPARE(ApiService::pathSegment("7?y"), QString("7%3Fy"));
    }

    void logoutSendsTokenAndClearsEverything()
    {
        // (no raw string here: moc misreads \" inside one)
        openPrefs("{\"offline_pos_data\":\"{}\",\"printers_list\":\"[]\",\"restaurant_mode\":1}");
        QCoro::waitFor(prefs->setString(prefkeys::authToken, "tok-9"));
        QCoro::waitFor(prefs->setString(prefkeys::userName, "Asha"));
        // Any answer, even a 500 with an HTML body, completes the sign-out. Only a request that
        // gets no answer makes it fail and keep the session.
        server->respond("POST", "logout", 500, "<html>oops</html>", "text/html");

        ApiService api(prefs.get());
        QCoro::waitFor(api.logout());

        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().first();
        QCOMPARE(request.path, QString("/api/logout"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QVERIFY(!request.headers.contains("content-type"));
        QVERIFY(request.body.isEmpty());
        // Covers keys loaded from the file as well as those set through the API. The key is passed
        // as the message so that a failure names it.
        for (const char *key : {prefkeys::authToken, prefkeys::userName, prefkeys::offlinePosData,
                                prefkeys::printersList, prefkeys::restaurantMode})
            QVERIFY2(!prefs->containsKey(key), key);
        // Looks at the secret store itself, past Preferences, to show that no secret is left
        // behind.
        QVERIFY(secrets->values().isEmpty());

        // A fresh store read from disk agrees.
        openPrefs();
        QVERIFY(!prefs->containsKey(prefkeys::offlinePosData));
    }

    // Having no token is not an error: the request is skipped, but local data such as the user
    // name is still cleared.
    void logoutWithoutTokenSendsNothing()
    {
        openPrefs(R"({"user_name":"Asha"})");
        ApiService api(prefs.get());
        QCoro::waitFor(api.logout());
        QVERIFY(server->requests().isEmpty());
        QVERIFY(!prefs->containsKey(prefkeys::userName));
    }

    // The opposite of the 500 case: the connection drops without an answer, so logout throws and
    // both the token and the name stay.
    void logoutThatCannotBeSentKeepsTheSession()
    {
        QCoro::waitFor(prefs->setString(prefkeys::authToken, "tok-3"));
        QCoro::waitFor(prefs->setString(prefkeys::userName, "Asha"));
        server->on("POST", "logout", Answer::drop());

        ApiService api(prefs.get());
        QVERIFY(logoutFails(api));
        QCOMPARE(prefs->getString(prefkeys::authToken).value_or(""), QString("tok-3"));
        QCOMPARE(prefs->getString(prefkeys::userName).value_or(""), QString("Asha"));
    }

    void tokenFallbacks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected"); // "" = no token
        // All three sources are filled, and the value set under prefkeys::authToken wins over the
        // file's authToken and token. The next rows remove the winner one at a time.
        QTest::newRow("auth_token first") << QByteArray(R"({"authToken":"b","token":"c"})") << "a" << "a";
        QTest::newRow("authToken next") << QByteArray(R"({"authToken":"b","token":"c"})") << "" << "b";
        QTest::newRow("token last") << QByteArray(R"({"token":"c"})") << "" << "c";
        QTest::newRow("none") << QByteArray(R"({"user_name":"x"})") << "" << "";
    }

    void tokenFallbacks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        openPrefs(file);
        if (!secret.isEmpty())
            QCoro::waitFor(prefs->setString(prefkeys::authToken, secret));
        ApiService api(prefs.get());
        QCOMPARE(api.getToken().value_or(""), expected);

        // Without a token logout sends nothing, so there would be no header to compare.
        if (!expected.isEmpty()) {
            server->respond("POST", "logout", 200, "{}");
            QCoro::waitFor(api.logout());
            // value(0) yields an empty request if none was recorded, so the comparison fails
            // cleanly where first() would not be allowed.
            QCOMPARE(server->requests().value(0).header("authorization"), ("Bearer " + expected).toUtf8());
        }
    }
};

// Starts a QCoreApplication without a GUI, which supplies the event loop that the network code and
// waitFor rely on.
QTEST_GUILESS_MAIN(TestApiLogin)
#include "test_api_login.moc"
