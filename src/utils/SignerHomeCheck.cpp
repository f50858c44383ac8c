/*
 * Checks the signer home at start-up: inspect narrows folder permissions, then probes for writing,
 * and log reports the stored result.
 */
#include "utils/SignerHomeCheck.h"

#include <QDebug>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Private also covers a path that is missing or not a folder, as there is nothing to narrow.
enum class Access { Private, Tightened, StillOpen };

// Only a folder this user owns is changed; a missing one is left alone.
Access makePrivate(const QString &path)
{
    struct stat st
    {};
    // The mask 077 keeps the group and other bits: 0750 leaves 050 and goes on, 0700 leaves 0 and
    // is done.
    if (stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || (st.st_mode & 077) == 0)
        return Access::Private;
    if (st.st_uid == getuid() && chmod(QFile::encodeName(path).constData(), 0700) == 0)
        return Access::Tightened;
    return Access::StillOpen;
}

// Creates a real file, since permission bits alone don't show a read-only file system. The probe
// is removed when it goes out of scope.
bool canWrite(const QString &home)
{
    QTemporaryFile probe(home + QStringLiteral("/.write-check.XXXXXX"));
    return probe.open();
}

} // namespace

SignerHomeCheck SignerHomeCheck::inspect(const QString &home, const QString &logs)
{
    SignerHomeCheck check;
    check.m_home = home;
    for (const QString &folder : {home, logs}) {
        const Access access = makePrivate(folder);
        if (access == Access::Tightened)
            check.m_tightened << folder;
        else if (access == Access::StillOpen)
            check.m_stillOpen << folder;
    }
    // Runs after the folders were narrowed, as mode 0700 can also give the owner a missing write
    // permission.
    check.m_writable = canWrite(home);
    return check;
}

void SignerHomeCheck::log() const
{
    for (const QString &folder : m_tightened)
        qInfo().noquote() << QStringLiteral("Pasta %1 restrita ao usuário (0700)").arg(folder);
    for (const QString &folder : m_stillOpen)
        qCritical().noquote() << QStringLiteral(
                                     "Pasta %1 acessível a outros usuários e não pôde ser restrita")
                                     .arg(folder);
    if (!m_writable)
        qCritical().noquote()
            << QStringLiteral("Pasta %1 não permite gravação: nada será salvo").arg(m_home);
}

QString SignerHomeCheck::readOnlyMessage(const QString &home)
{
    return QStringLiteral(
               "Não é possível gravar na pasta %1. Configurações, certificados, histórico "
               "de assinaturas e registros não serão salvos até que a pasta permita "
               "gravação.")
        .arg(home);
}
