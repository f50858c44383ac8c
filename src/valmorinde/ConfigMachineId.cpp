/*
 * Returns the machine id already held, or builds one from the system id and a random UUID and
 * stores it for later calls.
 */
#include "Config.h"

#include "dialogs/Utils.h"

#include <QUuid>

QString Config::getMachineId()
{
    if (!m_machineId.isEmpty())
        return m_machineId;
    setMachineId(Utils::machineID() + QLatin1Char(':')
                 + QUuid::createUuid().toString(QUuid::WithoutBraces));
    return m_machineId;
}
