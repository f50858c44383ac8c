#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ModuleLocator;
class P11Module;
class SmartCardReader;

// Loads one PKCS#11 driver module and lists the readers whose slot holds a
// token. Driver names are resolved to files of the system's module folders
// only (ModuleLocator). The module is shared per file with every other
// P11Core of the process and stays loaded, with the keys taken from it, as
// long as this object lives. GUI thread only; readers and cards are its children.
class P11Core : public QObject
{
    Q_OBJECT

public:
    explicit P11Core(QObject *parent = nullptr);
    // For tests: resolve driver names with another locator (not owned).
    P11Core(ModuleLocator *locator, QObject *parent);
    ~P11Core() override;

    // Tries each driver name's files in order; returns the path of the first
    // that loads and shows a reader with a token, or a null string. A module
    // that loads but whose slot listing fails ends the search with P11Error.
    QString init(const QStringList &moduleNames);
    // Loads a known module (a driver name or a path inside a module folder).
    // Throws P11Error when it does not load.
    bool init(const QString &moduleName);

    // Loads a driver name or a path inside a module folder; anything else is
    // refused without loading (result -1).
    int tryLoad(const QString &fileName);
    bool verifyLoad(int result);

    // Throws P11Error.
    QList<SmartCardReader *> loadSmartCardReaders();
    QList<SmartCardReader *> getSmartCardReaders() const { return m_readers; }
    SmartCardReader *findSmartCardReader(const QString &tokenSerial);

    // The module file in use, empty before a successful load.
    QString modulePath() const;

private:
    // Loads a file the locator returned.
    int loadLocated(const QString &path);
    void unload();
    SmartCardReader *readerWithSerial(const QString &tokenSerial) const;
    SmartCardReader *readerFor(unsigned long slotId);
    static QString opensslErrorText();

    ModuleLocator *m_locator;
    P11Module *m_module = nullptr;
    QList<SmartCardReader *> m_readers;
    QHash<unsigned long, SmartCardReader *> m_readerBySlot;
};
