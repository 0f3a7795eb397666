#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the operating system asks for a dark look, read from the
// application palette the platform theme provides; follows live changes.
class SystemTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    explicit SystemTheme(QObject *parent = nullptr);
    bool dark() const { return m_dark; }

signals:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    bool m_dark = false;
};
