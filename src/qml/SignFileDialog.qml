import QtQuick
import Qt.labs.platform as Platform

// The file the history page signs, chosen in the system's file dialog.
// Built the first time the page asks for it: the module it needs is not
// loaded while the page first draws.
Platform.FileDialog {
    objectName: "signFileDialog"
    title: "Selecione o arquivo que deseja assinar"
    nameFilters: ["Todos os Arquivos (*)"]
    onAccepted: {
        if (typeof signatureController !== "undefined" && signatureController)
            signatureController.signLocalDoc(file)
    }
}
