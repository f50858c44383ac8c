import QtQuick
import Qt.labs.platform as Platform

Item {
    id: root

    property string sufix: ".p7s"
    property string dialogTitle: "Salvar a assinatura"

    signal send(url fileUrl, string sufix)
    signal close()

    function open() {
        fileDialog.open()
    }

    Platform.FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: root.dialogTitle
        fileMode: Platform.FileDialog.SaveFile
        onAccepted: {
            root.send(file, root.sufix)
            root.close()
        }
        onRejected: root.close()
    }
}
