#pragma once

#include "utils/Utils.h"

// The dialog layer that getUtils() returns on the desktop. Each dialog will
// open as a window of its own; until then the in-window operations apply.
class DesktopUtils : public Utils
{
    Q_OBJECT

public:
    explicit DesktopUtils(QObject *parent = nullptr);

#if !defined(SIGNER_EARLIER_BUILD)
signals:
    void signatureToSaveNew(QString company, QString signer);
#endif
};
