#pragma once

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QQmlContext>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTest>

// Which members of the application's objects a program's screens call or
// assign, read from the QML files its main window can reach: a screen that
// calls a member its program lacks (a TypeError once clicked) shows up here
// before anyone clicks it. Reading a missing property only gives undefined.
namespace ScreenMembers {

inline QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The resource files a screen names: its types ("Foo {") found beside it, in
// its "dialogs" folder or one folder up, and the page files it loads by name.
inline QStringList referencedFiles(const QString &path, const QString &text)
{
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QString up = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    QStringList found;
    static const QRegularExpression type(QStringLiteral("\\b([A-Z]\\w*)\\s*\\{"));
    for (auto it = type.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1) + QStringLiteral(".qml");
        for (const QString &dir : {folder, folder + QStringLiteral("/dialogs"), up}) {
            if (QFile::exists(dir + QLatin1Char('/') + name))
                found << dir + QLatin1Char('/') + name;
        }
    }
    static const QRegularExpression page(QStringLiteral("\"(\\w+\\.qml)\""));
    for (auto it = page.globalMatch(text); it.hasNext();) {
        const QString name = folder + QLatin1Char('/') + it.next().captured(1);
        if (QFile::exists(name))
            found << name;
    }
    return found;
}

inline QStringList reachableScreens(const QString &mainFile = QStringLiteral(":/qml/main.qml"))
{
    QStringList order{mainFile};
    QSet<QString> seen{mainFile};
    for (int i = 0; i < order.size(); ++i) {
        for (const QString &next : referencedFiles(order.at(i), read(order.at(i)))) {
            if (!seen.contains(next)) {
                seen.insert(next);
                order << next;
            }
        }
    }
    return order;
}

inline bool hasMember(const QObject *object, const QString &name)
{
    const QMetaObject *meta = object->metaObject();
    if (meta->indexOfProperty(name.toUtf8().constData()) >= 0)
        return true;
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (QString::fromLatin1(meta->method(i).name()) == name)
            return true;
    }
    return false;
}

// "file: object.member" for every call or assignment of a context object's
// member that the object does not have, or of a context object the program
// never sets.
inline QStringList missingMembers(QQmlContext *context, const QStringList &screens)
{
    static const QRegularExpression use(QStringLiteral(
        "\\b(configModel|historicoModel|certificadoModel|certificadoFilteredModel|"
        "chooseCertToImportPopupModel|utils|conexaoModel|signatureController|importFlow|"
        "tokenManager|updater)\\.(\\w+)\\s*(\\(|=(?!=))"));
    QStringList missing;
    for (const QString &screen : screens) {
        for (auto it = use.globalMatch(read(screen)); it.hasNext();) {
            const auto match = it.next();
            const QObject *object = context->contextProperty(match.captured(1)).value<QObject *>();
            if (!object || !hasMember(object, match.captured(2)))
                missing << screen + QStringLiteral(": ") + match.captured(1) + QLatin1Char('.')
                               + match.captured(2);
        }
    }
    missing.removeDuplicates();
    return missing;
}

// One test row per screen the main window can reach.
inline void addScreenRows()
{
    QTest::addColumn<QString>("screen");
    const QStringList screens = reachableScreens();
    // The settings page is reached only through the menu's page names.
    QVERIFY(screens.contains(QStringLiteral(":/qml/Configuracoes.qml")));
    for (const QString &screen : screens)
        QTest::newRow(qPrintable(screen)) << screen;
}

} // namespace ScreenMembers
