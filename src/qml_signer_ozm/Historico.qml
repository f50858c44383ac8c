// signer-ozm's history page: the shared page in this build's form.
HistoricoBase {
    itemNumber: 3
    clearable: false
    compactSignButton: true
}
