import QtQuick

// The side menu's frame: docked open on a wide window, floating and closed on a
// narrow one, with the product name on top. Each program's MenuLateral adds its
// entries and its navigation rule, navigate(pageFile, selected).
// A floating menu slides in over a dimmed window, from the menu button or a
// drag from the window's left edge, and closes on a choice, a press outside
// it or Escape.
Item {
    id: drawer

    property var stack
    // The entry shown as chosen while there is no page stack yet.
    property int firstItem: 0
    readonly property bool inPortrait: window.width < 550
    readonly property int selectedItem: !stack ? firstItem
                                               : stack.currentItem && stack.currentItem.itemNumber !== undefined
                                                 ? stack.currentItem.itemNumber : 0
    property color _background_color: "#fafafa"
    property color _selected_color: "#44006983"
    // Where the entries start, below the heading.
    readonly property real entriesTop: heading.height + 1
    // 0 closed, 1 open.
    property real position: 0
    readonly property bool interactive: inPortrait && !window.firstExecution
    default property alias content: panel.data

    function open() {
        slideTo(1)
    }

    function close() {
        slideTo(0)
    }

    // A docked menu stays open.
    function slideTo(target) {
        slide.stop()
        if (!inPortrait) {
            position = 1
            return
        }
        slide.to = target
        slide.start()
    }

    // A drag moves the menu with the pointer...
    function dragTo(target) {
        position = Math.max(0, Math.min(1, target))
    }

    // ...and ends open when it took the menu more than half way.
    function settle() {
        if (position > 0.5)
            open()
        else
            close()
    }

    // Docking and floating follow the window's width at once.
    function dock() {
        slide.stop()
        position = inPortrait ? 0 : 1
    }
    onInPortraitChanged: dock()
    Component.onCompleted: dock()

    z: 1
    x: -width * (1 - position)
    width: 210
    height: window.height
    visible: position > 0

    NumberAnimation {
        id: slide
        target: drawer
        property: "position"
        duration: 200
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: drawer.inPortrait && drawer.visible
        onActivated: drawer.close()
    }

    // The dimmed window under a floating menu: a press on it closes the menu.
    Rectangle {
        parent: drawer.parent
        anchors.fill: parent
        z: drawer.z - 0.5
        visible: drawer.inPortrait && drawer.position > 0
        color: "#802a2a2c"
        opacity: drawer.position
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPressed: drawer.close()
            onWheel: function (wheel) { wheel.accepted = true }
        }
    }

    // The window's left edge, where a drag pulls the closed menu out.
    Item {
        parent: drawer.parent
        z: drawer.z
        width: Qt.styleHints.startDragDistance
        height: parent ? parent.height : 0
        visible: drawer.interactive && (drawer.position === 0 || edgeDrag.active)
        DragHandler {
            id: edgeDrag
            target: null
            yAxis.enabled: false
            onTranslationChanged: {
                if (active)
                    drawer.dragTo(translation.x / drawer.width)
            }
            onActiveChanged: {
                if (!active)
                    drawer.settle()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: drawer._background_color
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: "#eeeeee"
        }
        // A drag to the left closes a floating menu.
        DragHandler {
            target: null
            enabled: drawer.interactive
            yAxis.enabled: false
            onTranslationChanged: {
                if (active)
                    drawer.dragTo(1 + translation.x / drawer.width)
            }
            onActiveChanged: {
                if (!active)
                    drawer.settle()
            }
        }
    }

    Item {
        id: panel
        anchors.fill: parent
        anchors.rightMargin: 1

        Text {
            id: heading
            width: parent.width
            height: 50
            leftPadding: 15
            rightPadding: 15
            text: "Valmorinde"
            font.family: "Quicksand"
            font.pixelSize: 20
            font.bold: true
            color: "#104858"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            TapHandler {
                onTapped: {
                    if (drawer.inPortrait)
                        drawer.close()
                }
            }
        }
        Rectangle { y: heading.height; width: parent.width; height: 1; color: "#eeeeee" }
    }
}
