// Build support: the fatal-error guard of tests, benchmarks and fuzz
// entries. A fatal error normally ends the process; under the guard it
// throws FatalCaught back to the caller, which can check it and go on.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>
#include <utility>

#include "core/pc_error.h"

namespace tv {

// Thrown by the guard's after-fatal handler; a test that did not expect it
// names the report in its failure.
struct FatalCaught : std::exception {
    explicit FatalCaught(std::string report) : text(std::move(report)) {}
    const char* what() const noexcept override { return text.c_str(); }
    std::string text;  // the last fatal report, heading included (empty when none was shown)
};

// Records each fatal report, hands it on to `forward` (when given) and makes
// the step after a fatal error throw FatalCaught. Other handlers are left alone.
void FatalGuard_Install(PC_TextHandler forward);
// Silences every report (warnings go unformatted) and installs the guard: the usual set-up of a fuzz entry.
void FatalGuard_InstallQuiet();
// The after-fatal handler the guard installs.
[[noreturn]] void FatalGuard_Throw(const char* format, va_list args);

}  // namespace tv
