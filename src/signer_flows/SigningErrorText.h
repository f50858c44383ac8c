#pragma once

#include "webclient/OzmRecords.h"

#include <QString>

// The words a device signer flow shows for a failed server exchange.
// signer-ozm's table names only -1, 220, 600 and 711.
class SigningErrorText
{
public:
    static inline const QString signingPrefix
        = QStringLiteral("Erro durante o processo de assinatura:\n\n");
    static inline const QString authorizationPrefix
        = QStringLiteral("Erro durante o processo de Autorização: \n\n");

    // Whether the table names the code; other codes get the unknown-error text.
    static bool isKnown(int code);
    // Prefix and text of the dialog for the status.
    static QString message(const Status &status);
    static QString unknownText(int code);
    // The log line of a status the table does not name; the company and the
    // server's texts come escaped and cut, the code as a digest.
    static QString unknownErrorLine(const QString &code, const QString &company,
                                    const Status &status);
};
