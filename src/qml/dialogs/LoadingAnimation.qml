import QtQuick
import QtQuick.Controls.Basic

BusyIndicator {
    id: control

    contentItem: Item {
        implicitWidth: 64
        implicitHeight: 64

        Item {
            id: spinner
            width: 64
            height: 64
            anchors.centerIn: parent
            opacity: control.running ? 1 : 0

            Behavior on opacity {
                OpacityAnimator { duration: 250 }
            }

            RotationAnimator {
                target: spinner
                running: control.visible && control.running
                from: 0
                to: 360
                loops: Animation.Infinite
                duration: 1750
            }

            Repeater {
                model: 8

                Rectangle {
                    x: spinner.width / 2 - width / 2
                    y: spinner.height / 2 - height / 2
                    width: 10
                    height: 10
                    radius: 5
                    color: "#888888"
                    transform: [
                        Translate {
                            y: -Math.min(spinner.width, spinner.height) * 0.5 + 5
                        },
                        Rotation {
                            angle: index / 8 * 360
                            origin.x: 5
                            origin.y: 5
                        }
                    ]
                }
            }
        }
    }
}
