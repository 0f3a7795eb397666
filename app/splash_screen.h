#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Shown while nobody is signed in; hands over to the sign-in screen after 3 s.
class SplashScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int kDelayMs = 3000;

    explicit SplashScreenState(QObject *parent = nullptr);

signals:
    void showLogin();

private:
    void checkLoginStatus();

    QTimer m_timer; // dies with the screen, so a closed splash never navigates
};
