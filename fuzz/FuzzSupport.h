#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// Stops the run with a crash report when a property of the code under test
// does not hold; libFuzzer then saves the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace FuzzSupport {
// The server the fuzz targets' settings name (the "host" setting).
inline const QString configuredServer = QStringLiteral("https://assinador.valmorinde.com.br");
// Whether text could break or forge a log line: control, format, separator
// or lone surrogate characters.
bool breaksLogLine(const QString &text);
} // namespace FuzzSupport
