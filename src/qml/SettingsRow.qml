import QtQuick
import QtQuick.Controls.Basic

// One settings row: a caption with a subtitle on the left, a control on the right.
Item {
    id: row

    property string caption: ""
    property string subtitle: ""
    property bool clickable: false
    default property alias control: controlArea.data

    signal clicked()

    width: parent ? parent.width : 300
    height: 56
    opacity: enabled ? 1 : 0.3

    Rectangle {
        anchors.fill: parent
        color: area.pressed ? "#f0f4f5" : "transparent"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.clickable
        onClicked: row.clicked()
    }
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: controlArea.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            font.pixelSize: 14
            color: "#222222"
            text: row.caption
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            visible: text !== ""
            font.pixelSize: 11
            color: "grey"
            text: row.subtitle
        }
    }
    Row {
        id: controlArea
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        height: 1
        color: "#eeeeee"
    }
}
