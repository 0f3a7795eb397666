#include "splash_screen.h"

#include <QLoggingCategory>

namespace {
// Off by default; lets a test of the installed program see which screen is up.
Q_LOGGING_CATEGORY(lcScreens, "kassora.screens", QtWarningMsg)
} // namespace

SplashScreenState::SplashScreenState(QObject *parent)
    : QObject(parent)
{
    qCDebug(lcScreens, "splash");
    checkLoginStatus();
}

void SplashScreenState::checkLoginStatus()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &SplashScreenState::showLogin);
    m_timer.start();
}
