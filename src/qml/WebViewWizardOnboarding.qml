import QtQuick
import QtQuick.Window
import QtWebEngine
import "dialogs"

// The onboarding site in a window of its own, with the loading animation
// while a page loads and a message where one cannot.
Window {
    id: webViewWindow

    property string url: typeof configModel !== "undefined" && configModel
                         && configModel.onboardingDefaultPage !== undefined
                         ? configModel.onboardingDefaultPage : ""
    property bool loadingVisible: true
    property bool flagSuccess: false
    property bool failed: false

    width: 800
    height: 600
    visible: true
    title: "Como Funciona"

    function loadChanged(address, status) {
        if (status === WebEngineView.LoadStartedStatus) {
            loadingVisible = true
            flagSuccess = false
        } else if (status === WebEngineView.LoadSucceededStatus) {
            loadingVisible = false
            flagSuccess = true
            failed = false
        } else if (status === WebEngineView.LoadFailedStatus) {
            console.info("Falha ao carregar: " + address)
            loadingVisible = false
            failed = true
        }
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        url: webViewWindow.url
        onLoadingChanged: function (request) {
            webViewWindow.loadChanged(request.url.toString(), request.status)
        }
        onCertificateError: function (error) {
            console.info("ERRO: " + error.description)
            error.rejectCertificate()
        }
    }

    LoadingAnimation {
        objectName: "loadingAnimation"
        anchors.centerIn: parent
        visible: webViewWindow.loadingVisible
        running: webViewWindow.loadingVisible
    }

    OfflineMessage {
        objectName: "offlineMessage"
        anchors.fill: parent
        visible: webViewWindow.failed
        onRetry: {
            webViewWindow.failed = false
            view.reload()
        }
    }
}
