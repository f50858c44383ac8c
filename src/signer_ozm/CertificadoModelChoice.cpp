/*
 * Picks the certificate for a local signature: none gives a warning, one goes straight to
 * signLocalDocStep4(), and more open a dialog that reports to the same slot.
 */
#include "CertificadoModel.h"

#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"
#include "signer_ozm/SignatureController.h"

void CertificadoModel::chooseCert(SignatureController *controller)
{
    // Emptied before loading, so rows from an earlier call do not count.
    removeAll();
    loadAllValid();
    Utils *utils = UtilsFactory::getUtils();
    const int count = getLength();
    if (count == 0) {
        utils->showWarningDialog(QStringLiteral("Não há certificados válidos importados. \n\n "
                                                "Antes de assinar importe um certificado."),
                                 true, QStringLiteral("Assinatura"));
    } else if (count == 1) {
        controller->signLocalDocStep4(getFirstSerial());
    } else {
        utils->showCertificadosDialog(controller, "1signLocalDocStep4(QString)",
                                      QStringLiteral("Assinatura Local"), this);
    }
}
