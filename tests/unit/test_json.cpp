/*
 * Checks the JSON helpers from both ends with data tables: json::parse must refuse text nested
 * beyond its limit, and json::encode must write doubles without an exponent while they still read
 * back to the same value. Qt Test runs each slot once for every row its _data partner adds, and
 * QFETCH picks the values by column name.
 */
#include "common/json.h"

#include <QtTest>

// The one parse helper and the encoder every body goes through.
class TestJson : public QObject
{
    Q_OBJECT

    static QByteArray nested(int depth, const QByteArray &inner = "1")
    {
        return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
    }

private slots:
    void nestingLimit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << nested(json::kMaxDepth) << true;
        QTest::newRow("one past the limit") << nested(json::kMaxDepth + 1) << false;
        QTest::newRow("objects count too")
            << QByteArray("{\"a\":").repeated(json::kMaxDepth + 1) + "1" + QByteArray(json::kMaxDepth + 1, '}') << false;
        QTest::newRow("brackets inside strings do not count")
            << "[\"" + QByteArray(100000, '[') + "\"]" << true;
        // Read wrongly, the escaped quote would end the string and the 1000 braces after it would
        // count as depth, so the character after a backslash has to be skipped.
        QTest::newRow("escaped quote keeps the string open")
            << "[\"\\\"" + QByteArray(1000, '{') + "\"]" << true;
        QTest::newRow("50,000 levels") << nested(50000) << false;
        // Nothing closes here, yet the expected error is still the depth one, so the limit has to
        // be reported ahead of the missing brackets.
        QTest::newRow("50,000 unclosed levels") << QByteArray(50000, '[') << false;
    }

    void nestingLimit()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QString error;
        const std::optional<Json> value = json::parse(text, &error);
        QCOMPARE(value.has_value(), accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("JSON nested deeper than 256 levels"));
    }

    void doublesNeverTakeAnExponent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("500") << 500.0 << QByteArray("500.0");
        QTest::newRow("1e16") << 1e16 << QByteArray("10000000000000000.0");
        QTest::newRow("1e15") << 1e15 << QByteArray("1000000000000000.0");
        QTest::newRow("-2.5e20") << -2.5e20 << QByteArray("-250000000000000000000.0");
        QTest::newRow("0.00001") << 0.00001 << QByteArray("0.00001");
        QTest::newRow("1.5e-7") << 1.5e-7 << QByteArray("0.00000015");
        QTest::newRow("0.0001") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("123456.789") << 123456.789 << QByteArray("123456.789");
        // The largest finite double: 17 digits and 292 zeros make the 309 digits before the point.
        QTest::newRow("1.7976931348623157e308") << 1.7976931348623157e308
                                                << QByteArray("17976931348623157") + QByteArray(292, '0') + ".0";
    }

    void doublesNeverTakeAnExponent()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        Json body = Json::object();
        body["amount"] = value;
        // Text that looks like an exponent must survive, so numbers cannot be rewritten by a blind
        // replace over the encoded output.
        body["note"] = "1e+16 stays as typed";
        body["qty"] = 3;
        const QByteArray encoded = json::encode(body);
        QCOMPARE(encoded, "{\"amount\":" + text + ",\"note\":\"1e+16 stays as typed\",\"qty\":3}");
        // The text reads back as the same double.
        QCOMPARE(json::parse(encoded)->at("amount").get<double>(), value);
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
