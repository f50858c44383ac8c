import QtQuick
import QtQuick.Window
import QtWebEngine
import "dialogs"

Item {
    id: webViewAuthorize

    property string url: ""
    property bool onboarding: false
    property bool loadingVisible: false
    property bool flagSuccess: false
    property string linkHost: typeof configModel !== "undefined" && configModel
                              && configModel.linkHost !== undefined ? configModel.linkHost : ""
    property string onboardingHome: typeof configModel !== "undefined" && configModel
                                    && configModel.onboardingDefaultPage !== undefined
                                    ? configModel.onboardingDefaultPage
                                    : "https://" + Qt.application.domain + "/onboarding/index.html"

    signal done(string url)

    width: 800
    height: 600

    function closeWindow() {
        if (Window.window)
            Window.window.close()
    }

    function rememberStep(address) {
        if (typeof configModel === "undefined" || !configModel)
            return
        if (address.indexOf("save_point=true") >= 0)
            configModel.setOnboardingSavePoint(address)
        else
            configModel.setOnboardingSavePoint(onboardingHome)
    }

    function onboardingStep(address) {
        if (address.startsWith("about:blank")) {
            closeWindow()
        } else if (linkHost !== "" && address.startsWith("ozm://" + linkHost + "/import")) {
            Qt.callLater(function () {
                view.url = "about:blank"
                webViewAuthorize.closeWindow()
            })
        } else {
            rememberStep(address)
        }
    }

    function loadChanged(address, status, errorCode) {
        console.log("onboarding: " + onboarding)
        console.log("URL: " + address)
        if (onboarding)
            onboardingStep(address)
        if (linkHost !== "" && address.startsWith("https://" + linkHost)) {
            console.log("OZM URL: " + address)
            done(address)
        }
        if (String(errorCode) === "426") {
            console.log("Error 426")
            done("incompatibleVersion")
            closeWindow()
        }
        if (status === WebEngineView.LoadStartedStatus && !flagSuccess) {
            loadingVisible = true
        } else if (status === WebEngineView.LoadSucceededStatus) {
            loadingVisible = false
            flagSuccess = true
        }
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        anchors.rightMargin: Qt.platform.os === "osx" || webViewAuthorize.onboarding ? 0 : 10
        url: webViewAuthorize.url
        onLoadingChanged: function (request) {
            webViewAuthorize.loadChanged(request.url.toString(), request.status, request.errorCode)
        }
        onCertificateError: function (error) {
            console.log("ERRO: " + error.description)
            error.rejectCertificate()
        }
    }

    LoadingAnimation {
        anchors.centerIn: parent
        visible: webViewAuthorize.loadingVisible
        running: webViewAuthorize.loadingVisible
    }
}
