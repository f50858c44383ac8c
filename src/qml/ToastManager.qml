import QtQuick

ListView {
    id: root

    function show(text, duration) {
        const row = { "text": text }
        if (typeof duration !== "undefined")
            row.duration = duration
        model.insert(0, row)
    }

    z: 1
    spacing: 5
    anchors.fill: parent
    anchors.topMargin: 30
    anchors.leftMargin: 60
    anchors.rightMargin: 60
    verticalLayoutDirection: ListView.TopToBottom
    interactive: false

    displaced: Transition {
        NumberAnimation { properties: "y"; easing.type: Easing.InOutQuad }
    }

    delegate: Toast {
        Component.onCompleted: {
            if (typeof duration === "undefined")
                show(text)
            else
                show(text, duration)
        }
    }

    model: ListModel {}
}
