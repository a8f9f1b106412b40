// Shared by the script fuzz entries: a script error handler that drops the
// text. Errors need a handler (with none, a compile or assembler error is a
// fatal error); warnings and messages get none, and so are not even formatted.
#pragma once

namespace fuzzquiet {

inline void ScriptError(const char*, void*) {}

}  // namespace fuzzquiet
