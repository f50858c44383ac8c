/*
 * Passes a table's warning to Utils, and drops it when getUtils() returns null.
 */
#include "DaoWarning.h"

#include "utils/UtilsFactory.h"

void DaoWarning::show(const QString &message, const QString &title)
{
    if (Utils *utils = UtilsFactory::getUtils())
        utils->showWarningDialog(message, true, title);
}
