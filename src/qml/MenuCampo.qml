import QtQuick
import QtQuick.Controls

ItemDelegate {
    id: menuitem

    property string page_file: ""
    property string title: ""
    property string iconPath: ""
    property int itemNumber: 0
    readonly property bool selected: drawer.selectedItem === itemNumber

    // Raised before the navigation rule runs.
    signal chosen()

    height: 40
    width: parent ? parent.width : 210

    function activate() {
        chosen()
        drawer.navigate(page_file, selected)
    }

    background: Rectangle {
        radius: 50
        color: menuitem.selected ? drawer._selected_color : drawer._background_color
    }

    contentItem: Item {
        Button {
            id: id_button
            anchors.left: parent.left
            anchors.leftMargin: 20 - menuitem.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            display: AbstractButton.TextBesideIcon
            background: Item {}
            contentItem: Item {
                implicitWidth: 40 + label.implicitWidth
                implicitHeight: 30
                Image {
                    width: 30
                    height: 30
                    anchors.verticalCenter: parent.verticalCenter
                    source: menuitem.iconPath
                    sourceSize: Qt.size(30, 30)
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    id: label
                    x: 40
                    anchors.verticalCenter: parent.verticalCenter
                    // Icon glyphs are left out: the entry's image stands for them.
                    text: menuitem.title.replace(/[\ue000-\uf8ff]/g, "").trim()
                    font.family: "fontello"
                    font.pixelSize: 14
                    color: "#333333"
                }
            }
            onClicked: menuitem.activate()
        }
    }

    onClicked: activate()
}
