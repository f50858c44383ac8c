/*
 * Reads enumerator names from Qt's meta-object data, e.g. 426 gives UPGRADE_REQUIRED.
 */
#include "gateway/GatewayStatus.h"

#include <QMetaEnum>

QString GatewayStatus::statusName(StatusEnum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<StatusEnum>().valueToKey(value));
}
