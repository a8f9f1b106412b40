// Window layer.
#include "platform/window.h"

#include <cstdio>

void Plat_MessageBox(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}
