/*
 * Takes over the certificate and title by move, for the derived managers to use.
 */
#include "signer_flows/valmorinde/CertificateManager.h"

CertificateManager::CertificateManager(CertificateDAO certificate, QString title, QObject *parent)
    : QObject(parent), m_certificate(std::move(certificate)), m_title(std::move(title))
{
}

CertificateManager::~CertificateManager() = default;
