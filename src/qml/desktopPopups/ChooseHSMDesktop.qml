import QtQuick
import "../dialogs"

Item {
    id: root

    signal close()

    width: 300
    height: 200

    ChooseHsm {
        id: dialog
        objectName: "dialog"
        visible: true
        dim: false
        width: root.width
        height: root.height
        background: Item {}
        certificateConnection: true
        onAdvanced: provider => {
            root.close()
            if (typeof importFlow !== "undefined" && importFlow)
                importFlow.importHsmCertificate(provider, true)
        }
    }

    Connections {
        target: dialog.rejectedButton
        function onClicked() {
            root.close()
        }
    }
}
