// Random generator: a small deterministic generator of three 32-bit words.
// Every owner keeps its own state and seeds it with the same fixed words, so
// each stream draws the same sequence on every machine and every run.
#pragma once

#include <cstdint>

struct RandomState {
    uint32_t s0;
    uint32_t s1;
    uint32_t s2;
};

constexpr uint32_t RANDOM_SEED_S0 = 0xC8FB1A07u;
constexpr uint32_t RANDOM_SEED_S1 = 0x39EA7756u;
constexpr uint32_t RANDOM_SEED_S2 = 0x7FF13CCDu;

// Sets the three seed words.
void Random_Seed(RandomState* state);
// Advances the state and returns the new s0.
uint32_t Random_Next(RandomState* state);
// (s0 & 0xFFFF) / 65536: a fraction in [0, 1) in steps of 1/65536.
double Random_Fraction(RandomState* state);
// s0 mod n, in [0, n). A range of 0 draws and answers 0.
uint32_t Random_Range(RandomState* state, uint32_t n);
// One of '0'-'9', 'A'-'Z', 'a'-'z'.
char Random_AlnumChar(RandomState* state);
// 1 when the lowest bit of the new s0 is 0, else 0.
int Random_Bit(RandomState* state);
