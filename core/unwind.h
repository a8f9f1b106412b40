// Clean-up on unwinding: a fatal error raised as an exception (by a host that
// catches them, as the tools' tests and fuzz entries do) and the frame exit
// leave a function from the middle. What the function holds only in its own
// locals (a parse tree, a loaded program, a loader state to put back) would
// stay held for good; an Unwind_Guard hands it back on that path only, so
// the ordinary path keeps its own clean-up as written.
#pragma once

#include <exception>
#include <utility>

template <typename Fn>
class Unwind_Guard {
public:
    explicit Unwind_Guard(Fn fn) : fn_(std::move(fn)), pending_(std::uncaught_exceptions()) {}
    Unwind_Guard(const Unwind_Guard&) = delete;
    Unwind_Guard& operator=(const Unwind_Guard&) = delete;
    // Runs the clean-up only when an exception thrown inside the scope leaves it.
    ~Unwind_Guard() {
        if (std::uncaught_exceptions() > pending_) {
            fn_();
        }
    }

private:
    Fn fn_;
    int pending_;
};
