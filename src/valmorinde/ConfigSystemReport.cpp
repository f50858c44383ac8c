/*
 * Collects version, operating system and smart-card details as strings and writes them to the log
 * as one block. The platform getters read QSysInfo, while the two card getters query the readers
 * each time they are called and turn an exception into an empty string. A card failure therefore
 * leaves one empty value in the report instead of ending it. Nothing is cached between calls.
 */
#include "Config.h"

#include "base/Clock.h"
#include "crypto/PCSCScan.h"
#include "dao/valmorinde/SmartCardCertificateSource.h"
#include "signer_build_settings.h"

#include <QDateTime>
#include <QDebug>
#include <QSysInfo>

#include <memory>

QString Config::getValmorindeVersion() const
{
    return QStringLiteral("Valmorinde ") + QStringLiteral(SIGNER_VERSION);
}

QString Config::getPkcsVersion() const
{
    return {};
}

QString Config::getCspVersion() const
{
    return {};
}

QString Config::getSystemEdition() const
{
    return QSysInfo::prettyProductName();
}

QString Config::getCpuArchitecture() const
{
    return QSysInfo::currentCpuArchitecture();
}

QString Config::getKernelVersion() const
{
    return QSysInfo::kernelVersion();
}

// Drivers of the valid certificates on the inserted cards.
QString Config::getCardDriver() const
{
    qInfo().noquote() << "Iniciando descoberta de certificados A3";
    try {
        QStringList drivers;
        // Taken once before the loop, so that all certificates are judged against the same
        // instant; a validity equal to it counts as expired. Drivers are not made unique: two
        // valid certificates using driver x give "x, x".
        const QDateTime now = Clock::currentDateTimeUtc();
        for (const CertificateDAO &cert : SmartCardCertificateSource::certificates()) {
            if (now < cert.validity)
                drivers.append(cert.token_driver);
        }
        return drivers.join(QStringLiteral(", "));
    } catch (...) {
        qCritical().noquote() << "Erro getCardDriver";
        return {};
    }
}

QString Config::getTokenCardATR() const
{
    qInfo().noquote() << "Iniciando descoberta de ATRs";
    try {
        // init() comes before the ATRs are asked for. If either call throws, the unique_ptr still
        // destroys the scan on the way to the catch.
        auto scan = std::make_unique<PCSCScan>();
        scan->init();
        return scan->getATRs().join(QStringLiteral(", "));
    } catch (...) {
        qCritical().noquote() << "erro getTokenCardATR";
        return {};
    }
}

void Config::printAdvancedSettings() const
{
    qInfo().noquote() << "--------- Informações do sistema ---------";
    qInfo().noquote() << "Valmorinde Version: " + getValmorindeVersion();
    qInfo().noquote() << "PKCS Version: " + getPkcsVersion();
    qInfo().noquote() << "CSP Version: " + getCspVersion();
    qInfo().noquote() << "System Edition: " + getSystemEdition();
    qInfo().noquote() << "Kernel Version: " + getKernelVersion();
    qInfo().noquote() << "CPU Architecture: " + getCpuArchitecture();
    qInfo().noquote() << "Product Version: " + QSysInfo::productVersion();
    // Fetched before the result line is begun, so the lines logged during discovery come out ahead
    // of it.
    const QString drivers = getCardDriver();
    qInfo().noquote() << "Card Drivers: " + drivers;
    const QString atrs = getTokenCardATR();
    qInfo().noquote() << "Token Card ATRs: " + atrs;
    qInfo().noquote() << QString(41, QLatin1Char('-'));
}
