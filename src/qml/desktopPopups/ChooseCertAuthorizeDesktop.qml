import QtQuick
import "../dialogs"

// The certificate choice of a connection in a window of its own.
ChooseCertAuthorizeBase {
    function openChoice() {
        takeTexts()
        visible = true
    }
}
