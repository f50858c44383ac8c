// Telling the user about a signer home that cannot be written, apart from the
// check itself: only the program, not its start-up shell, has the dialogs.
#include "utils/SignerHomeCheck.h"

#include "dialogs/Utils.h"

#include <atomic>

namespace {

std::atomic<bool> g_userWarned{false};

} // namespace

bool SignerHomeCheck::warnUser(Utils *utils) const
{
    if (m_writable || !utils || g_userWarned.exchange(true))
        return false;
    utils->showWarningDialog(readOnlyMessage(m_home), true,
                             QStringLiteral("Pasta sem permissão de gravação"));
    return true;
}

void SignerHomeCheck::warnAboutStorage(Utils *utils, const QString &databaseError) const
{
    if (!m_writable)
        warnUser(utils);
    else if (!databaseError.isEmpty() && utils)
        utils->showWarningDialog(databaseError, true, QStringLiteral("Valmorinde"));
}
