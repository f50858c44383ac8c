#include "crypto/CryptoWarning.h"

#include "utils/UtilsFactory.h"

namespace CryptoWarning {

void show(const QString &message, const QString &title)
{
    if (Utils *utils = UtilsFactory::getUtils())
        utils->showWarningDialog(message, true, title);
}

} // namespace CryptoWarning
