// signer-ozm's help carousel, left through the menu.
ComoFuncionaBase {
    itemNumber: 4
    beginShown: false
}
