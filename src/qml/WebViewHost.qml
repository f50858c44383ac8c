import QtQuick

// Opens the web view in a window of its own, loaded on first use.
Item {
    id: host

    signal done(string url)
    signal forcedClose()

    function webOpen(url) {
        loader.active = true
        const view = loader.item
        if (!view)
            return
        view.url = url
        view.show()
    }

    Loader {
        id: loader
        active: false
        source: "WebViewWindow.qml"
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onDone(url) { host.done(url) }
        function onForcedClose() { host.forcedClose() }
    }
}
