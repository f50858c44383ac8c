/*
 * Passes a warning to the dialog layer, or drops it when there is none.
 */
#include "utils/UserWarning.h"

#include "utils/UtilsFactory.h"

void UserWarning::show(const QString &message, const QString &title, bool error)
{
    if (Utils *utils = UtilsFactory::getUtils())
        utils->showWarningDialog(message, error, title);
}
