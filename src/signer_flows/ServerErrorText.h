#pragma once

#include "webclient/OzmRecords.h"

#include <QString>

// The user's words for a failed server exchange: one table of status codes
// for every flow that shows them. A flow names its context; a code its
// context does not name gets the unknown-error text.
class ServerErrorText
{
public:
    enum class Context {
        DeviceSigning,          // A1 and A3 flows of Valmorinde
        SignerOzmDeviceSigning, // A1, A3 and cloud flows of signer-ozm
        CloudSigning,           // Valmorinde's cloud flow
        Import,                 // Valmorinde's cloud import
    };

    static inline const QString signingPrefix =
        QStringLiteral("Erro durante o processo de assinatura:\n\n");
    static inline const QString authorizationPrefix =
        QStringLiteral("Erro durante o processo de Autorização: \n\n");
    static inline const QString importPrefix = QStringLiteral("Erro durante a importação:\n\n");

    static bool isKnown(Context context, int code);
    // Prefix and text of the dialog for the status.
    static QString message(Context context, const Status &status);
    static QString unknownText(int code);
    // The log lines of a status the table does not name; the server's texts
    // come escaped and cut. A signing request's code is logged as a digest.
    static QString unknownErrorLine(const QString &code, const QString &company,
                                    const Status &status);
    static QString unknownImportLine(int httpCode, const QString &title, const Status &status);
};
