/*
 * Answers questions about the program's windows and items over a local socket, one JSON line in
 * and one out. Once listening, each readable socket has its full lines parsed, dispatched on "op"
 * and answered before control returns to the event loop. An item request goes from a window name
 * to that window's root, down the path one name at a time, and ends in a rectangle, two flags and
 * the properties asked for. The free functions keep no state between requests, so every reply
 * reads the live objects afresh.
 */
#include "ScreenProbe.h"

#include <QApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickView>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char *kVariable = "SIGNER_SCREEN_PROBE";
constexpr qint64 kMaximumRequestBytes = 16 * 1024;

// The window must not be null: a widget with no native window yet has a null handle and would
// match.
QWidget *widgetOf(QWindow *window)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

QString nameOf(QWindow *window)
{
    if (auto *view = qobject_cast<QQuickView *>(window))
        return view->source().fileName();
    if (QWidget *widget = widgetOf(window))
        return QString::fromLatin1(widget->metaObject()->className());
    return window->objectName();
}

QJsonObject rectObject(const QRect &rect)
{
    return {{"x", rect.x()}, {"y", rect.y()}, {"w", rect.width()}, {"h", rect.height()}};
}

// Finds the object named "StackView" at any depth below root. A null root, no such object or an
// empty stack all give null.
QObject *currentPage(QObject *root)
{
    QObject *stack = root ? root->findChild<QObject *>(QStringLiteral("StackView")) : nullptr;
    return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
}

QWindow *mainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == QLatin1String("MainWindow"))
            return window;
    }
    return nullptr;
}

QJsonObject windowList()
{
    QJsonArray list;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        QJsonObject entry = rectObject(window->geometry());
        entry.insert("name", nameOf(window));
        entry.insert("title", window->title());
        // winId() would create the native window if there were none, so the id is read only once a
        // handle exists and is empty until then.
        entry.insert("id", window->handle() ? QString::number(window->winId()) : QString());
        entry.insert("visible", window->isVisible());
        entry.insert("active", window->isActive());
        entry.insert("focused", window == QGuiApplication::focusWindow());
        entry.insert("exposed", window->isExposed());
        list.append(entry);
    }
    QObject *page = currentPage(mainWindow());
    return {{"windows", list}, {"page", page ? page->objectName() : QString()}};
}

// The newest window of that name, a visible one first.
QWindow *windowNamed(const QString &name)
{
    QWindow *found = nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (nameOf(window) != name)
            continue;
        // A later window replaces the one held unless it is hidden and the held one is visible.
        // Hidden A, visible B, hidden C gives B; visible A, visible B also gives B.
        if (!found || window->isVisible() || !found->isVisible())
            found = window;
    }
    return found;
}

// A view whose scene has not loaded has a null root, which the item request reports as not found.
QObject *rootOf(QWindow *window)
{
    if (auto *view = qobject_cast<QQuickView *>(window))
        return view->rootObject();
    if (QWidget *widget = widgetOf(window))
        return widget;
    return window;
}

// Looks under an object's children and, for items, under their child items
// too: the rows a view makes have no object parent. The web engine's own
// items come from code built without type information, which the sanitizer's
// dynamic-type check cannot read, so that one check is off here.
__attribute__((no_sanitize("vptr"))) QObject *findNamed(QObject *root, const QString &name)
{
    // Taking from the front and appending at the back searches level by level, so the match
    // nearest the root wins.
    QList<QObject *> queue{root};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (object != root && object->objectName() == name)
            return object;
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            const QList<QQuickItem *> items = item->childItems();
            for (QQuickItem *child : items) {
                // Child items that are also object children were queued just above; only the
                // others are added here.
                if (child->parent() != object)
                    queue.append(child);
            }
        }
    }
    return nullptr;
}

// An empty path returns the starting object itself. With ["@page", "historyList"] the first step
// goes to the stack's current item and the second searches below that item only.
QObject *follow(QObject *object, const QJsonArray &path)
{
    for (const QJsonValue &step : path) {
        if (!object)
            return nullptr;
        const QString name = step.toString();
        object = name == QLatin1String("@page") ? currentPage(object) : findNamed(object, name);
    }
    return object;
}

// The name test matches parts of words, so "spinner" is hidden too because it contains "pin".
bool isSecretProperty(QObject *object, const QString &name)
{
    for (const char *word : {"password", "senha", "pin", "secret"}) {
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    // Echo mode 0 is normal, readable text. Any other mode hides every property of the object,
    // whatever its name.
    const QVariant echo = object->property("echoMode");
    return echo.isValid() && echo.toInt() != 0;
}

QJsonValue valueOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QRect:
        return rectObject(value.toRect());
    case QMetaType::QRectF:
        return rectObject(value.toRectF().toRect());
    case QMetaType::QUrl:
        return value.toUrl().toString();
    default:
        break;
    }
    // A null object pointer fails this test and falls through to the general conversion.
    if (auto *object = value.value<QObject *>())
        return object->objectName();
    // A script object such as a text's fontInfo, as its JSON form.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return QJsonValue::fromVariant(value.value<QJSValue>().toVariant());
    return QJsonValue::fromVariant(value);
}

