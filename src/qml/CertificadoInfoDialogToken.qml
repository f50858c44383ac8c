CertificadoInfoDialog {
    tokenOnly: true
}
