#include "splash_screen.h"

SplashScreenState::SplashScreenState(QObject *parent)
    : QObject(parent)
{
    checkLoginStatus();
}

void SplashScreenState::checkLoginStatus()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &SplashScreenState::showLogin);
    m_timer.start();
}
