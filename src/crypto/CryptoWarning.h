#pragma once

#include <QString>

// The one place where crypto/ shows a warning to the user.
namespace CryptoWarning {
void show(const QString &message, const QString &title);
}
