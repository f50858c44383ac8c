import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtWebEngine
import "dialogs"

Item {
    id: webViewAuthorize

    property string url: ""
    property bool onboarding: false
    property bool loadingVisible: false
    property bool flagSuccess: false
    // The last load failed: a message in place of the engine's own error page.
    property bool failed: false
    property string lastErrorText: ""
    property string linkHost: typeof configModel !== "undefined" && configModel
                              && configModel.linkHost !== undefined ? configModel.linkHost : ""
    property string onboardingHome: typeof configModel !== "undefined" && configModel
                                    && configModel.onboardingDefaultPage !== undefined
                                    ? configModel.onboardingDefaultPage
                                    : "https://" + Qt.application.domain + "/onboarding/index.html"

    // Set once the page handed over its final address: later loads are ignored.
    property bool handedOver: false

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
        } else if (onLinkHost(address, "ozm", "/import")) {
            Qt.callLater(function () {
                view.url = "about:blank"
                webViewAuthorize.closeWindow()
            })
        } else {
            rememberStep(address)
        }
    }

    // Addresses carry authorisation codes in their queries: the log gets the rest.
    function shown(address) {
        var cut = address.search(/[?#]/)
        return cut < 0 ? address : address.substring(0, cut)
    }

    function handOver(address) {
        if (handedOver)
            return
        handedOver = true
        console.log("OZM URL: " + shown(address))
        done(address)
    }

    // A provider page may end in a gateway link instead of a page of the link
    // host. The engine cannot open the custom scheme and reports the attempt
    // as a load: the link goes to the caller, which opens the session under
    // the same trust check as any link.
    function isGatewayLink(address) {
        return onLinkHost(address, "ozm", "/oauth/authorize")
    }

    // Whether the address is on the link host under that scheme (and at that
    // path, when one is given), by its parsed parts: a text prefix would let
    // "https://" + linkHost + ".attacker.example" or a user part through.
    function onLinkHost(address, scheme, path) {
        if (linkHost === "")
            return false
        let parsed
        try {
            parsed = new URL(address)
        } catch (error) {
            return false
        }
        return parsed.protocol === scheme + ":" && parsed.hostname === linkHost.toLowerCase()
               && parsed.username === "" && parsed.password === "" && parsed.port === ""
               && (path === undefined || parsed.pathname === path)
    }

    function loadChanged(address, status, errorCode) {
        console.log("onboarding: " + onboarding)
        console.log("URL: " + shown(address))
        if (onboarding)
            onboardingStep(address)
        if (onLinkHost(address, "https") || isGatewayLink(address))
            handOver(address)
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
            failed = false
        } else if (status === WebEngineView.LoadFailedStatus) {
            loadingVisible = false
            failed = true
            console.info("Falha ao carregar: " + shown(address) + " (" + errorCode + " " + lastErrorText + ")")
        }
    }

    function retry() {
        failed = false
        view.reload()
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        anchors.rightMargin: Qt.platform.os === "osx" || webViewAuthorize.onboarding ? 0 : 10
        url: webViewAuthorize.url
        onLoadingChanged: function (request) {
            webViewAuthorize.lastErrorText = request.errorString
            webViewAuthorize.loadChanged(request.url.toString(), request.status, request.errorCode)
        }
        onCertificateError: function (error) {
            console.log("ERRO: " + error.description)
            error.rejectCertificate()
        }
    }

    LoadingAnimation {
        objectName: "loadingAnimation"
        anchors.centerIn: parent
        visible: webViewAuthorize.loadingVisible
        running: webViewAuthorize.loadingVisible
    }

    OfflineMessage {
        objectName: "offlineMessage"
        anchors.fill: parent
        visible: webViewAuthorize.failed
        onRetry: webViewAuthorize.retry()
    }
}
