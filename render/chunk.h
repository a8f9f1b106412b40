// In-memory chunk headers of the container format: lookup along a chain of siblings.
#pragma once

#include <cstdint>

// A header: id first, the next-sibling offset (bytes, 0 for the last) in the fourth word.
const uint8_t* Chunk_FindSibling(const uint8_t* first, uint32_t id);
