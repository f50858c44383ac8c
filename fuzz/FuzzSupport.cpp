#include "FuzzSupport.h"

#include "Config.h"
#include "base/UserWarning.h"

#include <QList>
#include <QtGlobal>

// The settings table and the dialog layer are not part of a fuzz build: the
// code under test reads the configured server and may warn the user.
QVariant Config::getConfigValue(const QString &key)
{
    if (key == Config::HOST)
        return FuzzSupport::configuredServer;
    return QVariant();
}

namespace UserWarning {
void show(const QString &, const QString &, bool) {}
} // namespace UserWarning

namespace FuzzSupport {

// Kept apart from the code under test on purpose: the property, not a copy
// of its implementation.
bool breaksLogLine(const QString &text)
{
    static const QList<QChar::Category> breaking{QChar::Other_Control, QChar::Other_Format,
                                                 QChar::Other_Surrogate, QChar::Separator_Line,
                                                 QChar::Separator_Paragraph};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (breaking.contains(c.category()))
            return true;
    }
    return false;
}

} // namespace FuzzSupport

// Log lines of the code under test would drown libFuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}
