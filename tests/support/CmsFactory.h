#pragma once

#include <QByteArray>

// DER CMS signed-data made the way the signature server makes its results,
// signed by a key of the test process. A policy location given is carried in
// a signed attribute, so the bytes contain it as the real results do.
namespace CmsFactory {

QByteArray signedData(const QByteArray &content, const QByteArray &policyLocation, bool detached);
// A detached CMS signed-data that carries the server's certificate and no
// signer, as a bare certificate bundle does: well formed, signing nothing.
QByteArray withoutSigner();
// The content a DER CMS signed-data carries; null when the bytes are not one
// or it carries none.
QByteArray content(const QByteArray &der);

} // namespace CmsFactory
