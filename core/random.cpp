// Random generator.
#include "core/random.h"

void Random_Seed(RandomState* state) {
    state->s0 = RANDOM_SEED_S0;
    state->s1 = RANDOM_SEED_S1;
    state->s2 = RANDOM_SEED_S2;
}

/*
==================
Random_Next

One step, in this order, on unsigned words with wrap-around; the draws use
the new s0.
==================
*/
uint32_t Random_Next(RandomState* state) {
    state->s2 ^= state->s0 >> 7;
    state->s1 ^= state->s2;
    state->s0 += state->s1;
    return state->s0;
}

double Random_Fraction(RandomState* state) {
    return static_cast<double>(Random_Next(state) & 0xFFFFu) * (1.0 / 65536.0);
}

/*
==================
Random_Range

A range of 0 would divide by zero; it still advances the state, so that
the stream stays in step, and answers 0.
==================
*/
uint32_t Random_Range(RandomState* state, uint32_t n) {
    uint32_t value = Random_Next(state);
    return (n == 0) ? 0 : value % n;
}

char Random_AlnumChar(RandomState* state) {
    uint32_t d = Random_Next(state) % 62u;
    if (d <= 9) return static_cast<char>('0' + d);
    if (d <= 35) return static_cast<char>('A' + (d - 10));
    return static_cast<char>('a' + (d - 36));
}

int Random_Bit(RandomState* state) {
    return (Random_Next(state) & 1u) == 0 ? 1 : 0;
}
