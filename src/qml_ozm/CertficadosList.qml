// signer-ozm's certificate rows, used by its page and its choice dialogs.
CertficadosListBase {
    earlierRows: true
    itemHeigth: 45
}
