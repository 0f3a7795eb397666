pragma Singleton
import QtQuick
import Kassora

// Colours and text sizes of the whole app, in one place. Light and dark
// follow the operating system; a switch is animated over 200 ms.
Item {
    readonly property bool dark: SystemTheme.dark

    // Every text is drawn at 85 % of its nominal size. Qt rounds a font to whole
    // pixels, so AppText and AppTextField scale their drawing rather than their font.
    readonly property real textScale: 0.85

    readonly property color seed: "#10B981"
    readonly property color primary: dark ? "#6BDBAC" : "#006C4D"
    readonly property color redAccent: "#FF5252"
    readonly property color orange: "#FF9800"
    readonly property color success: "#10B981"

    property color background: dark ? "#000000" : "#F8FAFC"
    property color surface: dark ? "#000000" : "#FFFFFF"
    property color card: dark ? "#111418" : "#FFFFFF"
    property color appBar: dark ? "#000000" : "#10B981"
    property color appBarForeground: dark ? "#10B981" : "#FFFFFF"
    property color text: dark ? "#F1F5F9" : "#0F172A"
    property color subtext: dark ? "#94A3B8" : "#64748B"
    property color border: dark ? "#1F2937" : "#E2E8F0"
    property color fieldFill: dark ? "#14181D" : "#F1F5F9"

    readonly property int themeAnimationMs: 200
    Behavior on background { ColorAnimation { duration: themeAnimationMs } }
    Behavior on surface { ColorAnimation { duration: themeAnimationMs } }
    Behavior on card { ColorAnimation { duration: themeAnimationMs } }
    Behavior on appBar { ColorAnimation { duration: themeAnimationMs } }
    Behavior on appBarForeground { ColorAnimation { duration: themeAnimationMs } }
    Behavior on text { ColorAnimation { duration: themeAnimationMs } }
    Behavior on subtext { ColorAnimation { duration: themeAnimationMs } }
    Behavior on border { ColorAnimation { duration: themeAnimationMs } }
    Behavior on fieldFill { ColorAnimation { duration: themeAnimationMs } }

    // A window at most this wide is compact.
    readonly property int compactWidth: 600

    // Spaced-out capitals suit Latin text; Devanagari comes apart when its
    // letters are spaced.
    readonly property bool latinText: Qt.uiLanguage === "" || Qt.uiLanguage.startsWith("en")
    function tracking(px) { return latinText ? px : 0 }
}
