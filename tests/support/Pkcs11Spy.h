#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <utility>

// opensc's pkcs11-spy placed between libp11 and a module: while this object
// lives, the spy module forwards to that module and records every call, and
// calls() counts the recorded calls of one function (-1 while nothing was
// recorded at all).
// The spy never frees the function tables it allocates when loaded; unloaded,
// they would show as leaks that no suppression can name. So the spy stays
// mapped to the end of the process, and with it the settings it read first:
// one Pkcs11Spy per process.
class Pkcs11Spy
{
public:
    Pkcs11Spy(const QString &spyModule, const QString &module)
        : m_output(m_dir.filePath(QStringLiteral("calls.log")))
    {
        static bool made = false;
        if (std::exchange(made, true))
            qFatal("Pkcs11Spy: one per process, the spy keeps its first settings");
        qputenv("PKCS11SPY", QFile::encodeName(module));
        qputenv("PKCS11SPY_OUTPUT", QFile::encodeName(m_output));
        dlopen(QFile::encodeName(spyModule).constData(), RTLD_NOW | RTLD_NODELETE);
    }
    ~Pkcs11Spy()
    {
        qunsetenv("PKCS11SPY");
        qunsetenv("PKCS11SPY_OUTPUT");
    }
    Pkcs11Spy(const Pkcs11Spy &) = delete;
    Pkcs11Spy &operator=(const Pkcs11Spy &) = delete;

    int calls(const QString &function) const
    {
        QFile file(m_output);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpression call(QStringLiteral("^\\d+: ") + function
                                          + QStringLiteral("\\s*$"),
                                      QRegularExpression::MultilineOption);
        int times = 0;
        for (auto it = call.globalMatch(QString::fromLatin1(file.readAll())); it.hasNext();
             it.next())
            ++times;
        return times;
    }

private:
    QTemporaryDir m_dir;
    QString m_output;
};
