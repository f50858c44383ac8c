import QtQuick
import QtQuick.Controls
import StatusBar 0.1

// The main window's page area, built once its first frame is drawn: the
// status bar, the pages' fonts, the page stack opening on the signature
// history, and the web view's host. main.qml places it below the header and
// sets pageLeft to the docked menu's width.
Item {
    id: content

    readonly property alias stack: stackView
    property real pageLeft: 0

    StatusBar {
        objectName: "statusBar"
        theme: StatusBar.Dark
        color: "#104858"
    }

    // Each screen names the code point of the icon it shows.
    FontLoader { source: "qrc:/fonts/fontello_storage.ttf" }
    FontLoader { source: "qrc:/fonts/otp.ttf" }
    FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Light.ttf" }
    FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Regular.ttf" }
    FontLoader { source: "qrc:/fonts/Quicksand/Quicksand-Medium.ttf" }

    StackView {
        id: stackView
        objectName: "StackView"
        anchors.fill: parent
        anchors.leftMargin: content.pageLeft
        initialItem: "Historico.qml"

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
}
