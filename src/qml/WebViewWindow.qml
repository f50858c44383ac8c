import QtQuick
import QtQuick.Window

Window {
    id: webWindow

    property string url: ""
    property bool userClosing: true

    signal done(string url)
    signal forcedClose()

    width: 800
    height: 600
    title: "Valmorinde"
    modality: Qt.ApplicationModal

    onClosing: {
        if (userClosing)
            forcedClose()
        userClosing = true
    }

    WebViewAuthorize {
        anchors.fill: parent
        url: webWindow.url
        onDone: function (address) {
            webWindow.done(address)
            webWindow.userClosing = false
            webWindow.close()
        }
    }
}
