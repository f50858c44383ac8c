import QtQuick
import QtQuick.Controls

// The side menu's frame: docked open on a wide window, floating and closed on a
// narrow one, with the product name on top. Each program's MenuLateral adds its
// entries and its navigation rule, navigate(pageFile, selected).
Drawer {
    id: drawer

    property var stack
    readonly property bool inPortrait: window.width < 550
    readonly property int selectedItem: stack && stack.currentItem && stack.currentItem.itemNumber !== undefined
                                        ? stack.currentItem.itemNumber : 0
    property color _background_color: "#fafafa"
    property color _selected_color: "#44006983"
    // Where the entries start, below the heading.
    readonly property real entriesTop: heading.height + 1

    modal: inPortrait
    interactive: inPortrait && !window.firstExecution

    function dock() {
        if (inPortrait)
            close()
        else
            open()
    }
    onInPortraitChanged: dock()
    Component.onCompleted: dock()
    enter: Transition { NumberAnimation { property: "position"; to: 1; duration: drawer.inPortrait ? 200 : 0 } }
    exit: Transition { NumberAnimation { property: "position"; to: 0; duration: drawer.inPortrait ? 200 : 0 } }
    width: 210
    height: window.height
    margins: 0

    background: Rectangle {
        color: drawer._background_color
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: "#eeeeee"
        }
    }

    Label {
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
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (drawer.inPortrait)
                    drawer.close()
            }
        }
    }
    Rectangle { y: heading.height; width: parent.width; height: 1; color: "#eeeeee" }
}
