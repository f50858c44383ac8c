#pragma once

#include <QString>

// The configuration row a gateway session keeps under its session code, with
// its link as value. Written without logging: code and link are secrets.
namespace GatewaySessionRow {
bool save(const QString &code, const QString &link);
bool remove(const QString &code);
QString link(const QString &code);
} // namespace GatewaySessionRow
