#pragma once

#include <QList>
#include <QString>

#include "utils/Utils.h"
#include "utils/UtilsFactory.h"

// Stands in for the dialog layer while alive and records every warning.
class WarningRecorder : public Utils
{
public:
    struct Warning
    {
        QString message;
        bool error;
        QString title;
    };

    WarningRecorder() { UtilsFactory::setUtilsForTesting(this); }
    ~WarningRecorder() override { UtilsFactory::setUtilsForTesting(nullptr); }

    void showWarningDialog(QString message, bool error, QString title, QObject *, const char *,
                           const char *, bool, QString, QString) override
    {
        warnings.append({message, error, title});
    }

    QList<Warning> warnings;
};