QJsonObject properties(QObject *object, const QJsonArray &names)
{
    QJsonObject values;
    for (const QJsonValue &entry : names) {
        const QString name = entry.toString();
        // The check comes before the read, so a hidden property's value is never fetched.
        values.insert(name, isSecretProperty(object, name)
                                ? QJsonValue(QStringLiteral("(hidden)"))
                                : valueOf(object->property(name.toLatin1().constData())));
    }
    return values;
}

QJsonObject describe(QObject *object, QWindow *window)
{
    QJsonObject result{{"found", true}};
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        // Mapping the whole rectangle, not just its corner, takes in any scaling of the item or
        // its ancestors.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QQuickWindow *shown = item->window();
        const QPoint topLeft = shown ? shown->mapToGlobal(scene.topLeft().toPoint()) : QPoint();
        const QJsonObject rect = rectObject(QRect(topLeft, scene.size().toSize()));
        for (auto it = rect.begin(); it != rect.end(); ++it)
            result.insert(it.key(), it.value());
        // An item can be visible in a scene whose window is hidden, so both must hold. One
        // scrolled out of view still counts as visible.
        result.insert("visible", item->isVisible() && shown && shown->isVisible());
        result.insert("enabled", item->isEnabled());
    } else if (auto *widget = qobject_cast<QWidget *>(object)) {
        const QJsonObject rect = rectObject(QRect(widget->mapToGlobal(QPoint()), widget->size()));
        for (auto it = rect.begin(); it != rect.end(); ++it)
            result.insert(it.key(), it.value());
        result.insert("visible", widget->isVisible());
        result.insert("enabled", widget->isEnabled());
    } else {
        // Objects that are neither items nor widgets get no rectangle. Without a "visible"
        // property they count as hidden, without an "enabled" one as enabled.
        result.insert("visible", object->property("visible").toBool() && window->isVisible());
        result.insert("enabled", object->property("enabled").isValid()
                                     ? object->property("enabled").toBool()
                                     : true);
    }
    return result;
}

QJsonObject item(const QJsonObject &request)
{
    QWindow *window = windowNamed(request.value("window").toString());
    QObject *object = window ? follow(rootOf(window), request.value("path").toArray()) : nullptr;
    if (!object)
        return {{"found", false}};
    QJsonObject result = describe(object, window);
    result.insert("props", properties(object, request.value("props").toArray()));
    return result;
}

} // namespace

// Call it after the application object exists, since that object becomes the probe's parent and
// deletes it at exit.
void ScreenProbe::listenWhenAsked()
{
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty())
        return;
    auto *probe = new ScreenProbe(QCoreApplication::instance());
    if (!probe->listen(path)) {
        qWarning().noquote() << "Screen probe could not listen:" << probe->m_server->errorString();
        delete probe;
        return;
    }
    qInfo() << "Screen probe listening";
}

ScreenProbe::ScreenProbe(QObject *parent) : QObject(parent), m_server(new QLocalServer(this)) {}

bool ScreenProbe::listen(const QString &path)
{
    // On Unix a socket file left by a crashed run would make listen() fail, so it is removed
    // first.
    QLocalServer::removeServer(path);
    // Limits the socket to the user running the program; it takes effect only if set before
    // listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The server owns its sockets, so without this closed connections would pile up until
            // the server itself goes.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
    return true;
}

void ScreenProbe::serve(QLocalSocket *socket)
{
    // One read may bring several requests or part of one: full lines are answered in order, and a
    // partial line stays buffered until more arrives.
    while (socket->canReadLine()) {
        // A line that is not a JSON object becomes an empty request and gets the "unknown op"
        // error, so each line still has its reply.
        const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
        socket->write(QJsonDocument(answer(request)).toJson(QJsonDocument::Compact) + '\n');
    }
    // What is left here is an unfinished line: 16384 bytes may wait, 16385 end the connection. The
    // socket survives this call because its deletion is deferred.
    if (socket->bytesAvailable() > kMaximumRequestBytes)
        socket->abort();
}

QJsonObject ScreenProbe::answer(const QJsonObject &request)
{
    const QString op = request.value("op").toString();
    if (op == QLatin1String("windows"))
        return windowList();
    if (op == QLatin1String("item"))
        return item(request);
    return {{"error", QStringLiteral("unknown op")}};
}
