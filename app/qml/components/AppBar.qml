import QtQuick
import QtQuick.Templates as T

// A screen's top bar. Every bar draws its own flat background, so it is the
// tool bar template alone: the styled tool bar would load its elevation
// shadow types for a shadow that is never drawn.
T.ToolBar {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
}
