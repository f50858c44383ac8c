import QtQuick

// A dialog's keys: Esc presses its cancel button; Enter or Return press its
// default button unless the focus is on a control that takes them itself (a
// button, a field, a list). Each only while the dialog is open and its button
// shows.
Item {
    id: keys

    property Item cancelButton: null
    property Item defaultButton: null
    property bool active: true

    function pressable(button) {
        return button !== null && button.visible && button.enabled
    }

    function takesEnter(item) {
        return item !== null && ("autoRepeat" in item || "cursorPosition" in item
                                 || "currentIndex" in item)
    }

    Shortcut {
        sequence: "Esc"
        enabled: keys.active && keys.pressable(keys.cancelButton)
        onActivated: keys.cancelButton.clicked()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: keys.active && keys.pressable(keys.defaultButton)
                 && !keys.takesEnter(keys.Window.activeFocusItem)
        onActivated: keys.defaultButton.clicked()
    }
}
