import QtQuick
import QtQuick.Controls

ToolBar {
    id: bar

    property var sideMenu
    property string titleString: ""
    readonly property bool floating: sideMenu ? sideMenu.inPortrait : false
    readonly property int dockedWidth: floating || !sideMenu ? 0 : sideMenu.width

    // Icon glyphs in front of a title; shown only with their font.
    readonly property string plainTitle: titleString.replace(/[\ue000-\uf8ff]/g, "").trim()
    property font titleFont: Qt.font({ family: titleString.indexOf("\uf2c1") >= 0 ? "certificate" : "fontello",
                                       pixelSize: 17 })

    height: 60

    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors.fill: parent
            anchors.margins: 5
            anchors.leftMargin: 5 + bar.dockedWidth
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: "gray"
        }
    }

    ToolButton {
        id: toolButton
        objectName: "menuButton"
        Accessible.name: "id_side_drawer"
        visible: bar.floating
        enabled: typeof window === "undefined" || !window.firstExecution
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 15 + bar.dockedWidth
        width: 40
        height: 40
        background: Item {}
        contentItem: Column {
            spacing: 5
            opacity: toolButton.enabled ? 1 : 0.3
            topPadding: 10
            Repeater {
                model: 3
                Rectangle { width: 24; height: 3; radius: 1; color: "gray" }
            }
        }
        onClicked: {
            if (bar.sideMenu)
                bar.sideMenu.open()
        }
    }

    Label {
        id: header_title
        objectName: "headerTitle"
        property string titleString: bar.titleString
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: bar.floating ? 60 : bar.dockedWidth + 15
        anchors.rightMargin: bar.floating ? 60 : 15
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        color: "#444444"
        font: bar.titleFont
        text: bar.plainTitle
    }
}
