import QtQuick
import QtQuick.Window

// Stand-in main window: the named dialog objects with the properties,
// signals and methods the dialog layer drives, each counting its calls.
Window {
    id: root
    objectName: "MainWindow"
    width: 200
    height: 200
    visible: true

    Item {
        objectName: "AskforPassword"
        property string infoText
        property bool confirm
        property string _title
        property bool biometryAvailable
        property int askOpenCount: 0
        property int openCount: 0
        property int handledSends: 0
        signal send(string password, bool biometry)
        onSend: handledSends++
        function askOpen() { askOpenCount++ }
        function open() { openCount++ }
    }

    Item {
        objectName: "GeneralWarning"
        property string warningText
        property string _title
        property bool error
        property string buttonAcceptText: "unset"
        property string buttonRejectText: "unset"
        property bool visibleButtonReject: true
        property int openCount: 0
        signal confirm()
        signal reject()
        function open() { openCount++ }
    }

    Item {
        objectName: "WrongPassword"
        property string warningText
        property string _title
        property bool error
        property int openCount: 0
        signal confirm()
        signal reject()
        signal tryAgain()
        function open() { openCount++ }
    }

    Item {
        objectName: "ChooseCertAuthorizeDialog"
        property string infoText
        property string _title
        property var names: []
        property string infoTextAtRead
        property int openCountAtRead: -1
        property int openCount: 0
        signal send(int index)
        signal reject()
        function readValues(list) {
            names = list
            infoTextAtRead = infoText
            openCountAtRead = openCount
        }
        function openChoice() { openCount++ }
    }

    Item {
        objectName: "CertificadoDialog"
        property string _title
        property int openCount: 0
        signal send(string serial)
        function open() { openCount++ }
    }

    Item {
        objectName: "ExpiringWarning"
        property string warningText
        property string serial
        property int openCount: 0
        signal send(string serial, bool warnExpiring)
        function open() { openCount++ }
    }

    Item {
        objectName: "LoadingDialog"
        property string _title
        property string _text
        property bool opened: false
        function open() { opened = true }
        function close() { opened = false }
    }

    Item {
        Item {
            objectName: "webViewWindow"
            property string url
            property int openCount: 0
            signal done(string url)
            signal forcedClose()
            function webOpen(address) { url = address; openCount++ }
        }
    }

    Item {
        objectName: "StackView"
        property var pushed: []
        function pushView(page) { pushed = pushed.concat([page]) }
    }

    Item {
        objectName: "chooseCertToImportPopup"
        property int openCount: 0
        signal clicked(int index, string serial)
        function open() { openCount++ }
    }
}
