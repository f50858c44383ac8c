import QtQuick
import QtQuick.Controls.Basic

ListView {
    id: list_conexoes

    property string format: "dd-MM-yyyy hh:mm:ss.zzz"
    property bool paddingOnLast: true
    property int itemHeigth: 50
    property int itemLongHeigth: 110

    signal clicked(int index, string code, string code_token, string code_challenge,
                   string code_challenge_method, string scope, string company, var validity)

    clip: true
    spacing: 10
    anchors.fill: parent
    model: typeof conexaoModel !== "undefined" ? conexaoModel : null
    ScrollIndicator.vertical: ScrollIndicator {}

    delegate: ItemDelegate {
        id: row
        objectName: "connectionRow"
        width: ListView.view.width
        height: list_conexoes.paddingOnLast && index === list_conexoes.count - 1
                ? list_conexoes.itemLongHeigth : list_conexoes.itemHeigth
        padding: 0

        background: Rectangle {
            color: row.down ? "#f4f7f8" : "transparent"
            Rectangle {
                anchors.top: parent.top
                anchors.topMargin: -5
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: 15
                height: 1
                color: "#eeeeee"
                visible: index > 0
            }
        }

        contentItem: Item {
            ConnectionGlyph {
                id: glyph
                x: 10
                y: 5
                width: 40
                height: 40
            }
            Text {
                id: companyText
                anchors.left: glyph.right
                anchors.leftMargin: 10
                anchors.top: parent.top
                anchors.topMargin: 14
                width: Math.max(10, row.width - 70 - validityText.implicitWidth - 20)
                font.pixelSize: 15
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 5
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: model.company
            }
            Text {
                visible: false
                textFormat: Text.PlainText
                text: model.code_token
            }
            Text {
                id: validityText
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.top: parent.top
                anchors.topMargin: row.width - 70 - companyText.implicitWidth > 170 ? 20 : 30
                font.pixelSize: 13
                text: "Válido até: " + Qt.formatDateTime(model.validity, list_conexoes.format)
            }
        }

        onClicked: list_conexoes.clicked(index, model.code, model.code_token, model.code_challenge,
                                         model.code_challenge_method, model.scope, model.company,
                                         model.validity)
    }
}
