import QtQuick

// The main window. Its first frame holds only the header and the side menu,
// drawn with plain QtQuick items and the two fonts they use; start-up sets the
// context objects once that frame is drawn and then sets firstFrameDrawn,
// which builds the page stack with its page, the status bar and the web
// view's host. Once that page is drawn, pageDrawn builds the rest: the
// dialogs, the file dialog and the tray. Nothing here reads a context object
// while the window loads.
Window {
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
    property bool firstFrameDrawn: false
    property bool pageDrawn: false
    // The page stack, once the rest of the window is built.
    readonly property Item pageStack: rest.item ? rest.item.stack : null
    // Until the page stack exists, the header and the menu show the page it
    // opens on, the signature history.
    readonly property string firstPageTitle: qsTr("\ue815     Assinaturas")
    readonly property int firstPageItem: 1

    signal fileSelected(string fileName)

    // The fonts the header and the side menu draw with, the icon font and the
    // text font's bold face for the menu's heading, are registered before the
    // window loads (WindowFonts).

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
        if (pageStack)
            pageStack.replace("Historico.qml")
        certificateTimer(false)
        // Without a tray there would be no way back to a hidden window.
        if (trayAvailable)
            window.hide()
        else
            window.showMinimized()
    }

    // Only the rest of the window has a page timer to start or stop.
    Connections {
        target: Qt.application
        enabled: window.firstFrameDrawn
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationInactive) {
                console.log("Application State: Not Visible")
                window.certificateTimer(false)
            } else if (Qt.application.state === Qt.ApplicationActive) {
                console.log("Application State: Visible")
                const page = window.pageStack ? window.pageStack.currentItem : null
                if (page && String(page.title).indexOf("Certificados") >= 0)
                    window.certificateTimer(true)
            }
        }
    }

    HeaderBar {
        id: header_toolbar
        width: parent.width
        sideMenu: drawer
        titleString: !window.pageStack ? window.firstPageTitle
                                       : window.pageStack.currentItem && window.pageStack.currentItem.title !== undefined
                                         ? window.pageStack.currentItem.title : ""
    }

    // Where the pages and the window's dialogs show: below the header, beside
    // a docked menu.
    Item {
        id: pageArea
        anchors.fill: parent
        anchors.topMargin: header_toolbar.height
        anchors.leftMargin: drawer.inPortrait ? 0 : drawer.width
    }

    Loader {
        id: rest
        anchors.fill: parent
        anchors.topMargin: header_toolbar.height
        active: window.firstFrameDrawn
        source: "MainWindowContent.qml"
    }
    Binding {
        target: rest.item
        property: "pageLeft"
        value: pageArea.x
        when: rest.item !== null
    }

    Loader {
        id: extras
        objectName: "mainWindowExtras"
        anchors.fill: pageArea
        active: window.pageDrawn
        source: "MainWindowExtras.qml"
    }

    MenuLateral {
        id: drawer
        objectName: "sideMenu"
        stack: window.pageStack
        firstItem: window.firstPageItem
    }
}
