/*
 * Reads the window colour of the application palette at construction and after each palette
 * change, and signals only when the dark flag flips.
 */
#include "system_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

SystemTheme::SystemTheme(QObject *parent)
    : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
    update();
}

bool SystemTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void SystemTheme::update()
{
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    if (dark != m_dark) {
        m_dark = dark;
        emit darkChanged();
    }
}
