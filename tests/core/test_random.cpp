// Random generator.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/random.h"

TEST(Random, FirstStepFromTheSeed) {
    RandomState state;
    Random_Seed(&state);
    EXPECT_EQ(state.s0, 0xC8FB1A07u);
    EXPECT_EQ(state.s1, 0x39EA7756u);
    EXPECT_EQ(state.s2, 0x7FF13CCDu);
    // The value returned is the new s0, as the last check confirms.
    EXPECT_EQ(Random_Next(&state), 0x1085D7B6u);
    EXPECT_EQ(state.s2, 0x7E60CAF9u);
    EXPECT_EQ(state.s1, 0x478ABDAFu);
    EXPECT_EQ(state.s0, 0x1085D7B6u);
}

TEST(Random, StatesSeededAlikeStayInStep) {
    RandomState a;
    RandomState b;
    // Seeding takes no outside input, so both states start equal.
    Random_Seed(&a);
    Random_Seed(&b);
    for (int i = 0; i < 1000000; i++) {
        ASSERT_EQ(Random_Next(&a), Random_Next(&b)) << "draw " << i;
    }
    // Draws of every kind advance the state by exactly one step.
    RandomState c = a;
    Random_Fraction(&a);
    Random_Range(&a, 10);
    Random_AlnumChar(&a);
    Random_Bit(&a);
    // Four steps, one for each of the four draws above.
    for (int i = 0; i < 4; i++) Random_Next(&c);
    EXPECT_EQ(a.s0, c.s0);
    EXPECT_EQ(a.s1, c.s1);
    EXPECT_EQ(a.s2, c.s2);
}

TEST(Random, DrawsFromAKnownNextValue) {
    // With s0 = s2 = 0 the next s0 is s1, so each case names the value drawn from.
    struct Case {
        uint32_t next;
        // Only the low 16 bits count, divided by 65536, so 0xFFFFFFFF and 0xFFFF give the same
        // fraction.
        double fraction;
        // The remainder of the full value: 9 % 7 is 2.
        uint32_t range7;
        // The value modulo 62 picks from the digits, then A to Z, then a to z. 62 wraps to '0',
        // and 0xFFFF leaves 1, giving '1'.
        char alnum;
        // Even values give 1 and odd values give 0.
        int bit;
    } cases[] = {
        {0, 0.0, 0, '0', 1},
        {9, 9.0 / 65536.0, 2, '9', 0},
        {10, 10.0 / 65536.0, 3, 'A', 1},
        {35, 35.0 / 65536.0, 0, 'Z', 0},
        {36, 36.0 / 65536.0, 1, 'a', 1},
        {61, 61.0 / 65536.0, 5, 'z', 0},
        {62, 62.0 / 65536.0, 6, '0', 1},
        {0xFFFF, 65535.0 / 65536.0, 0xFFFFu % 7, '1', 0},
        {0xFFFFFFFFu, 65535.0 / 65536.0, 0xFFFFFFFFu % 7, '3', 0},
    };
    for (const Case& c : cases) {
        RandomState s{0, c.next, 0};
        EXPECT_EQ(Random_Fraction(&s), c.fraction) << c.next;
        // Each draw advances the state, so it is rebuilt before the next one.
        s = RandomState{0, c.next, 0};
        EXPECT_EQ(Random_Range(&s, 7), c.range7) << c.next;
        s = RandomState{0, c.next, 0};
        EXPECT_EQ(Random_AlnumChar(&s), c.alnum) << c.next;
        s = RandomState{0, c.next, 0};
        EXPECT_EQ(Random_Bit(&s), c.bit) << c.next;
    }
}

TEST(Random, FractionStaysBelowOneAndRangeIsSafe) {
    RandomState state;
    Random_Seed(&state);
    double largest = 0.0;
    for (int i = 0; i < 200000; i++) {
        double f = Random_Fraction(&state);
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        largest = std::max(largest, f);
        ASSERT_LT(Random_Range(&state, 13), 13u);
    }
    // Fractions are multiples of 1/65536, so this is the highest one possible.
    EXPECT_LE(largest, 65535.0 / 65536.0);
    // A range of 0 has no values: it answers 0 instead of dividing by zero.
    EXPECT_EQ(Random_Range(&state, 0), 0u);
}
