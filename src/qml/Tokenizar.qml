import QtQuick
import QtQuick.Controls.Basic

Page {
    id: tokenPage
    objectName: "TokenizarPage"

    readonly property bool hasConfig: typeof configModel !== "undefined" && configModel
                                      && typeof configModel.getExitsActiveOTP === "function"
    readonly property bool activeAtStart: hasConfig && configModel.getExitsActiveOTP()
    property string titlePage: activeAtStart ? "\uf2c1 Certificado"
                                             : "\uf2c1 Selecione o certificado para tokenizar"
    property int itemNumber: 4
    property string file: "Tokenizar.qml"
    property int selected: -1
    property bool isSelected: false
    property int result: 0
    property bool confirm: activeAtStart
    property bool runningTimerQuery: true
    property var certChoose: activeAtStart ? configModel.getTotpCertificateAssembled() : ({})
    property string date: activeAtStart ? configModel.otpValidity() : ""
    property string otpValue: activeAtStart ? configModel.otpValue() : ""
    property bool runningOtpTimer: activeAtStart
    property int currentValueTimerOtp: 0
    property bool authenticated: hasConfig && configModel.getAuthenticated()
    property bool authenticating: false

    title: titlePage

    // Position in the current 30-second window.
    function windowPosition(second) {
        return second > 30 ? second - 30 : second
    }

    function pollActiveOtp() {
        if (!hasConfig || !configModel.getExitsActiveOTP())
            return
        otpValue = configModel.otpValue()
        certChoose = configModel.getTotpCertificateAssembled()
        date = configModel.otpValidity()
        if (otpValue !== "" && date !== "" && certChoose && certChoose.type) {
            runningTimerQuery = false
            runningOtpTimer = true
            confirm = true
        } else {
            confirm = false
        }
    }

    function tickOtp() {
        if (hasConfig && configModel.getExitsActiveOTP()) {
            if (configModel.isOtpPageLoading())
                configModel.otpPageDoneLoading()
            currentValueTimerOtp = windowPosition(configModel.currentSecond())
            otpValue = configModel.otpValue()
            if (otpValue !== "") {
                runningTimerQuery = false
                confirm = true
            }
        } else {
            runningTimerQuery = true
            confirm = false
        }
    }

    function choose(index) {
        console.log("Certificado selecionado: " + index)
        list_certificados_tokenizar.itemSelectedTokenizar = index
        selected = index
        isSelected = true
    }

    function rejectChoice() {
        list_certificados_tokenizar.itemSelectedTokenizar = -1
        isSelected = false
        console.log("rejeitar")
    }

    function continueWithChoice() {
        configModel.otpPageStartedLoading()
        runningTimerQuery = true
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.createOTP(certificadoModel.get(selected).serial)
        titlePage = "\uf2c1 Certificado"
    }

    function copyCode() {
        hiddenCopy.text = otpValue.replace(" ", "").replace(" ", "")
        hiddenCopy.selectAll()
        hiddenCopy.copy()
        hiddenCopy.deselect()
        toast.show("Código OTP copiado")
    }

    function cancelOtp() {
        confirm = false
        otpValue = ""
        certChoose = ({})
        date = ""
        titlePage = "\uf2c1 Selecione o certificado que quer tokenizar"
        configModel.otpPageDoneLoading()
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.invalidateOTP()
    }

    ToastManager {
        id: toast
    }

    TextEdit {
        id: hiddenCopy
        visible: false
    }

    Item {
        anchors.fill: parent
        anchors.bottomMargin: 70
        visible: !tokenPage.confirm
        CertficadosList {
            id: list_certificados_tokenizar
            objectName: "otpCertificateList"
            isTokenizar: true
            paddingOnLast: false
            onClicked: function (index) { tokenPage.choose(index) }
        }
    }

    Timer {
        id: importTimer1
        interval: 1000
        repeat: true
        running: tokenPage.runningTimerQuery
        onTriggered: tokenPage.pollActiveOtp()
    }
    Timer {
        id: importTimer
        interval: 1000
        repeat: true
        running: tokenPage.runningTimerQuery
        onTriggered: tokenPage.pollActiveOtp()
    }
    Timer {
        id: otpTimer
        interval: 1000
        repeat: true
        running: tokenPage.runningOtpTimer
        onTriggered: tokenPage.tickOtp()
    }

    Row {
        visible: !tokenPage.confirm
        width: 210
        spacing: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        SettingsButton {
            objectName: "continueButton"
            Accessible.name: "id_token_continue"
            visible: tokenPage.isSelected
            text: "Continuar"
            onClicked: tokenPage.continueWithChoice()
        }
        SettingsButton {
            objectName: "cancelButton"
            Accessible.name: "id_token_cancel"
            visible: tokenPage.isSelected
            text: "Cancelar"
            onClicked: tokenPage.rejectChoice()
        }
    }

    Rectangle {
        id: root
        objectName: "otpCard"
        visible: tokenPage.confirm
        anchors.centerIn: parent
        width: Math.min(parent.width - 30, 460)
        height: card.implicitHeight + 30
        radius: 8
        color: "#F7F7F7"
        border.color: "#D0D0D0"

        Column {
            id: card
            anchors.horizontalCenter: parent.horizontalCenter
            y: 15
            width: parent.width - 30
            spacing: 8

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                font.pixelSize: 16
                color: "#A9A9A9"
                text: "Token OTP"
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Text {
                    objectName: "otpCode"
                    font.pixelSize: 42
                    font.bold: true
                    color: "#014179"
                    text: tokenPage.otpValue
                    TapHandler { onTapped: tokenPage.copyCode() }
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    source: "qrc:/images/copy.png"
                    TapHandler { onTapped: tokenPage.copyCode() }
                }
            }
            ProgressBar {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(400, parent.width)
                from: 0
                to: 30
                value: tokenPage.currentValueTimerOtp
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                font.pixelSize: 14
                color: "#A9A9A9"
                text: (30 - tokenPage.currentValueTimerOtp) + " segundos"
            }
            CertificateRow {
                width: parent.width
                name: tokenPage.certChoose && tokenPage.certChoose.name ? tokenPage.certChoose.name : ""
                type: tokenPage.certChoose && tokenPage.certChoose.type ? tokenPage.certChoose.type : ""
                validity: tokenPage.certChoose && tokenPage.certChoose.validity
                          ? tokenPage.certChoose.validity : ""
                identifier: tokenPage.certChoose && tokenPage.certChoose.identifier
                            ? tokenPage.certChoose.identifier : ""
                psc: tokenPage.certChoose && tokenPage.certChoose.psc ? tokenPage.certChoose.psc : ""
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Text { font.pixelSize: 16; font.bold: true; text: qsTr("Acesso válido até: ") }
                Text { font.pixelSize: 16; text: tokenPage.date }
            }
            ShadowButton {
                objectName: "finalizeButton"
                Accessible.name: "id_token_finalize"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 150
                font.pixelSize: 18
                text: "Cancelar OTP"
                onClicked: tokenPage.cancelOtp()
            }
        }
    }

    // Losing the focus locks the page unless a request is under way;
    // coming back locked returns to the history.
    function applicationStateChanged(state) {
        if (!hasConfig)
            return
        configModel.beginTokenBio()
        authenticated = configModel.getAuthenticated()
        authenticating = configModel.getAuthenticating()
        const loading = configModel.isOtpPageLoading()
        if (state === Qt.ApplicationInactive && authenticated && !loading) {
            configModel.setAuthenticating(false)
            configModel.deAuthenticate()
            configModel.otpPageDoneLoading()
        } else if (state === Qt.ApplicationActive && !authenticated && !loading) {
            stackView.replace(null, "Historico.qml")
        }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            tokenPage.applicationStateChanged(Qt.application.state)
        }
    }
}
