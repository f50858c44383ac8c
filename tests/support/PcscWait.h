#pragma once

#include <QStringList>

// Scans the PC/SC readers until their ATR list equals the expected one or the
// time runs out; returns the last list seen (errors give an empty list).
QStringList waitForAtrs(const QStringList &expected, int timeoutMs = 5000);
