import QtQuick
import QtQuick.Controls.Basic
import StatusBar 0.1

// The main window's page area, built once its first frame is drawn: the
// status bar, the page stack opening on the signature history, and the web
// view's host (the other screens' fonts come with the rest of the window,
// WindowFonts). main.qml places it below the header and sets pageLeft to the
// docked menu's width.
// The screens import the Basic style by name, so their controls are fixed when
// they are compiled and the page loads no style chooser (bench/first_frame
// offscreen, paired, 6 x 16 starts: 2.04 with QtQuick.Controls, 1.91 with
// QtQuick.Controls.Basic). The popup layer (Overlay) comes from the templates.
Item {
    id: content

    readonly property alias stack: stackView
    property real pageLeft: 0

    StatusBar {
        objectName: "statusBar"
        theme: StatusBar.Dark
        color: "#104858"
    }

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
