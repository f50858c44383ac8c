import QtQuick
import Qt.labs.platform as Platform
import "../dialogs"

Item {
    id: root

    signal fileSelected(string fileName)
    signal close()

    width: 300
    height: 230

    function flow() {
        return typeof importFlow !== "undefined" ? importFlow : null
    }

    // The window stays open while the file dialog is up, so the dialog has a
    // window to live in; it closes once the file dialog is done.
    // The same system file dialog as every other one of the program: native
    // where the desktop offers one, Qt's own widget dialog otherwise.
    Platform.FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: "Selecione o seu certificado digital"
        nameFilters: ["Arquivo pkcs12 (*.pfx *.p12)", "Todos os Arquivos (*)"]
        onAccepted: root.fileSelected(file.toString())
        onRejected: root.close()
    }

    onFileSelected: fileName => {
        root.close()
        console.log("file: " + fileName)
        if (flow())
            flow().importA1Certificate(fileName, true)
    }

    ChooseCertType {
        id: dialog
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        tokenSmartCardActive: true
        isConnectionCertificate: true
        onOnHSMChanged: {
            if (!onHSM)
                return
            root.close()
            if (root.flow())
                root.flow().openChooseHSMConnection()
        }
        onFileRequested: fileDialog.open()
    }

    Connections {
        target: dialog.rejectedButton
        function onClicked() {
            root.close()
        }
    }
}
