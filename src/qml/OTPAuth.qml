import QtQuick
import QtQuick.Controls.Basic

Page {
    id: otpAuth
    objectName: "OTPAuthPage"

    readonly property bool gateReady: typeof configModel !== "undefined" && configModel
                                      && typeof configModel.beginTokenBio === "function"
    property string titlePage: gateReady && configModel.getExitsActiveOTP
                               && configModel.getExitsActiveOTP()
                               ? "\uf2c1 Certificado" : "\uf2c1 Selecione o certificado para tokenizar"
    property string file: "OTPAuth.qml"
    property int itemNumber: 4
    property int reps: 10
    property bool timerRunning: false
    property bool timerRepeat: true
    readonly property bool isDesktop: Qt.platform.os !== "android" && Qt.platform.os !== "ios"
    property bool authenticated: gateReady ? configModel.getAuthenticated() : false
    property bool authenticating: false
    property bool leaving: false

    title: titlePage

    function refresh() {
        if (!gateReady)
            return
        configModel.beginTokenBio()
        authenticated = configModel.getAuthenticated()
        authenticating = configModel.getAuthenticating()
    }

    // Leaves once: the timer, the gate and the window may all ask.
    function goTo(page) {
        if (leaving)
            return
        leaving = true
        timerRunning = false
        stackView.replace(null, page)
    }

    // The user is still answering the gate's question.
    function answering() {
        return typeof utils !== "undefined" && utils !== null && utils.dialogOpen()
    }

    function checkAuth() {
        if (leaving)
            return
        authenticated = gateReady && configModel.getAuthenticated()
        if (!authenticated && answering())
            return
        reps -= 1
        if (authenticated) {
            timerRepeat = false
            timerRunning = false
            reps = 10
            goTo("Tokenizar.qml")
        } else if (reps <= 0) {
            if (gateReady)
                configModel.setAuthenticating(false)
            timerRepeat = false
            timerRunning = false
            goTo("Historico.qml")
        }
    }

    Component.onCompleted: {
        refresh()
        timerRunning = true
        if (!gateReady)
            return
        if (Qt.application.state === Qt.ApplicationActive && !authenticated && !authenticating)
            configModel.startAuthentication()
        if (authenticated) {
            configModel.setAuthenticating(false)
            timerRunning = false
            Qt.callLater(goTo, "Tokenizar.qml")
        }
    }

    Timer {
        id: importTimer
        interval: 1000
        running: otpAuth.timerRunning
        repeat: otpAuth.timerRepeat
        onTriggered: otpAuth.checkAuth()
    }

    // A password chosen or given in the gate's dialog opens the page at once.
    Connections {
        target: otpAuth.gateReady ? configModel : null
        function onOtpGateOpened() {
            Qt.callLater(otpAuth.checkAuth)
        }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            otpAuth.refresh()
            if (otpAuth.authenticated) {
                otpAuth.timerRunning = false
                otpAuth.goTo("Tokenizar.qml")
            } else if (Qt.application.state === Qt.ApplicationActive && !otpAuth.authenticating
                       && !otpAuth.answering()) {
                otpAuth.timerRunning = false
                otpAuth.goTo("Historico.qml")
            }
        }
    }
}
