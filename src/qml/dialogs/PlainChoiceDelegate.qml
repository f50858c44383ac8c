import QtQuick
import QtQuick.Controls.Basic

// One entry of a choice list whose texts come from outside (certificate
// names): shown as plain text, never as markup.
ItemDelegate {
    id: entry

    required property var model
    required property int index
    property ComboBox box: null

    width: ListView.view ? ListView.view.width : implicitWidth
    highlighted: box && box.highlightedIndex === index
    hoverEnabled: box ? box.hoverEnabled : true
    contentItem: Text {
        textFormat: Text.PlainText
        text: entry.model[entry.box ? entry.box.textRole : "name"]
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
        font.weight: entry.box && entry.box.currentIndex === entry.index ? Font.DemiBold
                                                                         : Font.Normal
    }
}
