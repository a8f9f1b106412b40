// Writing resource archives: the "RESOURCE" format and KZFF containers of form
// IRES. Member names are resource names; a member may carry the name of the
// source file it was made from (IRES only, in a DBUG container).
#pragma once

#include <cstddef>

struct ResArchiveEntry {
    const char* name;
    const void* data;
    size_t size;
    const char* sourceName;  // NULL: none
};

enum ResArchiveFormat {
    RESARCHIVE_RESOURCE = 0,
    RESARCHIVE_IRES = 1,
};

// Writes the archive through the file layer, beside the target first; 1, or 0
// when it could not be written whole (the previous file is then kept). A name of 512 characters or more is a fatal error.
int ResArchive_WriteResource(const char* path, const ResArchiveEntry* entries, int count);
int ResArchive_WriteIres(const char* path, const ResArchiveEntry* entries, int count);
// An IRES archive that also holds name lists: each list entry becomes a
// "PATH" member (its data a ';'-separated list of resource names), which
// the resource manager registers as a directory listing of that name.
int ResArchive_WriteIresWithLists(const char* path, const ResArchiveEntry* entries, int count,
                                  const ResArchiveEntry* lists, int listCount);
int ResArchive_Write(int format, const char* path, const ResArchiveEntry* entries, int count);
