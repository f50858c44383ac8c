import QtQuick

Rectangle {
    id: content

    property string _title: "Bem Vindo"
    property string _text: "Seu aplicativo"
    property string _image_file: "icone.png"

    color: "transparent"

    Text {
        id: titleText
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.family: "Quicksand"
        font.pixelSize: 10 + content.width * 0.04
        text: content._title
    }
    Rectangle {
        id: line
        anchors.top: titleText.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width * 0.6
        height: 2
        color: "white"
    }
    Text {
        id: bodyText
        anchors.top: line.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.family: "Quicksand"
        font.pixelSize: 8 + content.width * 0.03
        text: content._text.replace(/[\ue000-\uf8ff]/g, "+")
    }
    Image {
        anchors.top: bodyText.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: -10 + content.width * 0.07 + content.height * 0.07
        anchors.bottomMargin: 80
        fillMode: Image.PreserveAspectFit
        source: content._image_file
    }
}
