/*
 * Sends the typed email and password to the server and turns the answer into one signal: signedIn
 * with the kind of home to open, or snackBar with an error text. handleLogin lets one request run
 * at a time by testing m_loading, which handleLoginTask sets and clears.
 */
#include "login_screen.h"

#include "common/display_text.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
// Off by default; lets a test of the installed program see which screen is up.
Q_LOGGING_CATEGORY(lcScreens, "kassora.screens", QtWarningMsg)
} // namespace

LoginScreenState::LoginScreenState(QObject *parent)
    : QObject(parent)
{
    qCDebug(lcScreens, "login");
}

void LoginScreenState::handleLogin(const QString &email, const QString &password)
{
    if (m_loading)
        return;
    handleLoginTask(email, password);
}

QCoro::Task<void> LoginScreenState::handleLoginTask(QString email, QString password)
{
    QPointer<LoginScreenState> self(this);
    m_loading = true;
    emit changed();

    const Json result = co_await m_api.login(email.trimmed(), password.trimmed());
    if (!self)
        co_return;

    // Cleared before either outcome is signalled, so the user can try again after a failure.
    m_loading = false;
    emit changed();

    const auto success = result.find("success");
    // Only a boolean true counts as success; a text "true" or a number 1 is treated as a failed
    // login.
    if (success != result.end() && success->is_boolean() && success->get<bool>()) {
        Preferences *store = ServiceRegistry::currentPreferences();
        // Without a store or a saved mode the value is 0, which opens the retail home.
        const qint64 mode = store ? store->getInt(QLatin1String(prefkeys::restaurantMode)).value_or(0) : 0;
        emit signedIn(mode == 1);
        co_return;
    }
    const auto message = result.find("message");
    emit snackBar(message != result.end() ? display::serverText(json::toText(*message)) : tr("Login Failed"),
                  QStringLiteral("error"), 4000);
}
