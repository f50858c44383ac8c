import QtQuick

Rectangle {
    id: root

    readonly property real defaultTime: 3000
    property real time: defaultTime
    readonly property real fadeTime: 300
    property real margin: 10
    property bool selfDestroying: false

    function show(text, duration) {
        message.text = text
        if (typeof duration !== "undefined")
            time = Math.max(duration, 2 * fadeTime)
        else
            time = defaultTime
        animation.start()
    }

    width: ListView.view ? ListView.view.width : 300
    height: message.height + margin
    radius: margin
    color: "#222222"
    opacity: 0

    Text {
        id: message
        textFormat: Text.PlainText
        y: root.margin / 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: root.margin
        color: "white"
        font.pixelSize: 18
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    SequentialAnimation on opacity {
        id: animation
        running: false
        NumberAnimation { to: 0.9; duration: root.fadeTime }
        PauseAnimation { duration: root.time - 2 * root.fadeTime }
        NumberAnimation { to: 0; duration: root.fadeTime }
        onRunningChanged: {
            if (!running && root.selfDestroying)
                root.destroy()
        }
    }
}
