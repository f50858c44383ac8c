#pragma once

#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "dao/valmorinde/SmartCardDiscoveryWarnings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class P11Core;
class P11Error;
class SCBinder;

// The certificates of the smart cards and USB tokens inserted now: reads every
// card's ATR over PC/SC, takes the driver names the ATR table gives for it,
// loads the first driver that shows a token and turns each certificate that
// carries a CPF or CNPJ into an A3 record with the token's serial and driver.
// A scan that read every card is kept while PC/SC shows the same cards in the
// same readers with no card event since, so a repeated scan loads no driver;
// the drivers a scan loads are released when it ends (a module another part
// still uses stays loaded). A card that cannot be read never keeps the other
// cards out of the list, and such a scan is never kept. GUI thread only.
class SmartCardDiscovery : public SmartCardCertificateSource
{
public:
    QList<CertificateDAO> getCertListSC() override;

private:
    struct Scan
    {
        QSet<QString> tokenSerials;
        std::vector<std::unique_ptr<P11Core>> drivers;
        QList<CertificateDAO> result;
        bool complete = true; // every card was read
    };

    QList<CertificateDAO> scanCards();
    void scanAtr(const QString &atr, const SCBinder &binder, Scan &scan);
    void readAtr(const QString &atr, const SCBinder &binder, Scan &scan);
    void reportUnlisted(const QString &atr);
    void reportMissingDriver(const QString &atr);
    void reportCommunication(const P11Error &error);
    static void readCards(P11Core &core, Scan &scan);

    SmartCardDiscoveryWarnings m_warnings;
    QStringList m_keptStates; // PC/SC card states of the kept scan; empty: none kept
    QList<CertificateDAO> m_keptResult;
};
