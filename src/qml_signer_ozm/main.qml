import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import "dialogs"

// The main window of signer-ozm: no tray, so closing the window ends the program.
ApplicationWindow {
    id: window
    objectName: "MainWindow"
    width: 776
    height: 480
    minimumWidth: 300
    minimumHeight: 350
    title: qsTr("Valmorinde Signer")
    color: "white"
    palette.window: "white"

    property bool firstExecution: false

    // The help carousel has no way out of its own; the menu stays usable.
    function firstExecutionPreparation() {
        console.info("First execution preparation")
        firstExecution = true
        stackView.push("ComoFunciona.qml")
        firstExecution = false
    }

    function showWindow() {
        window.show()
        window.raise()
        window.requestActivate()
    }

    onClosing: function (close) {
        if (Qt.platform.os === "android" && stackView.depth > 1) {
            close.accepted = false
            stackView.pop()
            return
        }
        Qt.quit()
    }

    header: HeaderBar {
        id: header_toolbar
        sideMenu: drawer
        titleString: stackView.currentItem && stackView.currentItem.title !== undefined
                     ? stackView.currentItem.title : ""
        titleFont: Qt.application.font.pointSize > 0
                   ? Qt.font({ family: "fontello", pointSize: Qt.application.font.pointSize * 1.6 })
                   : Qt.font({ family: "fontello", pixelSize: Qt.application.font.pixelSize * 1.6 })
    }

    // Over the whole window, the header too, and under the dialogs.
    MenuLateral {
        id: drawer
        objectName: "sideMenu"
        parent: T.Overlay.overlay
        z: -1
        stack: stackView
    }

    StackView {
        id: stackView
        objectName: "StackView"
        anchors.fill: parent
        anchors.leftMargin: drawer.inPortrait ? 0 : drawer.width
        initialItem: "Certificados.qml"

        function pushView(file) {
            stackView.push(file)
        }

        pushEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        pushExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        popExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceEnter: Transition { PropertyAnimation { property: "none"; duration: 0 } }
        replaceExit: Transition { PropertyAnimation { property: "none"; duration: 0 } }

        WarningDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        ExpiringWarningDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        AskPasswordDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        CertificadoDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
        LoadingDialog {
            x: (stackView.width - width) / 2
            y: (stackView.height - height) / 2
        }
    }
}
