/*
 * Joins a fixed folder name to the user's home path; nothing is created on disk.
 */
#include "platform/SignerHome.h"

#include <QDir>

QString SignerHome::path()
{
    return QDir::homePath() + QStringLiteral("/.signer-ozm");
}
