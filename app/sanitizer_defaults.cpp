// Linked into the program, the tool and the test programs of the sanitizer
// build: the leak check's suppressions.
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
