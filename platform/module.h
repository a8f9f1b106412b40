// The program's own shared modules: code built with the program but kept in
// a file of its own beside it (in the running program's folder), so that
// the libraries it alone uses are loaded only when it is first needed. A
// module is looked for in that folder only: never the current folder, nor a
// search path the environment sets. A module once opened stays for the
// process's life.
#pragma once

#include <cstddef>

// Whether the module file is there beside the program (it is not opened).
int Plat_ModulePresent(const char* file);
// The named symbol of the module file beside the program, opening it the
// first time; NULL with the reason (the loader's own, or a missing symbol).
void* Plat_ModuleSymbol(const char* file, const char* symbol, char* reason, size_t reasonSize);
