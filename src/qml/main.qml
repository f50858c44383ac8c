import QtQuick
import QtQuick.Controls
import StatusBar 0.1

ApplicationWindow {
    id: window
    objectName: "MainWindow"
    width: 776
    height: 480
    minimumWidth: 300
    minimumHeight: 350
    title: qsTr("Valmorinde")
    color: "white"
    palette.window: "white"

    property bool firstExecution: false
    property bool connected: true
    readonly property bool trayAvailable: extras.item ? extras.item.trayAvailable : false
    // Set by start-up once the window has drawn its first frame (or did not
    // draw it in time): the page, the dialogs, the file dialog and the tray
    // come then.
    property bool firstFrameDrawn: false

    signal fileSelected(string fileName)

    StatusBar {
        objectName: "statusBar"
        theme: StatusBar.Dark
        color: "#104858"
    }

    // The fonts the header and the side menu draw with: the icon font, and
    // the text font's bold face for the menu's heading.
    FontLoader { id: fontelloFont; source: "qrc:/fonts/fontello.ttf" }
    FontLoader { id: quicksandBold; source: "qrc:/fonts/Quicksand/Quicksand-Bold.ttf" }

    // The pages' other fonts, loaded with the rest of the window: each screen
    // names the code point of the icon it shows.
    Loader {
        id: pageFonts
        active: false
        sourceComponent: Item {
            FontLoader { source: "qrc:/fonts/fontello_storage.ttf" }
            FontLoader { source: "qrc:/fonts/otp.ttf" }
            FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Light.ttf" }
            FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Regular.ttf" }
            FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Medium.ttf" }
        }
    }

    // The first frame is the window's frame, header and side menu; the page
    // and its fonts come right after it.
    onFirstFrameDrawnChanged: {
        if (!firstFrameDrawn)
            return
        pageFonts.active = true
        if (!stackView.currentItem)
            stackView.push("Historico.qml")
    }

    function firstExecutionPreparation() {
        console.info("First execution preparation")
        firstExecution = true
        if (typeof configModel !== "undefined" && configModel
                && typeof configModel.openOnboarding === "function")
            configModel.openOnboarding()
        firstExecution = false
    }

    function showWindow() {
        window.show()
        window.raise()
        window.requestActivate()
    }

    function refreshConnected() {
        if (typeof certificadoModel !== "undefined" && certificadoModel)
            connected = certificadoModel.connectionCertificateExists()
    }

    function certificateTimer(run) {
        if (typeof certificadoModel === "undefined" || !certificadoModel)
            return
        if (run)
            certificadoModel.startTimer()
        else
            certificadoModel.stopTimer()
    }

    function removeConnection() {
        if (typeof certificadoModel !== "undefined" && certificadoModel)
            certificadoModel.removeConnectionCertificate()
    }

    function toggleConnection() {
        if (connected) {
            if (typeof importFlow !== "undefined" && importFlow)
                importFlow.openChooseCertTypeConnection()
        } else {
            removeConnection()
        }
        connected = !connected
    }

    function quitApplication() {
        removeConnection()
        Qt.quit()
    }

    onFileSelected: function (fileName) {
        console.log("file: " + fileName)
        if (typeof importFlow !== "undefined" && importFlow)
            importFlow.importA1Certificate(fileName, true)
    }

    onClosing: function (close) {
        close.accepted = false
        stackView.replace("Historico.qml")
        certificateTimer(false)
        // Without a tray there would be no way back to a hidden window.
        if (trayAvailable)
            window.hide()
        else
            window.showMinimized()
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationInactive) {
                console.log("Application State: Not Visible")
                window.certificateTimer(false)
            } else if (Qt.application.state === Qt.ApplicationActive) {
                console.log("Application State: Visible")
                const page = stackView.currentItem
                if (page && String(page.title).indexOf("Certificados") >= 0)
                    window.certificateTimer(true)
            }
        }
    }

    header: HeaderBar {
        id: header_toolbar
        sideMenu: drawer
        titleString: stackView.currentItem && stackView.currentItem.title !== undefined
                     ? stackView.currentItem.title : ""
    }

    MenuLateral {
        id: drawer
        objectName: "sideMenu"
        stack: stackView
    }

    StackView {
        id: stackView
        objectName: "StackView"
        anchors.fill: parent
        anchors.leftMargin: drawer.inPortrait ? 0 : drawer.width

        function pushView(file) {
            stackView.push(file)
        }

        pushEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        pushExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
    }

    WebViewHost {
        objectName: "webViewWindow"
    }

    // What the first frame does not show: built once start-up reports that
    // frame drawn.
    Loader {
        id: extras
        objectName: "mainWindowExtras"
        anchors.fill: stackView
        active: window.firstFrameDrawn
        source: "MainWindowExtras.qml"
    }
}
