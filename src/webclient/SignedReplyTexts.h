#pragma once

#include <QString>

// Details of a server reply whose bytes are not what was asked for.
namespace SignedReplyTexts {

inline QString notASignature()
{
    return QStringLiteral("O servidor não devolveu uma assinatura válida.");
}

inline QString notAPdf()
{
    return QStringLiteral("O servidor não devolveu um documento PDF assinado.");
}

} // namespace SignedReplyTexts
