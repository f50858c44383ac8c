/*
 * Handles the biometric switch on a build that offers no biometric unlock. Switching off deletes
 * the stored data; switching on ends in resetBiometricConfig(), at once when no master password
 * exists or after the password dialog answers.
 */
#include "Config.h"

#include "ConfigKeys.h"
#include "dialogs/Utils.h"
#include "dialogs/UtilsFactory.h"

#include <QDebug>

bool Config::canAuthenticateWithBiometrics()
{
    return false;
}

void Config::setUseBiometric(bool value)
{
    Utils *utils = UtilsFactory::getUtils();
    if (!value) {
        // The cryptogram and its IV go with the flag, so none of it outlives the setting.
        setConfigValue(ConfigKeys::USED_BIOMETRY, QStringLiteral("false"));
        deleteConfig(ConfigKeys::BIOMETRIC_CRYPTOGRAM);
        deleteConfig(ConfigKeys::BIOMETRIC_IV);
        return;
    }
    if (!getConfigValue(ConfigKeys::PASSWORD_CHECKER).toString().isEmpty()) {
        utils->askPasswordDialog(this, "1checkMasterKey(QString)",
                                 QStringLiteral("Informe a chave mestra do Valmorinde."),
                                 QStringLiteral("Cadastro de biometria"));
        return;
    }
    utils->showWarningDialog(QStringLiteral("Para o cadastro da biometria é necessario antes a "
                                            "importação de um certificado local."),
                             true, QStringLiteral("Cadastro da biometria"));
    emit resetBiometricConfig();
}

// The typed text is not checked, because no answer could change the outcome.
void Config::checkMasterKey(QString)
{
    // Nothing can hold the key for a biometric unlock here: the switch goes back off.
    qInfo() << "Biometria indisponível";
    emit resetBiometricConfig();
}
