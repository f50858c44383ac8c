// A warning or a question: "Ok" alone, or with "Cancelar" when asked.
WarningDialogBase {
    id: dialog
    objectName: "GeneralWarning"

    property bool isConnectionCertificate: false
    property alias acceptButton: dialog.defaultButton

    defaultAccessibleName: "id_warning_dialog_accept"
    rejectAccessibleName: "id_warning_dialog_reject"
}
