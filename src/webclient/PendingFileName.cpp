/*
 * Holds one name in a static slot: a second non-empty set before pop replaces the first.
 */
#include "webclient/PendingFileName.h"

void PendingFileName::set(const QString &name)
{
    if (!name.isEmpty())
        s_name = name;
}

QString PendingFileName::pop()
{
    QString name = s_name;
    s_name.clear();
    return name;
}
