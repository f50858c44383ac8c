/*
 * Hands the parent to Utils and adds no set-up.
 */
#include "utils/DesktopUtils.h"

DesktopUtils::DesktopUtils(QObject *parent)
    : Utils(parent)
{
}
