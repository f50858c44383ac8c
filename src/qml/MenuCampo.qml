import QtQuick

// One entry of the side menu: its icon and title on a rounded background that
// marks the chosen entry. A tap, Space, Enter or the accessibility press
// action runs the menu's navigation rule.
Rectangle {
    id: menuitem

    property string page_file: ""
    property string title: ""
    property string iconPath: ""
    property int itemNumber: 0
    readonly property bool selected: drawer.selectedItem === itemNumber

    // Raised before the navigation rule runs.
    signal chosen()

    function activate() {
        chosen()
        drawer.navigate(page_file, selected)
    }

    height: 40
    width: parent ? parent.width : 210
    radius: 50
    color: selected ? drawer._selected_color : drawer._background_color
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Image {
        x: 28
        width: 30
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        source: menuitem.iconPath
        sourceSize: Qt.size(30, 30)
        fillMode: Image.PreserveAspectFit
    }

    Text {
        x: 68
        anchors.verticalCenter: parent.verticalCenter
        // Icon glyphs are left out: the entry's image stands for them.
        text: menuitem.title.replace(/[\ue000-\uf8ff]/g, "").trim()
        font.family: "fontello"
        font.pixelSize: 14
        color: "#333333"
    }

    TapHandler {
        onTapped: menuitem.activate()
    }
}
