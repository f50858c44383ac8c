import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: box

    property alias text: content.text

    clip: true

    Text {
        id: content
        width: box.width
        y: -scrollBar.position * height
        leftPadding: 5
        rightPadding: 12
        topPadding: 3
        bottomPadding: 3
        wrapMode: Text.Wrap
    }

    ScrollBar {
        id: scrollBar
        anchors.right: parent.right
        height: parent.height
        orientation: Qt.Vertical
        size: content.height > 0 ? box.height / content.height : 1
        policy: hover.hovered || pressed ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    HoverHandler {
        id: hover
    }
}
