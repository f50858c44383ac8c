import QtQuick
import QtQuick.Controls.Basic

// Shown over a web page that could not be loaded, in place of the engine's
// own error page.
Rectangle {
    id: message

    property string text: "Não foi possível abrir esta página. Verifique a sua conexão com a "
                          + "internet e tente novamente."

    signal retry()

    color: "white"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 20

        Text {
            objectName: "offlineText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: "#444444"
            text: message.text
        }

        Button {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Tentar novamente")
            onClicked: message.retry()
        }
    }
}
