#pragma once

#include <QByteArray>

// What the signature server hands back, checked before it is saved: a
// detached or enveloping signature must be the DER of a CMS signed-data
// with at least one signer and nothing else, a signed document a PDF.
namespace SignedContent {

bool isCmsSignedData(const QByteArray &der);
bool isPdf(const QByteArray &bytes);

} // namespace SignedContent
