// Every reader of the back office's answers, fed hostile answers: which
// reader, the status, whether anything was received, then the body.
//   byte 0: reader; bytes 1-2: status (big-endian, mod 600); byte 3: bit 0 set = transport error

#include "fuzz_support.h"

#include "api_answers.h"
#include "preferences.h"

#include <cstring>

namespace {

using api_answers::HttpAnswer;

// A result map: an object that re-encodes to text that reads back the same.
void checkResult(const Json &result)
{
    FUZZ_CHECK(result.is_object());
    const QByteArray text = json::encode(result);
    const std::optional<Json> again = json::parse(text);
    FUZZ_CHECK(again && json::encode(*again) == text);
}

// The member, null when absent (a const Json's [] must not be asked for a missing key).
Json member(const Json &result, const char *key)
{
    return result.is_object() ? result.value(key, Json()) : Json();
}

// {key: false, message} when it is a failure of this reader's shape.
void checkFailureShape(const Json &result, const char *key)
{
    const auto flag = result.find(key);
    if (flag != result.end() && flag->is_boolean() && !flag->get<bool>())
        FUZZ_CHECK(result.contains("message"));
}

void checkLogin(const HttpAnswer &answer)
{
    const api_answers::Login read = api_answers::login(answer);
    checkResult(read.result);
    FUZZ_CHECK(read.result.contains("success") && member(read.result, "success").is_boolean());
    if (!read.accepted)
        FUZZ_CHECK(read.writes.empty() && member(read.result, "success") == false);
    // Stored in this order, each only after the one before it was taken.
    const char *order[] = {prefkeys::authToken, prefkeys::userName, prefkeys::userRole, prefkeys::restaurantMode};
    FUZZ_CHECK(read.writes.size() <= 4);
    for (size_t i = 0; i < read.writes.size(); ++i)
        FUZZ_CHECK(std::strcmp(read.writes[i].first, order[i]) == 0);
    if (!read.writes.empty()) {
        const QString *token = std::get_if<QString>(&read.writes[0].second);
        FUZZ_CHECK(token && api_answers::isSendableToken(*token));
    }
    if (read.writes.size() == 4)
        FUZZ_CHECK(std::holds_alternative<qint64>(read.writes[3].second));
    // Signed in exactly when every value was there.
    FUZZ_CHECK((member(read.result, "success") == true) == (read.writes.size() == 4));
}

void checkRetail(const HttpAnswer &answer)
{
    const QList<int> accepted = {200, 201, 422};
    const Json result = api_answers::retail(answer, accepted, QStringLiteral("Server error: "),
                                            QStringLiteral("Failed: "));
    checkResult(result);
    if (answer.received && !accepted.contains(answer.status))
        FUZZ_CHECK(result == api_answers::failure("success", QStringLiteral("Server error: ")
                                                                  + QString::number(answer.status)));
    if (!answer.received)
        FUZZ_CHECK(member(result, "success") == false);
}

void checkPosData(const HttpAnswer &answer)
{
    const Json result = api_answers::posData(answer);
    checkResult(result);
    checkFailureShape(result, "success");
    if (!answer.received || answer.status != 200)
        FUZZ_CHECK(member(result, "success") == false);
}

void checkResFetch(const HttpAnswer &answer, bool dataMember)
{
    const std::optional<Json> read = api_answers::resFetch(answer, dataMember);
    if (!answer.received || answer.status != 200)
        FUZZ_CHECK(!read);
    if (read)
        checkResult(*read);
}

void checkResStatus(const HttpAnswer &answer)
{
    const Json result = api_answers::resStatus(answer, QStringLiteral("Sync failed with status "));
    checkResult(result);
    checkFailureShape(result, "status");
    if (answer.received && (answer.status < 200 || answer.status > 299))
        FUZZ_CHECK(member(result, "status") == false);
}

void checkAnyStatus(const HttpAnswer &answer)
{
    const Json result = api_answers::resAnyStatus(answer);
    checkResult(result);
    if (!answer.received)
        FUZZ_CHECK(result == api_answers::failure("status", QStringLiteral("Network Error")));
}

void checkPasscode(const HttpAnswer &answer)
{
    const Json result = api_answers::passcode(answer);
    checkResult(result);
    checkFailureShape(result, "success");
    if (!answer.received)
        FUZZ_CHECK(member(result, "success") == false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    HttpAnswer answer;
    answer.status = ((int(data[1]) << 8) | int(data[2])) % 600;
    answer.received = (data[3] & 1) == 0;
    if (answer.received)
        answer.body = QByteArray(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    else
        answer.error = QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    switch (data[0] % 8) {
    case 0: checkLogin(answer); break;
    case 1: checkRetail(answer); break;
    case 2: checkPosData(answer); break;
    case 3: checkResFetch(answer, true); break;
    case 4: checkResFetch(answer, false); break;
    case 5: checkResStatus(answer); break;
    case 6: checkAnyStatus(answer); break;
    default: checkPasscode(answer); break;
    }
    return 0;
}
