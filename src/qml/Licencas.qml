import QtQuick
import QtQuick.Controls.Basic
import "../licenses/texts.js" as Licences

// The licences of the software the program is built with and ships, as
// Debian distributes them.
Page {
    id: page
    objectName: "LicencasPage"

    property string file: "Licencas.qml"
    property int itemNumber: 0
    // One section per text: a title and its file under ":/licenses".
    readonly property var sections: [
        {title: "Qt", file: "qt_copyright.txt"},
        {title: "Qt: GNU General Public License 3", file: "qt.txt"},
        {title: "Qt: GNU Lesser General Public License 3", file: "qt_lgpl.txt"},
        {title: "Qt WebEngine (Chromium)", file: "qt_webengine.txt"},
        {title: "OpenSSL", file: "openssl.txt"},
        {title: "OpenSSL: Apache License 2.0", file: "apache.txt"},
        {title: "libp11", file: "libp11.txt"},
        {title: "libp11: GNU Lesser General Public License 2.1", file: "lgpl21.txt"},
        {title: "pcsc-lite", file: "pcsclite.txt"},
        {title: "QtKeychain", file: "qtkeychain.txt"},
        {title: "NSS", file: "nss.txt"},
        {title: "NSS: Mozilla Public License 2.0", file: "mpl.txt"},
        {title: "SQLite", file: "sqlite.txt"},
        {title: "Quicksand", file: "quicksand.txt"},
        {title: "Font Awesome", file: "fontawesome.txt"}
    ]

    title: qsTr("Third-party licenses")
    focus: true
    Keys.onBackPressed: stackView.pop()

    function scrollTo(index) {
        const section = texts.itemAt(index)
        if (section)
            flick.contentY = Math.min(section.y, Math.max(0, flick.contentHeight - flick.height))
    }

    // The text shown for the section at that index; empty until it is read.
    function shownText(index) {
        const section = texts.itemAt(index)
        return section ? section.licence : ""
    }

    Flickable {
        id: flick
        objectName: "licencesFlick"
        anchors.fill: parent
        anchors.margins: 10
        clip: true
        contentWidth: width
        contentHeight: column.height
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width - 15
            spacing: 8

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.bold: true
                text: "Os softwares que possibilitaram o desenvolvimento dessa aplicacao:"
            }

            Flow {
                width: parent.width
                spacing: 12
                Repeater {
                    model: page.sections
                    Text {
                        objectName: "link_" + index
                        font.pixelSize: 12
                        font.underline: true
                        color: "#006983"
                        text: modelData.title
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.scrollTo(index)
                        }
                    }
                }
            }

            Repeater {
                id: texts
                model: page.sections
                Column {
                    property alias licence: body.text
                    width: column.width
                    spacing: 4
                    Text {
                        width: parent.width
                        font.pixelSize: 13
                        font.bold: true
                        color: "#104858"
                        text: modelData.title
                    }
                    Text {
                        id: body
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        text: Licences.texts[modelData.file] || ""
                    }
                }
            }
        }
    }
}
