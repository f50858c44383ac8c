import QtQuick

// The window's header: the page's title, with its icon in front, and the
// button that opens a floating side menu.
Item {
    id: bar

    property var sideMenu
    property string titleString: ""
    readonly property bool floating: sideMenu ? sideMenu.inPortrait : false
    readonly property int dockedWidth: floating || !sideMenu ? 0 : sideMenu.width

    // A title may begin with an icon glyph: the icon is drawn in front of the words.
    readonly property string plainTitle: titleString.replace(/[\ue000-\uf8ff]/g, "").trim()
    readonly property string titleGlyph: {
        const glyph = titleString.match(/[\ue000-\uf8ff]/)
        return glyph ? glyph[0] : ""
    }
    property font titleFont: Qt.font({ family: titleString.indexOf("\uf2c1") >= 0 ? "certificate" : "fontello",
                                       pixelSize: 17 })

    implicitHeight: 60
    height: 60

    Rectangle {
        anchors.fill: parent
        anchors.margins: 5
        anchors.leftMargin: 5 + bar.dockedWidth
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: "gray"
    }

    Item {
        id: toolButton
        objectName: "menuButton"
        visible: bar.floating
        enabled: typeof window === "undefined" || !window.firstExecution
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 15 + bar.dockedWidth
        width: 40
        height: 40
        activeFocusOnTab: true

        signal clicked()

        onClicked: {
            if (enabled && bar.sideMenu)
                bar.sideMenu.open()
        }

        Accessible.role: Accessible.Button
        Accessible.name: "id_side_drawer"
        Accessible.onPressAction: clicked()
        Keys.onSpacePressed: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        // The glyph is made only while the button shows: beside a docked
        // menu, the window's first frame needs no font engine for it.
        Loader {
            anchors.fill: parent
            anchors.margins: 6
            active: bar.floating
            sourceComponent: Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "\uf0c9"
                font.family: "fontello"
                font.pixelSize: 30
                color: "gray"
                opacity: toolButton.enabled ? 1 : 0.3
            }
        }

        TapHandler {
            onTapped: toolButton.clicked()
        }
    }

    Text {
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

    Text {
        objectName: "headerIcon"
        visible: bar.titleGlyph !== ""
        anchors.verticalCenter: header_title.verticalCenter
        x: header_title.x + (header_title.width - header_title.contentWidth) / 2 - width - 10
        color: "#444444"
        font: bar.titleFont
        text: bar.titleGlyph
    }
}
