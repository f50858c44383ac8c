// signer-ozm's certificate rows, used by its page and its choice dialogs.
CertficadosListBase {
    signerOzmRows: true
    itemHeigth: 45
}
