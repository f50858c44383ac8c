#pragma once

#include <QString>

#include <functional>

// How the layers below the dialog layer warn the user: the warning dialog
// with buttons "Ok" and "Cancelar" and no receiver. The dialog layer installs
// the presenter that shows it; with none installed a warning goes only to the
// log. GUI thread only.
namespace UserWarning {
using Presenter = std::function<void(const QString &message, const QString &title, bool error)>;

void setPresenter(Presenter presenter);
void show(const QString &message, const QString &title, bool error = true);
} // namespace UserWarning
