// In-memory chunk headers: lookup along a chain of siblings.
#include "render/chunk.h"

#include <cstring>

/*
Chunk_FindSibling: along the chain of sibling headers from `first`; the
last header carries next offset 0.
*/
const uint8_t* Chunk_FindSibling(const uint8_t* first, uint32_t id) {
    const uint8_t* header = first;
    while (header != nullptr) {
        uint32_t headerId, next;
        std::memcpy(&headerId, header, 4);
        std::memcpy(&next, header + 12, 4);
        if (headerId == id) {
            return header;
        }
        if (next == 0) {
            return nullptr;
        }
        header += next;
    }
    return nullptr;
}
