// Linked into the program, the tool and the test programs of the sanitizer
// build: the leak check's suppressions and the address sanitizer's defaults.
//
// The software GL driver keeps a few blocks of its own past exit (its
// shader-compiler threads free them or not depending on when the process
// ends), so a process that drew anything could fail its leak check at random
// for blocks that never were ours. Those blocks are allocated by the driver
// itself: the suppressions name its libraries only, so a block our code
// allocates and loses is still reported even when the driver asked for it
// through our calls.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           "leak:libLLVM\n";
}

/*
The quarantine of freed memory: 64 MB instead of the sanitizer's 256 MB.
Every frame the program draws frees what it allocated for the frame (the
software GL driver's work among it), and every freed block waits in the
quarantine before its memory is used again: a headless run of the program
grew by the quarantine's whole size over its first two thousand frames
(about 180 MB by 1,600 steps of a mission) while it used no more than at
its start. 64 MB still holds the blocks of the last several hundred frames,
so a use after free of a frame's own memory is still caught. A program of
its own may set other defaults (its strong definition wins over this weak
one), and ASAN_OPTIONS in the environment overrides either.
*/
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "quarantine_size_mb=64"; }
