/*
 * Turns the argument list into flags and a link, and strips links down before they are logged.
 */
#include "StartupArguments.h"

#include <QUrl>

StartupArguments StartupArguments::parse(const QStringList &arguments)
{
    StartupArguments result;
    // Entry 0 is the program name, so "app -show x" gives show, link x and count 2.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        ++result.count;
        if (arguments.at(i) == QLatin1String("-show"))
            result.show = true;
        else
            result.link = arguments.at(i);
    }
    return result;
}

QString linkForLog(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(link not shown)");
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}
