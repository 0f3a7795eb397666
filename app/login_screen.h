#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "api_service.h"

class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit LoginScreenState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }

    // Run by "SIGN IN". Ignored while a request runs.
    Q_INVOKABLE void handleLogin(const QString &email, const QString &password);
    QCoro::Task<void> handleLoginTask(QString email, QString password);

signals:
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);
    // restaurant: the restaurant home opens instead of the retail one.
    void signedIn(bool restaurant);

private:
    ApiService m_api;
    bool m_loading = false;
};
