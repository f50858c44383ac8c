#pragma once

#include "dao/CertificateDAO.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CertificadoModel;
class P11Core;
class SmartCardReader;

// Imports certificates into the certificate table: the smart-card road reads
// the card's ATR, loads the driver the ATR table names, logs in with the PIN
// and stores the chosen certificate with the card's serial and the driver.
// GUI thread only.
class ImportFlow : public QObject
{
    Q_OBJECT

public:
    static inline const QString vendorModule = QStringLiteral("libeTPkcs11.dylib");

    ImportFlow(CertificadoModel *chooseCertToImportPopupModel, CertificadoModel *certificadoModel,
               QObject *parent = nullptr);
    ~ImportFlow() override;

    Q_INVOKABLE void importA3Certificate();
    QList<CertificateDAO> candidates() const { return certificates; }

public slots:
    void importA3CertificateStep2(QString password);
    void importA3CertificateStep3(int index, QString serial);
    void removeInvalidCerts();

private:
    void startA3Import();
    void readCard(const QString &password);
    void newP11Core();

    CertificadoModel *chooseCertToImportPopupModel = nullptr;
    CertificadoModel *certificadoModel = nullptr;
    QList<CertificateDAO> certificates;
    QString moduleName;
    QPointer<SmartCardReader> reader;
    P11Core *p11Core = nullptr;
};
