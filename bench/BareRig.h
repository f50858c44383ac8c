#pragma once

#include "BarePkcs11.h"
#include "BenchSupport.h"
#include "KeychainFill.h"

#include "CertFactory.h"
#include "FreshDatabase.h"
#include "PcscWait.h"
#include "SoftHsmToken.h"
#include "VirtualCard.h"
#include "crypto/OpenSslProviders.h"
#include "crypto/SCBinder.h"
#include "dao/valmorinde/SOCertificateDao.h"
#include "dao/valmorinde/SmartCardDiscovery.h"
#include "platform/NssIdentityStore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <PCSC/winscard.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace Bench {

// What the list benchmarks list: a fresh HOME and database, a SoftHSM2 token
// behind a virtual card in the PC/SC rig's reader, the ATR table mapping that
// card to SoftHSM2, and the keychain filled with ICP-Brasil identities, all
// installed as the certificate lists' sources as start-up installs them. Also
// the bare ways of reading the readers and the token.
class BareRig
{
public:
    ~BareRig()
    {
        SmartCardCertificateSource::install(nullptr);
        KeychainCertificateSource::install(nullptr);
    }

    static inline const QByteArray atr =
        QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

    static bool insideRig() { return VirtualCard::rigPort() != 0; }

    // Runs this program again, with the same arguments, inside the pcsc rig.
    static int runUnderRig(char **argv) { return Bench::runUnderRig(argv, "pcsc"); }

    // Empty on success, else what failed.
    QString start(int identities)
    {
        OpenSslProviders::load();
        m_database = std::make_unique<FreshDatabase>();
        m_module = QFileInfo(QStringLiteral(SIGNER_SOFTHSM2_MODULE)).canonicalFilePath();
        m_token = std::make_unique<SoftHsmToken>(m_module);
        const QString made =
            m_token->create(m_identity, QStringLiteral("A3TEST"), QStringLiteral("582046"));
        if (!made.isEmpty())
            return QStringLiteral("token: ") + made;
        const QString text = QString::fromLatin1(atr.toHex(' ').toUpper());
        CertFactory::writeFile(m_installation.path(), QStringLiteral("knowns_atr"),
                               text.toLatin1() + ":softhsm2:LINUX_OS\n");
        SCBinder::setInstallationFolderForTests(m_installation.path());
        if (!m_card.insert() || waitForAtrs({text}) != QStringList{text})
            return QStringLiteral("the virtual card did not show up in the reader");
        if (fillKeychain(identities) != identities)
            return QStringLiteral("the keychain took fewer identities than asked");
        freshSources();
        return m_bare.load(m_module) ? QString() : QStringLiteral("bare PKCS#11 load");
    }

    // New keychain store and card scanner, nothing listed yet, installed as the
    // lists' sources.
    void freshSources()
    {
        m_keychain.reset();
        m_store = std::make_unique<NssIdentityStore>();
        m_keychain = std::make_unique<SOCertificateDao>(m_store.get());
        m_discovery = std::make_unique<SmartCardDiscovery>();
        KeychainCertificateSource::install(m_keychain.get());
        SmartCardCertificateSource::install(m_discovery.get());
    }

    // Readers holding a card, from one bare PC/SC context.
    static int bareReaderLook()
    {
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context)
            != SCARD_S_SUCCESS)
            return -1;
        char names[4096];
        DWORD size = sizeof names;
        int cards = 0;
        if (SCardListReaders(context, nullptr, names, &size) == SCARD_S_SUCCESS) {
            std::vector<SCARD_READERSTATE> states;
            for (const char *name = names; *name; name += qstrlen(name) + 1)
                states.push_back(SCARD_READERSTATE{name, nullptr, SCARD_STATE_UNAWARE, 0, 0, {}});
            if (SCardGetStatusChange(context, 0, states.data(), DWORD(states.size()))
                == SCARD_S_SUCCESS) {
                for (const SCARD_READERSTATE &state : states)
                    cards += (state.dwEventState & SCARD_STATE_PRESENT) ? 1 : 0;
            }
        }
        SCardReleaseContext(context);
        return cards;
    }

    // Certificates on the token, through the bare module.
    int bareTokenListing() { return int(m_bare.certificates().size()); }

    FreshDatabase &database() { return *m_database; }

private:
    std::unique_ptr<FreshDatabase> m_database;
    QString m_module;
    TestIdentity m_identity;
    std::unique_ptr<SoftHsmToken> m_token;
    QTemporaryDir m_installation;
    VirtualCard m_card{atr};
    BarePkcs11 m_bare;
    std::unique_ptr<NssIdentityStore> m_store;
    std::unique_ptr<SOCertificateDao> m_keychain;
    std::unique_ptr<SmartCardDiscovery> m_discovery;
};

// The start the benchmarks over the rig share. Arguments: [count]
// [keychain identities, default 200]. Started outside the pcsc rig, the
// program runs itself again under it; inside, it makes the application and
// starts the rig. started() is false when main is to return exitCode().
template <typename Application>
class RigMain
{
public:
    RigMain(int &argc, char **argv, const char *name, int defaultCount, int minimumCount = 1)
        : m_count(argc > 1 ? qMax(minimumCount, atoi(argv[1])) : defaultCount),
          m_identities(argc > 2 ? qMax(0, atoi(argv[2])) : 200)
    {
        if (!BareRig::insideRig()) {
            m_exitCode = BareRig::runUnderRig(argv);
            return;
        }
        prepareQuietStart();
        m_application.emplace(argc, argv);
        m_rig.emplace();
        const QString problem = m_rig->start(m_identities);
        if (!problem.isEmpty())
            m_exitCode = failed(name, problem);
    }

    bool started() const { return !m_exitCode; }
    int exitCode() const { return *m_exitCode; }
    int count() const { return m_count; }
    int identities() const { return m_identities; }
    BareRig &rig() { return *m_rig; }

private:
    int m_count;
    int m_identities;
    std::optional<int> m_exitCode;
    std::optional<Application> m_application;
    std::optional<BareRig> m_rig;
};

} // namespace Bench
