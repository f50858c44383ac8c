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
  ${CMAKE_CURRENT_LIST_DIR}/ConfigSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigOtp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigConnectionTimer.cpp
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
  ${CMAKE_CURRENT_LIST_DIR}/ConfigMachineId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationTimer.cpp
)
# Links from later launches and the log upload they start.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MessageReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageReceiverRoutes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigLogUpload.cpp
)
# Signing controller; what both programs' controllers share.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignatureControllerBase.cpp)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SignatureController.cpp
)
# Settings services: one-time password, system report, page gate, shell and mobile.
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ConfigServicesOtp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigSystemReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigServicesGate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigServicesShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigServicesMobile.cpp
)
# Updater over the installer's maintenance tool.
list(APPEND SIGNER_SHARED_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Updater.cpp)
# Certificate import and connection.
list(APPEND SIGNER_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImportFlow.cpp
)
list(APPEND SIGNER_VALMORINDE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImportFlowCloud.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportFlowOtp.cpp
)
# Earlier build: local signing through server upload.
list(APPEND SIGNER_OZM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SignatureControllerEarlier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificadoModelChoice.cpp
)
# Earlier build: the link router of later launches.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageReceiverEarlier.cpp)
# Earlier build: biometric switch of the settings.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigBiometric.cpp)
# Earlier build: the product site its menu opens.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigProductSite.cpp)
# Earlier build: password-grant and smart-card certificate import.
list(APPEND SIGNER_OZM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportFlowEarlier.cpp)
