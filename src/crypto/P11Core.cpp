/*
 * Picks a PKCS#11 driver file, holds one reference to its module and turns the slots with a token
 * into reader objects. Both init methods go through loadLocated, which drops the current module
 * before it acquires the next. Readers are built against m_module, so unload also forgets the
 * slot-to-reader map. m_readers is the latest listing, while m_readerBySlot also remembers readers
 * whose token has gone.
 */
#include "crypto/P11Core.h"

#include "crypto/P11Error.h"
#include "crypto/P11Module.h"
#include "crypto/SmartCard.h"
#include "crypto/SmartCardReader.h"
#include "platform/ModuleLocator.h"

#include <QDebug>

#include <openssl/crypto.h>

namespace {

void initCrypto()
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

} // namespace

P11Core::P11Core(QObject *parent) : P11Core(&ModuleLocator::system(), parent) {}

P11Core::P11Core(ModuleLocator *locator, QObject *parent) : QObject(parent), m_locator(locator) {}

P11Core::~P11Core()
{
    qDeleteAll(m_readers);
    m_readers.clear();
    // Readers whose slot has lost its token are missing from m_readers but are still children.
    // They are deleted here, before unload gives up the module they were built with.
    const QList<SmartCardReader *> others = findChildren<SmartCardReader *>();
    qDeleteAll(others);
    unload();
    qDebug() << "SmartCardReader destroyed";
}

QString P11Core::modulePath() const
{
    return m_module ? m_module->path() : QString();
}

QString P11Core::opensslErrorText()
{
    return P11Error::getOpensslLastError().getErrorMessage();
}

void P11Core::unload()
{
    // Slot ids mean something only within one module. A kept entry would hand out a reader of the
    // old module for the same id in the next one.
    m_readerBySlot.clear();
    if (!m_module)
        return;
    P11Module *module = m_module;
    m_module = nullptr;
    module->release();
}

int P11Core::tryLoad(const QString &fileName)
{
    const QStringList files = m_locator->locate(fileName);
    if (!files.isEmpty())
        return loadLocated(files.first());
    unload();
    qWarning().noquote() << "Driver library refused: not a file of the system's module folders: "
                                + fileName;
    return -1;
}

int P11Core::loadLocated(const QString &path)
{
    qDebug().noquote() << "Initialization with lib: " + path;
    unload();
    int rc = -1;
    m_module = P11Module::acquire(path, &rc);
    qDebug().noquote() << "Initialization context rc: " + QString::number(rc);
    return rc;
}

bool P11Core::verifyLoad(int result)
{
    // The order matters: loadSmartCardReaders throws without a module, so a failed load must stop
    // at the first tests for init to go on to the next file.
    return result == 0 && m_module && !loadSmartCardReaders().isEmpty();
}

QString P11Core::init(const QStringList &moduleNames)
{
    initCrypto();
    for (const QString &name : moduleNames) {
        for (const QString &file : m_locator->locate(name)) {
            if (verifyLoad(loadLocated(file)))
                return file;
            qDeleteAll(m_readers);
            m_readers.clear();
            unload();
        }
    }
    return QString();
}

bool P11Core::init(const QString &moduleName)
{
    initCrypto();
    if (tryLoad(moduleName) != 0) {
        unload();
        throw P11Error(0, tr("Error initializing pkcs11 module:%1").arg(opensslErrorText()));
    }
    return true;
}

QList<SmartCardReader *> P11Core::loadSmartCardReaders()
{
    if (!m_module || !m_module->refreshSlots())
        throw P11Error(0, tr("Error loading slots:%1").arg(opensslErrorText()));
    QList<SmartCardReader *> readers;
    // With tokens in slots 0 and 2 of three, the list gets two readers. m_readers is replaced only
    // after the loop, so a failed refresh leaves the previous list.
    for (unsigned int i = 0; i < m_module->slotCount(); ++i) {
        PKCS11_SLOT *slot = m_module->slotAt(i);
        if (slot->token)
            readers << readerFor(PKCS11_get_slotid_from_slot(slot));
    }
    m_readers = readers;
    return m_readers;
}

SmartCardReader *P11Core::readerFor(unsigned long slotId)
{
    // One reader per slot for this object's life: callers keep the pointers
    // they were given, and a reader looks its slot up anew on every use.
    SmartCardReader *&reader = m_readerBySlot[slotId];
    // The reference points into the hash, where a new id starts as null, so the assignment below
    // also stores the reader.
    if (!reader)
        reader = new SmartCardReader(m_module, slotId, this);
    return reader;
}

SmartCardReader *P11Core::readerWithSerial(const QString &tokenSerial) const
{
    for (SmartCardReader *reader : m_readers) {
        SmartCard *card = reader->getSmartCard();
        if (card && card->getSerial() == tokenSerial)
            return reader;
    }
    return nullptr;
}

SmartCardReader *P11Core::findSmartCardReader(const QString &tokenSerial)
{
    // The known list is searched first; a refresh happens only on a miss, and it can throw.
    if (SmartCardReader *reader = readerWithSerial(tokenSerial))
        return reader;
    loadSmartCardReaders();
    return readerWithSerial(tokenSerial);
}
