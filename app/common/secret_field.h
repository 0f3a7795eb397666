#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps a secret field's text away from assistive technology. Any program of
// the desktop session can be an accessibility client, and Qt Quick hands it a
// password field's text as typed. Set on the field's text input, this puts
// an accessible in front of it that reports the field as a password edit
// with its name, and its text only as bullets of the same length; focus,
// cursor and actions are the input's own.
class SecretField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit SecretField(QObject *parent = nullptr);

    QQuickItem *input() const { return m_input; }
    void setInput(QQuickItem *input);
    QString name() const { return m_name; }
    void setName(const QString &name);

    // The same for any text input (tests, and fields made in C++).
    static void guard(QQuickItem *input, const QString &name);

signals:
    void inputChanged();
    void nameChanged();

private:
    QPointer<QQuickItem> m_input;
    QString m_name;
};

// For a field that is not secret: reports the box its input is drawn in. The input
// is laid out at the nominal text size and drawn scaled, and Qt Quick reports the
// box before the scale.
class FieldBox : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *input READ input WRITE setInput NOTIFY inputChanged)
public:
    explicit FieldBox(QObject *parent = nullptr) : QObject(parent) {}

    QQuickItem *input() const { return m_input; }
    void setInput(QQuickItem *input);

signals:
    void inputChanged();

private:
    QPointer<QQuickItem> m_input;
};
