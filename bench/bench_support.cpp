// Linked into every benchmark program.

/*
dlclose: a benchmark process never unloads a library. A benchmark that
stops what it started closes the window, and the GL driver, unloaded with
it, keeps a few blocks of its own, which the leak check can only tell apart
from ours (and suppress) while the driver's library is still loaded to name
them.
*/
extern "C" int dlclose(void*) { return 0; }
