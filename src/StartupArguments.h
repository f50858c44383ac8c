#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of start-up: "-show" makes the window visible and
// any other argument is a link, the last one winning.
struct StartupArguments
{
    bool show = false;
    QString link;
    int count = 0; // arguments after the program name

    static StartupArguments parse(const QStringList &arguments);
};

// A link as it may appear in the log: scheme, host and path, never the query
// or fragment, which carry codes and tokens.
QString linkForLog(const QString &link);
