// The address sanitizer's defaults for the video suites (ASAN_OPTIONS in the
// environment still overrides them).
//
// - quarantine_size_mb=16: the picture converter and the decoders are not
//   instrumented, so a store of theirs past a block is seen only when the
//   sanitizer recycles the block beside it and finds its header overwritten.
//   With the default quarantine of 256 MB nothing a suite frees is recycled
//   before it ends; with 16 MB a clip played through is.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
