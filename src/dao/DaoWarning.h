#pragma once

#include <QString>

// The warning dialog every table operation uses: error style, no receiver,
// buttons "Ok" and "Cancelar".
namespace DaoWarning {
void show(const QString &message, const QString &title);
}
