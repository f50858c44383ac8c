#pragma once

// A crash of this process leaves no core file and no other process of this
// user may read its memory: it holds passwords, PINs and one-time-password
// seeds. Call first in main, before any secret is read. Qt-free.
namespace CoreDumps {

// Sets the core size limit to 0 and marks the process not dumpable. Both
// hold for the rest of the process's life; an exec of another program
// keeps the limit only.
void forbid();

} // namespace CoreDumps
