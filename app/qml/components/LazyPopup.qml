import QtQml
import QtQuick

// A popup made on its first use from its file: neither the popup nor its
// type (with the types it uses) is loaded when the screen starts.
// `popup` stays null until `get()` makes it; `created` lets the screen
// connect to it.
QtObject {
    id: lazy
    required property url source
    required property Item parentItem
    // Given to the popup as it is made.
    property var properties: ({})
    property var popup: null
    signal created(var popup)

    function make(component) {
        const made = component.createObject(lazy.parentItem, Object.assign({ parent: lazy.parentItem }, lazy.properties))
        if (!made) {
            console.warn("LazyPopup:", component.errorString())
            return null
        }
        lazy.popup = made
        lazy.created(made)
        return made
    }

    function get() {
        return popup ? popup : make(Qt.createComponent(source))
    }

    // Loads the type on the loader thread and makes the popup when it is
    // ready, unless get() made it first.
    function prepare() {
        if (popup)
            return
        const component = Qt.createComponent(source, Component.Asynchronous)
        const finish = () => {
            if (component.status === Component.Ready && !lazy.popup)
                lazy.make(component)
            else if (component.status === Component.Error)
                console.warn("LazyPopup:", component.errorString())
        }
        if (component.status === Component.Loading)
            component.statusChanged.connect(finish)
        else
            finish()
    }
}
