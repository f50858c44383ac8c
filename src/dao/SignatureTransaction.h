/*
 * Declares the static operations on the signing history, which share no state besides the
 * database.
 */
#pragma once

#include "dao/SignatureDAO.h"

#include <QList>
#include <QString>

// The signing history, trimmed to MAX_STORAGE_SIZE entries.
class SignatureTransaction
{
public:
    static inline const QString ID = QStringLiteral("id");
    static inline const QString FILE_TYPE = QStringLiteral("file_type");
    static inline const QString COMPANY = QStringLiteral("company");
    static inline const QString DETAILS = QStringLiteral("details");
    static inline const QString SIGN_DATE = QStringLiteral("sign_date");
    // The SQL sort key cuts the stored text at fixed positions, so changing this layout breaks the
    // order and the reading of existing rows.
    static inline const QString DATE_STRING_FORMAT = QStringLiteral("dd/MM/yyyy hh:mm:ss");
    static constexpr int MAX_STORAGE_SIZE = 50;

    static bool insertSignature(const SignatureDAO &signature);
    static bool removeOldest();
    static QList<SignatureDAO> getSignatureList(int n);
    static bool removeAll();
};
