/*
 * Passes the file name straight to PendingFileName, keeping no copy in Config.
 */
#include "Config.h"
#include "webclient/PendingFileName.h"

void Config::setFileName(const QString &name)
{
    PendingFileName::set(name);
}

QString Config::popFileName()
{
    return PendingFileName::pop();
}
