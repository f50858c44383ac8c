/*
 * Gives the dialog text and log line for a failed signing request. isKnown decides which codes
 * this build names, while knownText holds the words for the codes of both builds. message
 * therefore asks isKnown first and takes the unknown-error text for the rest.
 */
#include "SigningErrorText.h"

#include "webclient/LogRedaction.h"

namespace {

QString knownText(const Status &status)
{
    switch (status.code) {
    case 220:
        return QStringLiteral("Pedido de assinatura já tratado anteriomente, ou não registrado");
    case 600:
        return QStringLiteral("Certificado inválido");
    case 700:
        return QStringLiteral("Credenciais inválidas! Tente novamente");
    case 711:
        return QStringLiteral("Documento para ser assinado não encontrado");
    // The server's own detail is the whole message here.
    case 999:
        return status.detail;
    case 1001:
        return QStringLiteral("Autorização negada pelo PSC");
    case -1:
        return QStringLiteral("Não foi possível comunicar com o servidor\n");
    default:
        return QString();
    }
}

} // namespace

// A code added here needs its words in knownText too, or the dialog shows the prefix alone.
bool SigningErrorText::isKnown(int code)
{
    switch (code) {
    case 220:
    case 600:
    case 711:
    case -1:
        return true;
#if !defined(SIGNER_EARLIER_BUILD)
    case 700:
    case 999:
    case 1001:
        return true;
#endif
    default:
        return false;
    }
}

QString SigningErrorText::unknownText(int code)
{
    return QStringLiteral("Erro desconhecido, entre em contato com suporte informando: \n {code: ")
           + QString::number(code) + QStringLiteral("}");
}

QString SigningErrorText::message(const Status &status)
{
    // Where the build does not name 1001, the first test holds but the second fails, so it gets
    // the signing prefix and the unknown-error text like other unnamed codes.
    const QString prefix
        = status.code == 1001 && isKnown(1001) ? authorizationPrefix : signingPrefix;
    return prefix + (isKnown(status.code) ? knownText(status) : unknownText(status.code));
}

QString SigningErrorText::unknownErrorLine(const QString &code, const QString &company,
                                           const Status &status)
{
    return QStringLiteral("[SIGNER ERROR] ") + LogRedaction::codeDigest(code) + QStringLiteral(" - ")
           + LogRedaction::remote(company) + QString::number(status.code) + QStringLiteral(" - ")
           + LogRedaction::remote(status.name) + QStringLiteral(" - ")
           + LogRedaction::remote(status.detail);
}
