import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform

ApplicationWindow {
    id: mainWindow
    objectName: "MainWindow"
    width: 1000
    height: 680
    title: "Valmorinde"

    property bool firstRun: false

    function firstExecutionPreparation() {
        console.info("First execution preparation")
        firstRun = true
    }

    Platform.SystemTrayIcon {
        objectName: "SystemTrayIcon"
        visible: true
        icon.source: "qrc:/images/icon.png"
        menu: Platform.Menu {
            Platform.MenuItem {
                text: "Abrir"
                onTriggered: { mainWindow.show(); mainWindow.raise(); mainWindow.requestActivate() }
            }
            Platform.MenuItem {
                text: "Sair"
                onTriggered: Qt.quit()
            }
        }
        onActivated: { mainWindow.show(); mainWindow.raise(); mainWindow.requestActivate() }
    }

    Label {
        anchors.centerIn: parent
        text: mainWindow.firstRun ? "Bem-vindo ao Valmorinde" : "Valmorinde"
    }
}
