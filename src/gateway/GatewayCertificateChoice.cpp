/*
 * Supplies defaults for a choice with no key to release and no system keychain, where signing
 * yields the empty failure result.
 */
#include "gateway/GatewayCertificateChoice.h"

GatewayCertificateChoice::GatewayCertificateChoice(QObject *parent) : QObject(parent) {}

GatewayCertificateChoice::~GatewayCertificateChoice() = default;

void GatewayCertificateChoice::releaseKey() {}

QString GatewayCertificateChoice::keychainSign(const QString &, const CertificateDAO &)
{
    return {};
}
