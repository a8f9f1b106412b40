// Linked into every fuzz entry: the address sanitizer's defaults for runs of
// thousands of small inputs a second (ASAN_OPTIONS in the environment still
// overrides each of them).
//
// - quarantine_size_mb=16: freed memory waits in a quarantine of 16 MB
//   instead of 256 MB before it is handed out again. An input frees what it
//   drew within the same input, so a use after free is still caught; with
//   the large quarantine every new block came from memory not touched for a
//   long while, and the page faults and cache misses of that cost more than
//   half of some entries' time.
// - max_malloc_fill_size=0: new blocks are not filled with a pattern first.
//   The engine's memory manager fills every block it hands out (and every
//   block it frees) with its own pattern, so the sanitizer's fill of up to
//   4 KB per block only doubled that work.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:max_malloc_fill_size=0";
}
