# Application core: settings and the database.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SQLiteConnector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseSchema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigFileName.cpp
)
list(APPEND SIGNER_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/KeychainValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigTexts.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigOtp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigConnectionTimer.cpp
)
# List models: certificates and signature history; the dialog interface's
# operations on the certificate list (expiring warnings, master-password reset).
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertificadoModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoricoModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtilsExpiring.cpp
)
list(APPEND SIGNER_COMMON_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageModel.cpp)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigMachineId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/NotificationTimer.cpp
)
# Links from later launches and the log upload they start.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/MessageReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/MessageReceiverRoutes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigLogUpload.cpp
)
# Signing controller; what both programs' controllers share.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignatureControllerBase.cpp)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/SignatureController.cpp
)
# Settings services: one-time password, system report, page gate, shell and mobile.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigServicesOtp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigSystemReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigServicesGate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigServicesShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ConfigServicesMobile.cpp
)
# Updater over the installer's maintenance tool.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Updater.cpp)
# Certificate import and connection.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImportFlow.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ImportFlowCloud.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valmorinde/ImportFlowOtp.cpp
)
# signer-ozm: local signing through server upload.
list(APPEND SIGNER_OZM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/SignatureController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/CertificadoModelChoice.cpp
)
# signer-ozm: the link router of later launches.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/MessageReceiver.cpp)
# signer-ozm: biometric switch of the settings.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/ConfigBiometric.cpp)
# signer-ozm: the product site its menu opens.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/ConfigProductSite.cpp)
# signer-ozm: password-grant and smart-card certificate import.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/signer_ozm/ImportFlowSignerOzm.cpp)
