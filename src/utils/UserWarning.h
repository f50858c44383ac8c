#pragma once

#include <QString>

// How the layers below the dialog layer warn the user: the warning dialog
// with buttons "Ok" and "Cancelar" and no receiver, shown when a dialog layer
// exists. GUI thread only.
namespace UserWarning {
void show(const QString &message, const QString &title, bool error = true);
}
