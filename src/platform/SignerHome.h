#pragma once

#include <QString>

// The client's own folder, ".signer-ozm" in the user's home folder. It may
// not exist yet: Utils::getSignerHome creates it.
namespace SignerHome {

QString path();

} // namespace SignerHome
