// Game materials: the 64 surface materials of the world. Every surface
// names its material by index; the cube world's material table points
// entry i at the QMaterial that begins game material i.
#pragma once

#include <cstdint>

// The part of a material the world queries and contacts read.
struct QMaterial {
    float transparency;    // value 1: a sight line through the surface is multiplied by it
    int32_t runtime1;
    float value3;
    float value2;          // non-zero: a contact surface; 0: the tile terrain answers material queries
    int32_t runtime2;
    float fractions[3];    // integer arguments / 2^20
};
