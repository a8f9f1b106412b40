// The soldier's movement and posture states: every transition list in its
// order, what each enter sets (pose, run flag, movement switches, full
// body, the animation kind), the speeds and headings of the moving states,
// the lying fire and reload, and the fall.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "humans/humansoldier.h"
#include "render/anim.h"
#include "render/modelres.h"
#include "soldier_test_support.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontypeanim.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/gamematerial.h"

namespace {

// Signal bits as the transition lists name them.
constexpr int32_t MV_DONE = 0x1;
// The values are single bits, so a row can OR several commands into one signal word and show which
// of them the list tests first.
constexpr int32_t MV_G = 0x2;  // on ground
constexpr int32_t MV_NOROOM = 0x8;
constexpr int32_t MV_LEFT = 0x20;
constexpr int32_t MV_RIGHT = 0x40;
constexpr int32_t MV_FWD = 0x80;
constexpr int32_t MV_BACK = 0x100;
constexpr int32_t MV_FIRE = 0x200;
constexpr int32_t MV_RELOAD = 0x800;
constexpr int32_t MV_CROUCH = 0x2000;
constexpr int32_t MV_HIT = 0x10000;
constexpr int32_t MV_KILLED = 0x20000;
constexpr int32_t MV_WALK = 0x40000;
constexpr int32_t MV_ALARM = 0x80000;
constexpr int32_t MV_LIE = 0x100000;
constexpr int32_t MV_ANIM = 0x200000;
constexpr int32_t MV_READY = 0x800000;
constexpr int32_t MV_GRENADE = 0x2000000;
constexpr int32_t MV_CLOSE = 0x4000000;
constexpr int32_t MV_TURN = 0x20000000;
constexpr int32_t MV_ROLLL = 0x40000000;
// The top bit does not fit a positive int32_t, so it is written unsigned and cast. A word holding
// it is negative, so a test of this bit must compare with zero for inequality and not for greater.
constexpr int32_t MV_ROLLR = int32_t(0x80000000u);

// Kinds run from 0 to MV_KINDS - 1, so -1 cannot be mistaken for an expected state.
constexpr int32_t MV_STAY = -1;
// Size of the enter tables built here and the count given to the state record. A kind used in a
// row, as start or as target, must lie below it.
constexpr int MV_KINDS = 153;

// The kinds whose states the movement module fills.
constexpr int32_t hsmovetest_ownKinds[] = {0,  1,  3,  5,  6,  8,  9,  19, 20, 21, 22, 23, 24,
                                           25, 26, 27, 29, 30, 31, 35, 36, 37, 38, 39, 102};

// Every other kind is entered as a probe that stays where it is, so that a
// transition into a state of another module is seen without running it.
void HSMoveTest_ProbeUpdate(StateRecord*, QTask*) {}
// Installs an update that does nothing, so the record has a handler to call and its state number
// stays on the probed kind for the test to read.
void HSMoveTest_ProbeEnter(StateRecord* r, QTask*) { StateRecord_SetHandler(r, HSMoveTest_ProbeUpdate); }

// Lives at namespace scope because the soldier's state record keeps a pointer to it. SetUp fills
// it anew for each test.
StateRecordFn hsmovetest_table[MV_KINDS];

// Clears the table, lets the movement module write its states, then puts probes in the slots still
// null. The order matters: a probe is placed only where the module left nothing. Kind 41, for
// example, gets a probe, so a hit while standing ends with the state number 41 and runs no code of
// that state.
void HSMoveTest_BuildTable() {
    for (StateRecordFn& f : hsmovetest_table) f = nullptr;
    HumanSoldierMove_FillStates(hsmovetest_table);
    for (int k = 0; k < MV_KINDS; k++) {
        if (hsmovetest_table[k] == nullptr) hsmovetest_table[k] = HSMoveTest_ProbeEnter;
    }
}

// One row of a transition list: entered with `enterSignals`, updated once with `signals`.
struct HSMoveTestRow {
    // The state entered first. It is also what the state number must still be when the row expects
    // MV_STAY.
    int32_t kind;
    // Matters where the enter chooses by signal: kind 0 entered on MV_G takes the relaxed list,
    // while MV_G | MV_READY takes the combat one. The same MV_FWD then leads to 5 from the first,
    // and with READY held to 23 from the second.
    int32_t enterSignals;
    // The whole word for the update, not an addition to the enter's word. A row that leaves out
    // MV_G therefore takes the soldier off the ground.
    int32_t signals;
    int32_t expected;  // MV_STAY: the state stays
};

// The transition lists, case by case, with the order of the lists checked by
// rows that set two commands at once.
const HSMoveTestRow hsmovetest_rows[] = {
    // Kind 0 relaxed (entered without READY).
    {0, MV_G, 0, 39},
    {0, MV_G, MV_G | MV_HIT | MV_KILLED, 41},
    {0, MV_G, MV_G | MV_KILLED, 71},
    {0, MV_G, MV_G | MV_CROUCH | MV_LIE, 19},
    {0, MV_G, MV_G | MV_NOROOM, 19},
    {0, MV_G, MV_G | MV_LIE | MV_GRENADE, 21},
    {0, MV_G, MV_G | MV_GRENADE | MV_ANIM, 12},
    {0, MV_G, MV_G | MV_ANIM | MV_CLOSE, 84},
    {0, MV_G, MV_G | MV_CLOSE | MV_TURN, 14},
    {0, MV_G, MV_G | MV_TURN | MV_ALARM, 1},
    {0, MV_G, MV_G | MV_ALARM | MV_LEFT, 100},
    {0, MV_G, MV_G | MV_LEFT | MV_FWD, 24},
    {0, MV_G, MV_G | MV_RIGHT | MV_BACK, 25},
    {0, MV_G, MV_G | MV_BACK | MV_FWD, 26},
    {0, MV_G, MV_G | MV_READY | MV_FWD | MV_WALK, 23},
    {0, MV_G, MV_G | MV_WALK | MV_FWD, 6},
    {0, MV_G, MV_G | MV_FWD | MV_ROLLL, 5},
    {0, MV_G, MV_G | MV_ROLLL | MV_ROLLR, 8},
    {0, MV_G, MV_G | MV_ROLLR, 9},
    {0, MV_G, MV_G | MV_WALK, MV_STAY},
    {0, MV_G, MV_G | MV_READY, MV_STAY},
    {0, MV_G, MV_G, MV_STAY},
    // Kind 0 in the combat stance (entered with READY).
    {0, MV_G | MV_READY, MV_READY, 39},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_HIT, 41},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_KILLED, 71},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_NOROOM, 19},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_LIE, 21},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_GRENADE, 12},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_ANIM, 84},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_CLOSE | MV_ALARM, 14},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_ALARM | MV_FWD, 100},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_FWD | MV_LEFT, 23},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_LEFT | MV_RIGHT, 24},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_RIGHT | MV_BACK, 25},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_BACK, 26},
    {0, MV_G | MV_READY, MV_G | MV_READY | MV_TURN | MV_ROLLL | MV_WALK, MV_STAY},
    {0, MV_G | MV_READY, MV_G | MV_READY, MV_STAY},
    {0, MV_G | MV_READY, MV_G | MV_FWD, 0},
    {102, MV_G | MV_READY, MV_G | MV_READY | MV_FWD, 23},
    {102, MV_G | MV_READY, MV_G, 0},
    {102, MV_G, MV_G | MV_FWD, 5},
    // Kind 1, turn on the spot.
    {1, MV_G, 0, 39},
    {1, MV_G, MV_G | MV_HIT, 41},
    {1, MV_G, MV_G | MV_KILLED, 71},
    {1, MV_G, MV_G | MV_NOROOM, 19},
    {1, MV_G, MV_G | MV_LIE, 21},
    {1, MV_G, MV_G | MV_GRENADE, 12},
    {1, MV_G, MV_G | MV_ANIM, 84},
    {1, MV_G, MV_G | MV_CLOSE, 14},
    {1, MV_G, MV_G | MV_WALK | MV_FWD | MV_LEFT, 6},
    {1, MV_G, MV_G | MV_FWD | MV_LEFT, 5},
    {1, MV_G, MV_G | MV_LEFT | MV_RIGHT, 24},
    {1, MV_G, MV_G | MV_RIGHT | MV_BACK, 25},
    {1, MV_G, MV_G | MV_BACK | MV_TURN, 26},
    {1, MV_G, MV_G | MV_TURN, MV_STAY},
    {1, MV_G, MV_G | MV_TURN | MV_READY, 0},
    {1, MV_G, MV_G | MV_READY | MV_FWD, 0},
    {1, MV_G, MV_G | MV_ALARM, 0},
    {1, MV_G, MV_G, 0},
    // Kind 3, panic run: one update, then a run or a walk.
    {3, MV_G, 0, 39},
    {3, MV_G, MV_G | MV_HIT, 41},
    {3, MV_G, MV_G | MV_KILLED, 71},
    {3, MV_G, MV_G | MV_CROUCH, 19},
    {3, MV_G, MV_G | MV_LIE, 21},
    {3, MV_G, MV_G | MV_GRENADE | MV_WALK, 12},
    {3, MV_G, MV_G | MV_WALK, 6},
    {3, MV_G, MV_G | MV_NOROOM | MV_ANIM | MV_CLOSE, 5},
    {3, MV_G, MV_G, 5},
    // Kind 5, run forward.
    {5, MV_G, MV_FWD, 39},
    {5, MV_G, MV_G | MV_FWD | MV_HIT, 41},
    {5, MV_G, MV_G | MV_FWD | MV_KILLED, 71},
    {5, MV_G, MV_G | MV_FWD | MV_CROUCH, 19},
    {5, MV_G, MV_G | MV_FWD | MV_NOROOM, MV_STAY},
    {5, MV_G, MV_G | MV_FWD | MV_LIE, 21},
    {5, MV_G, MV_G | MV_FWD | MV_GRENADE, 12},
    {5, MV_G, MV_G | MV_FWD | MV_READY | MV_WALK, 23},
    {5, MV_G, MV_G | MV_FWD | MV_WALK | MV_LEFT, 6},
    {5, MV_G, MV_G | MV_FWD | MV_LEFT | MV_RIGHT, 24},
    {5, MV_G, MV_G | MV_FWD | MV_RIGHT | MV_BACK, 25},
    {5, MV_G, MV_G | MV_BACK, 26},
    {5, MV_G, MV_G | MV_FWD | MV_ANIM | MV_ALARM, MV_STAY},
    {5, MV_G, MV_G, 0},
    // Kind 6, walk forward.
    {6, MV_G, MV_FWD | MV_WALK, 39},
    {6, MV_G, MV_G | MV_HIT, 41},
    {6, MV_G, MV_G | MV_KILLED, 71},
    {6, MV_G, MV_G | MV_CROUCH, 19},
    {6, MV_G, MV_G | MV_LIE, 21},
    {6, MV_G, MV_G | MV_GRENADE, 12},
    {6, MV_G, MV_G | MV_LEFT | MV_RIGHT | MV_READY, 24},
    {6, MV_G, MV_G | MV_RIGHT | MV_BACK | MV_READY, 25},
    {6, MV_G, MV_G | MV_BACK | MV_READY, 26},
    {6, MV_G, MV_G | MV_READY | MV_FWD | MV_WALK, 23},
    {6, MV_G, MV_G | MV_FWD | MV_WALK, MV_STAY},
    {6, MV_G, MV_G | MV_FWD, 5},
    {6, MV_G, MV_G | MV_WALK, 0},
    // Kind 23, combat run forward.
    {23, MV_G, MV_FWD | MV_READY, 39},
    {23, MV_G, MV_G | MV_HIT, 41},
    {23, MV_G, MV_G | MV_KILLED, 71},
    {23, MV_G, MV_G | MV_CROUCH, 19},
    {23, MV_G, MV_G | MV_LIE, 21},
    {23, MV_G, MV_G | MV_ALARM | MV_LEFT, 100},
    {23, MV_G, MV_G | MV_LEFT | MV_RIGHT, 24},
    {23, MV_G, MV_G | MV_RIGHT | MV_BACK, 25},
    {23, MV_G, MV_G | MV_BACK | MV_FWD | MV_READY, 26},
    {23, MV_G, MV_G | MV_FWD | MV_READY | MV_GRENADE, MV_STAY},
    {23, MV_G, MV_G | MV_FWD, 0},
    {23, MV_G, MV_G | MV_READY, 0},
    // Kind 24, strafe left.
    {24, MV_G, MV_LEFT | MV_READY, 39},
    {24, MV_G, MV_G | MV_HIT, 41},
    {24, MV_G, MV_G | MV_KILLED, 71},
    {24, MV_G, MV_G | MV_CROUCH, 19},
    {24, MV_G, MV_G | MV_LIE, 21},
    {24, MV_G, MV_G | MV_BACK | MV_FWD, 26},
    {24, MV_G, MV_G | MV_FWD | MV_LEFT, 23},
    {24, MV_G, MV_G | MV_RIGHT | MV_LEFT | MV_READY, 25},
    {24, MV_G, MV_G | MV_LEFT | MV_READY | MV_ROLLL, 8},
    {24, MV_G, MV_G | MV_LEFT | MV_READY | MV_ROLLR, MV_STAY},
    {24, MV_G, MV_G | MV_LEFT | MV_READY, MV_STAY},
    {24, MV_G, MV_G | MV_LEFT, 0},
    {24, MV_G, MV_G | MV_READY | MV_ROLLL, 0},
    // Kind 25, strafe right.
    {25, MV_G, MV_RIGHT | MV_READY, 39},
    {25, MV_G, MV_G | MV_HIT, 41},
    {25, MV_G, MV_G | MV_KILLED, 71},
    {25, MV_G, MV_G | MV_CROUCH, 19},
    {25, MV_G, MV_G | MV_LIE, 21},
    {25, MV_G, MV_G | MV_LEFT | MV_RIGHT | MV_FWD, 24},
    {25, MV_G, MV_G | MV_FWD | MV_BACK, 23},
    {25, MV_G, MV_G | MV_BACK | MV_RIGHT, 26},
    {25, MV_G, MV_G | MV_RIGHT | MV_READY | MV_ROLLR, 9},
    {25, MV_G, MV_G | MV_RIGHT | MV_READY | MV_ROLLL, MV_STAY},
    {25, MV_G, MV_G | MV_RIGHT, 0},
    // Kind 26, run backward.
    {26, MV_G, MV_BACK | MV_READY, 39},
    {26, MV_G, MV_G | MV_HIT, 41},
    {26, MV_G, MV_G | MV_KILLED, 71},
    {26, MV_G, MV_G | MV_CROUCH, 19},
    {26, MV_G, MV_G | MV_LIE, 21},
    {26, MV_G, MV_G | MV_LEFT | MV_FWD, 24},
    {26, MV_G, MV_G | MV_FWD | MV_RIGHT, 23},
    {26, MV_G, MV_G | MV_RIGHT | MV_BACK, 25},
    {26, MV_G, MV_G | MV_BACK | MV_READY, MV_STAY},
    {26, MV_G, MV_G | MV_BACK, 0},
    // The rolls test only the ground, death and the end of the animation.
    {8, MV_G, MV_G | MV_HIT | MV_LIE | MV_CROUCH, MV_STAY},
    {8, MV_G, MV_KILLED | MV_DONE, 39},
    {8, MV_G, MV_G | MV_KILLED | MV_DONE, 55},
    {8, MV_G, MV_G | MV_DONE, 27},
    {9, MV_G, MV_G | MV_HIT, MV_STAY},
    {9, MV_G, MV_G | MV_DONE, 27},
    {9, MV_G, MV_G | MV_KILLED, 55},
    {30, MV_G, MV_G | MV_HIT, MV_STAY},
    {30, MV_G, MV_G | MV_DONE, 27},
    {31, MV_G, MV_G | MV_KILLED, 55},
    {31, MV_G, 0, 39},
    // Kneeling down and standing up.
    {19, MV_G, MV_DONE, 39},
    {19, MV_G, MV_G | MV_KILLED | MV_DONE, 55},
    {19, MV_G, MV_G | MV_DONE, 27},
    {19, MV_G, MV_G | MV_HIT | MV_FWD, MV_STAY},
    {20, MV_G, 0, 39},
    {20, MV_G, MV_G | MV_KILLED, 55},
    {20, MV_G, MV_G | MV_DONE, 0},
    {20, MV_G, MV_G | MV_HIT, MV_STAY},
    // Lying down and getting up.
    {21, MV_G, MV_DONE, 39},
    {21, MV_G, MV_G | MV_KILLED | MV_DONE, 45},
    {21, MV_G, MV_G | MV_DONE, 36},
    {21, MV_G, MV_G | MV_HIT, MV_STAY},
    {22, MV_G, 0, 39},
    {22, MV_G, MV_G | MV_KILLED, 45},
    {22, MV_G, MV_G | MV_DONE, 0},
    {22, MV_G, MV_G | MV_HIT | MV_FWD, MV_STAY},
    // Kind 27, kneel.
    {27, MV_G, MV_CROUCH, 39},
    {27, MV_G, MV_G | MV_HIT | MV_KILLED, 41},
    {27, MV_G, MV_G | MV_KILLED, 55},
    {27, MV_G, MV_G | MV_LIE | MV_CROUCH, 35},
    {27, MV_G, MV_G | MV_CROUCH | MV_TURN | MV_FWD, 29},
    {27, MV_G, MV_G | MV_CROUCH | MV_FWD | MV_ROLLL, 20},
    {27, MV_G, MV_G | MV_NOROOM | MV_BACK, 20},
    {27, MV_G, MV_G | MV_CROUCH | MV_ROLLL | MV_ROLLR, 30},
    {27, MV_G, MV_G | MV_CROUCH | MV_ROLLR, 31},
    {27, MV_G, MV_G | MV_CROUCH, MV_STAY},
    {27, MV_G, MV_G | MV_NOROOM, MV_STAY},
    {27, MV_G, MV_G | MV_TURN, 20},
    {27, MV_G, MV_G, 20},
    // Kind 29, kneel turn.
    {29, MV_G, MV_CROUCH | MV_TURN, 39},
    {29, MV_G, MV_G | MV_HIT, 41},
    {29, MV_G, MV_G | MV_KILLED, 55},
    {29, MV_G, MV_G | MV_LIE, 35},
    {29, MV_G, MV_G | MV_CROUCH | MV_TURN | MV_LEFT, 20},
    {29, MV_G, MV_G | MV_CROUCH | MV_TURN, MV_STAY},
    {29, MV_G, MV_G | MV_NOROOM | MV_TURN, MV_STAY},
    {29, MV_G, MV_G | MV_CROUCH | MV_FWD, 27},
    {29, MV_G, MV_G | MV_TURN, 20},
    // Kind 35, kneel to lie.
    {35, MV_G, MV_DONE, 39},
    {35, MV_G, MV_G | MV_KILLED, 55},
    {35, MV_G, MV_G | MV_DONE, 36},
    {35, MV_G, MV_G | MV_HIT, MV_STAY},
    // Kind 36, lie.
    {36, MV_G, MV_LIE, 39},
    {36, MV_G, MV_G | MV_HIT | MV_KILLED, 42},
    {36, MV_G, MV_G | MV_KILLED, 45},
    {36, MV_G, MV_G | MV_LIE | MV_FIRE | MV_RELOAD, 37},
    {36, MV_G, MV_G | MV_LIE | MV_RELOAD, 38},
    {36, MV_G, MV_G | MV_LIE, MV_STAY},
    {36, MV_G, MV_G | MV_FIRE, 22},
    // Kind 37, lying fire.
    {37, MV_G, MV_KILLED | MV_HIT, 45},
    {37, MV_G, MV_HIT, 39},
    {37, MV_G, MV_G | MV_HIT, 42},
    {37, MV_G, MV_G | MV_FIRE, MV_STAY},
    {37, MV_G, MV_G | MV_FIRE | MV_DONE, MV_STAY},
    {37, MV_G, MV_G | MV_DONE, 36},
    {37, MV_G, MV_G, MV_STAY},
    // Kind 38, lying reload.
    {38, MV_G, MV_DONE, 39},
    {38, MV_G, MV_G | MV_HIT | MV_KILLED, 42},
    {38, MV_G, MV_G | MV_KILLED, 45},
    {38, MV_G, MV_G | MV_DONE, 36},
    {38, MV_G, MV_G | MV_LIE, MV_STAY},
    // Kind 39, fall.
    {39, 0, MV_HIT | MV_KILLED, 41},
    {39, 0, MV_KILLED, 71},
    {39, 0, MV_FWD | MV_CROUCH, MV_STAY},
    {39, 0, MV_G, 0},
};

// The fixture's soldier facing +y. Its machine runs on a table holding this
// module's states and probes for all others, stepped by calling its handlers
// (Enter, Update), or on its own tables driven through HumanUpdate as its
// brain drives it (UseOwnTables, StepAt). One fixture keeps the suite one
// test process.
class SoldierMoveTest : public stest::SoldierTest {
protected:
    // The base fixture must run first, since it supplies the soldier whose record, orientation and
    // weapon handler are used here. With the identity orientation the body's axes match the
    // world's, so forward is +y and right is +x in the expected movements.
    void SetUp() override {
        SoldierTest::SetUp();
        HSMoveTest_BuildTable();
        Matrix_SetIdentity(Human_GetOrientation(H()));
        // Replaces the soldier's own enter table for the direct tests. Tests that step the soldier
        // through its update event switch back with UseOwnTables.
        R().enterTable = hsmovetest_table;
        R().nStateCount = MV_KINDS;
        soldier_->vMoveSpeedFactor = 1.0f;
        handler_ = H()->pWeaponHandler;
        ASSERT_NE(handler_, nullptr);
    }
    // Puts back what NameFullBodyEntries changed before the base fixture is torn down. Weapon
    // tables can outlive one test, and the entries would otherwise point at walk_ and run_, which
    // die with this fixture. Both pointers stay null in a test that never called it, and then
    // nothing is restored.
    void TearDown() override {
        if (table_ != nullptr) {
            table_->entries[3] = saved_[0];
            table_->entries[4] = saved_[1];
            table_->model = savedModel_;
        }
        if (first_ != nullptr) first_->model = firstModel_;
        SoldierTest::TearDown();
    }
    // Returns a reference, so the signal word, state number and handler read through it are the
    // live ones after a transition.
    StateRecord& R() { return soldier_->human.State; }
    // Enters a kind with the signal word the step would hold.
    void Enter(int32_t kind, int32_t signals) {
        // Written before the state is set because an enter may read it, as kind 0 does to choose
        // its stance.
        R().bStateSignal = signals;
        StateRecord_SetState(&R(), Task(), kind);
    }
    // Runs the current state's update once on a signal word.
    void Update(int32_t signals) {
        // Overwrites the word, so no command of an earlier update carries over.
        R().bStateSignal = signals;
        // Calls the handler installed at this moment. After a transition the next call therefore
        // runs the new state's update.
        R().handler(&R(), Task());
    }

    // --- Driven through the soldier's own step ---
    void UseOwnTables() { R().enterTable = HumanSoldier_GetEnterTable(); }
    // One body step: the brain's speed factor, then HumanUpdate with these channels (all others 0).
    void StepAt(float factor, std::initializer_list<stest::Channel> set = {}) {
        // Starts zeroed, so a channel missing from the list counts as released. That is how a step
        // with no list drops a command held in the step before.
        float channels[HUMAN_CHANNELS] = {};
        for (const stest::Channel& c : set) channels[c.first] = c.second;
        // Set on each step, since the moving states scale their distance by it and SetUp's 1.0
        // would otherwise stay in force.
        soldier_->vMoveSpeedFactor = factor;
        HumanUpdateData data{channels};
        Task_SendEvent(Task(), HumanSoldier_GetUpdateEvent(), &data);
    }
    // Returns a copy, so a position taken before a step can be compared with the one after it.
    Vec3d Where() { return *Human_GetPosition(H()); }

    // --- A held weapon whose table, built for the soldier's model, names its full-body entries ---
    void Hold(const char* id) {
        // Gives the weapon with a count of 1, then makes it the active one directly, without a
        // change of weapon being played. It returns void because the ASSERT macros need that.
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler_, id, 1));
        handler_->active = WeaponHandler_FindWeapon(handler_, id);
        ASSERT_NE(handler_->active, nullptr);
        ASSERT_NE(handler_->active->weapon, nullptr);
    }
    // Entries 3 and 4 of the held weapon's second table become the model's
    // "stand" under the given names; the first table is left unbuilt for it.
    void NameFullBodyEntries(const char* walkName, const char* runName) {
        // The records changed below belong to the weapon type, not to the fixture, which is why
        // they are saved and put back.
        WeaponType* weapon = handler_->active->weapon;
        // Saves only on the first call, with a null table_ as the mark. A second call, as from a
        // test that loops over names, would otherwise save pointers to walk_ and run_ as if they
        // were the original entries.
        if (table_ == nullptr) {
            table_ = reinterpret_cast<WeaponTypeAnim*>(weapon->animTables[1]);
            ASSERT_NE(table_, nullptr);
            saved_[0] = table_->entries[3];
            saved_[1] = table_->entries[4];
            savedModel_ = table_->model;
        }
        // The first table is the player model's: built for the soldier's model by
        // an earlier test of the process, it is set aside until the test ends.
        auto* first = reinterpret_cast<WeaponTypeAnim*>(weapon->animTables[0]);
        // Set aside only if it carries the soldier's model, and only once, so that firstModel_
        // keeps the real pointer and not the null written here.
        if (first != nullptr && first_ == nullptr && first->model == H()->bone.boneTree) {
            first_ = first;
            firstModel_ = first->model;
            first->model = nullptr;
        }
        // Makes sure the first table no longer claims this model, which leaves the second table as
        // the one of the two that carries it.
        if (weapon->animTables[0] != nullptr) {
            ASSERT_NE(WeaponTypeAnim_GetModel(weapon->animTables[0]), H()->bone.boneTree);
        }
        // A real animation of the model serves as the base, so the renamed entries still describe
        // something the soldier can play. They are copies, so the model's own "stand" keeps its
        // name.
        AnimRecord* stand = ModelRes_FindAnim(H()->bone.boneTree, "stand");
        ASSERT_NE(stand, nullptr);
        walk_ = *stand;
        walk_.name = walkName;
        run_ = *stand;
        run_.name = runName;
        // Entry 3 is the walk and entry 4 the run. The table now points into the fixture, so these
        // entries are valid only until TearDown puts the old ones back.
        table_->entries[3] = &walk_;
        table_->entries[4] = &run_;
        table_->model = H()->bone.boneTree;
    }

    // Taken from the soldier in SetUp and not owned here.
    WeaponHandler* handler_ = nullptr;
    // The held weapon's second table once NameFullBodyEntries has run. Null means there is nothing
    // to restore.
    WeaponTypeAnim* table_ = nullptr;
    AnimRecord* saved_[2] = {nullptr, nullptr};
    const uint8_t* savedModel_ = nullptr;
    // The first table if its model was cleared, otherwise null. TearDown writes the model back
    // only when this is set.
    WeaponTypeAnim* first_ = nullptr;
    const uint8_t* firstModel_ = nullptr;
    // These hold the renamed copies. They are members and not locals because the table keeps
    // pointing at them after NameFullBodyEntries returns.
    AnimRecord walk_{};
    AnimRecord run_{};
};

// Fills a fresh, zeroed table instead of the shared one, where probes hide the slots the module
// leaves null.
TEST_F(SoldierMoveTest, FillsTheMovementAndPostureKindsAndNoOthers) {
    StateRecordFn table[MV_KINDS] = {};
    HumanSoldierMove_FillStates(table);
    for (int32_t kind = 0; kind < MV_KINDS; kind++) {
        bool own = false;
        for (int32_t k : hsmovetest_ownKinds) own = own || k == kind;
        // Compares both ways: a listed kind that was not filled fails, and so does an unlisted
        // kind that was. Kind 3 must be set, for instance, and kind 2 must be null.
        EXPECT_EQ(table[kind] != nullptr, own) << "kind " << kind;
    }
    // The two numbers share one enter, so the stance comes from the signals and not from the kind:
    // 102 entered without READY runs forward into 5 just as 0 does.
    EXPECT_EQ(table[0], table[102]) << "both stands enter alike";
}

// Enters the row's kind, updates once and compares where the machine ended. In rows with two
// commands the expected kind shows the priority: kind 0 on MV_LEFT | MV_FWD must give 24, so left
// is tested ahead of forward. Moving a test within a state's list can break such a row even if
// each command still works alone.
TEST_F(SoldierMoveTest, TransitionListsAreTestedInTheirOrder) {
    for (const HSMoveTestRow& row : hsmovetest_rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind << " entered on 0x" << std::hex << row.enterSignals
                                          << ", updated on 0x" << row.signals);
        Enter(row.kind, row.enterSignals);
        // Stops here if the enter itself moved on to another kind, since the update would then
        // test the wrong list.
        ASSERT_EQ(R().nStateState, row.kind);
        // The state number alone cannot tell staying from entering the same kind again, so the
        // handler is compared as well.
        const StateRecordFn before = R().handler;
        Update(row.signals);
        if (row.expected == MV_STAY) {
            EXPECT_EQ(R().nStateState, row.kind) << "stays";
            EXPECT_EQ(R().handler, before) << "stays in the same update";
        } else {
            EXPECT_EQ(R().nStateState, row.expected);
            // Covers kind 0 entered with READY and updated on MV_G | MV_FWD. Losing READY enters 0
            // again with the relaxed update, so the number stays 0 while the handler changes.
            if (row.expected == row.kind) {
                EXPECT_NE(R().handler, before) << "entered again with another update";
            }
        }
    }
}

// What an enter sets. -1: the field keeps the marker it had.
struct HSMoveTestEnterRow {
    int32_t kind;
    int32_t signals;
    // In the rows the standing and moving states give 0, kneeling and the rolls 1, and lying 2.
    int32_t pose;
    // 1 for the runs, the strafes and the backward run, 0 for the walk and the stands. The
    // kneeling and lying states leave the flag alone, which the rows mark with -1.
    int32_t running;
    int32_t stationary;  // 1 stationary, 0 moving, -1 untouched
    int32_t fullBody;    // the full-body bit after entering with it set
    int32_t mainKind;    // the kind put on the main controller
};

// Spoils the fields with marker values, enters each state once and checks which ones it wrote. No
// update runs, so whatever changed was changed by the enter.
TEST_F(SoldierMoveTest, EnterSetsPoseRunFlagMovementFullBodyAndAnimation) {
    const HSMoveTestEnterRow rows[] = {
        {0, MV_G, 0, 0, 1, 0, 0},     {0, MV_G | MV_READY, 0, 0, 1, 0, 103},  {102, MV_G | MV_READY, 0, 0, 1, 0, 103},
        {102, MV_G, 0, 0, 1, 0, 0},   {1, MV_G, 0, 0, 1, 1, 1},        {3, MV_G, 0, 1, 0, 1, 3},
        {5, MV_G, 0, 1, 0, 0, 5},     {6, MV_G, 0, 0, 0, 0, 7},        {8, MV_G, 1, -1, 0, 1, 8},
        {9, MV_G, 1, -1, 0, 1, 9},    {30, MV_G, 1, -1, 0, 1, 30},     {31, MV_G, 1, -1, 0, 1, 31},
        {19, MV_G, 0, 0, 1, 1, 19},   {20, MV_G, 0, 0, 1, 1, 20},      {21, MV_G, 2, -1, 1, 1, 21},
        {22, MV_G, 2, -1, 1, 1, 22},  {23, MV_G, 0, 1, 0, 1, 23},      {24, MV_G, 0, 1, 0, 1, 24},
        {25, MV_G, 0, 1, 0, 1, 25},   {26, MV_G, 0, 1, 0, 1, 26},      {27, MV_G, 1, -1, 1, 1, 28},
        {29, MV_G, 1, -1, 1, 1, 29},  {35, MV_G, 1, -1, 1, 1, 35},     {36, MV_G, 2, -1, -1, 1, 36},
        {37, MV_G, -1, -1, 1, 1, 37}, {38, MV_G, -1, -1, 1, 1, 38},    {39, 0, 0, 0, 0, 1, 39},
    };
    for (const HSMoveTestEnterRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind << " on 0x" << std::hex << row.signals);
        Human* h = H();
        // No enter sets 7 in these three fields, so a 7 found afterwards means the field was left
        // alone, while a 0 or 1 must have been written.
        h->ePose = 7;
        h->isRunning = 7;
        h->isDisableDeltaTranslation = 7;
        // Not zero, so a stationary state has to clear it to pass.
        h->tDeltaTranslation = Vec3{1.0f, 2.0f, 3.0f};
        // Set beforehand to catch the states that drop the bit: both stands, and the run and walk
        // when no matching weapon animation is at hand. A 1 in the row may mean set or kept; the
        // roll test starts from 0 to tell these apart.
        soldier_->nBodyAnimFlags = SOLDIER_BODYANIM_FULL;
        Enter(row.kind, row.signals);
        EXPECT_EQ(h->ePose, row.pose < 0 ? 7 : row.pose);
        EXPECT_EQ(h->isRunning, row.running < 0 ? 7 : row.running);
        // A stationary state must both disable the movement and clear what was already stored for
        // the step. A moving state only has to enable it, as its update supplies the distance.
        // Kind 36 touches neither.
        if (row.stationary == 1) {
            EXPECT_EQ(h->isDisableDeltaTranslation, 1);
            EXPECT_EQ(h->tDeltaTranslation.x, 0.0f);
            EXPECT_EQ(h->tDeltaTranslation.y, 0.0f);
            EXPECT_EQ(h->tDeltaTranslation.z, 0.0f);
        } else if (row.stationary == 0) {
            EXPECT_EQ(h->isDisableDeltaTranslation, 0);
        } else {
            EXPECT_EQ(h->isDisableDeltaTranslation, 7);
            EXPECT_EQ(h->tDeltaTranslation.y, 2.0f);
        }
        // The row's 1 is compared with the masked bit itself, which relies on
        // SOLDIER_BODYANIM_FULL having the value 1.
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, uint32_t(row.fullBody));
        // The animation kind is not always the state's number: the combat stand plays 103, the
        // walk 7 and the kneel 28.
        EXPECT_EQ(h->anim.nMainAnimKind, row.mainKind);
    }
}

// Starts with the bit clear, so finding it set proves that the roll's enter took the full body.
// Kind 27 keeps the bit if it is entered with it, as the enter rows show, so the roll's own update
// must release it before changing state.
TEST_F(SoldierMoveTest, RollsStartFullBodyAndGiveTheLayerBackKneeling) {
    for (int32_t kind : {8, 9, 30, 31}) {
        SCOPED_TRACE(kind);
        soldier_->nBodyAnimFlags = 0;
        Enter(kind, MV_G);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, SOLDIER_BODYANIM_FULL);
        Update(MV_G | MV_DONE);
        EXPECT_EQ(R().nStateState, 27);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u);
    }
}

// The step's movement of a moving state: speed, heading, and whether the brain's factor applies.
struct HSMoveTestSpeedRow {
    int32_t kind;
    // For kind 3 this is MV_G alone, on which the state goes on to 5 after setting its movement.
    int32_t signals;  // keeps the state (the panic run moves before it leaves)
    // The movement expected in the step, with left as negative x and backward as negative y.
    float x, y;       // at factor 0.5, facing +y
};

TEST_F(SoldierMoveTest, MovingStatesSetSpeedAndHeadingOfTheStep) {
    // Distances covered in one step at factor 1. At 0.5 the run should give 229.376 and the walk
    // 102.4, while the panic run and the rolls keep their full values.
    constexpr float run = 458.752f, strafe = 267.60532f, walk = 204.8f, roll = 382.29333f;
    const HSMoveTestSpeedRow rows[] = {
        {5, MV_G | MV_FWD, 0.0f, run * 0.5f},
        {23, MV_G | MV_FWD | MV_READY, 0.0f, run * 0.5f},
        {6, MV_G | MV_FWD | MV_WALK, 0.0f, walk * 0.5f},
        {24, MV_G | MV_LEFT | MV_READY, -strafe * 0.5f, 0.0f},
        {25, MV_G | MV_RIGHT | MV_READY, strafe * 0.5f, 0.0f},
        {26, MV_G | MV_BACK | MV_READY, 0.0f, -run * 0.5f},
        {3, MV_G, 0.0f, run},  // the panic run ignores the factor
        {8, MV_G, -roll, 0.0f},  // so do the rolls
        {30, MV_G, -roll, 0.0f},
        {9, MV_G, roll, 0.0f},
        {31, MV_G, roll, 0.0f},
    };
    for (const HSMoveTestSpeedRow& row : rows) {
        SCOPED_TRACE(row.kind);
        // Any factor other than 1 would do: at 1 a state that ignores the factor could not be told
        // from one that applies it.
        soldier_->vMoveSpeedFactor = 0.5f;
        Enter(row.kind, MV_G);
        // Cleared after the enter, so the values read below come from the update.
        H()->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
        Update(row.signals);
        EXPECT_NEAR(H()->tDeltaTranslation.x, row.x, 1e-3f);
        EXPECT_NEAR(H()->tDeltaTranslation.y, row.y, 1e-3f);
        EXPECT_EQ(H()->tDeltaTranslation.z, 0.0f);
        // Must hold for the panic run too, which by now has entered 5, another moving state.
        EXPECT_EQ(H()->isDisableDeltaTranslation, 0);
    }
}

// The update that finds MV_FWD gone enters kind 0, whose enter disables the movement and clears
// the distance. If the run set its distance after that change, the soldier would slide one step
// further.
TEST_F(SoldierMoveTest, ARunnerWhoseForwardDropsStandsStillInTheSameUpdate) {
    Enter(5, MV_G);
    Update(MV_G | MV_FWD);
    // Proves there was movement to clear, without which the checks below would pass on a soldier
    // that never ran.
    ASSERT_GT(H()->tDeltaTranslation.y, 0.0f);
    Update(MV_G);
    EXPECT_EQ(R().nStateState, 0);
    EXPECT_EQ(H()->isDisableDeltaTranslation, 1) << "no movement in this step";
    EXPECT_EQ(H()->tDeltaTranslation.y, 0.0f);
}

// MV_G without MV_DONE keeps state 22, so the step read afterwards is the one used while getting
// up, not that of the stand which follows.
TEST_F(SoldierMoveTest, GettingUpFromLyingPlaysAtDoubleSpeed) {
    Enter(22, MV_G);
    AnimController* main = H()->anim.pMainAnimController;
    ASSERT_NE(main, nullptr);
    Update(MV_G);
    EXPECT_EQ(H()->anim.pMainAnimController->step, 2 * AnimController_GetBaseStep());
}

// Follows one fall from its enter through a step in the air to the landing. The two vectors start
// with different x values, 100 and 458.752, so the check after the enter shows that the falling
// speed is taken from tTotalSpeed and not from the step's movement.
TEST_F(SoldierMoveTest, FallDragsAndPullsDownThenLandsStanding) {
    H()->tTotalSpeed = Vec3{100.0f, 0.0f, 0.0f};
    H()->tDeltaTranslation = Vec3{458.752f, 0.0f, 0.0f};
    Enter(39, 0);
    EXPECT_EQ(H()->tSpeed.x, 100.0f) << "the fall carries on at the last movement";
    EXPECT_EQ(H()->tDeltaTranslation.x, 0.0f) << "and nothing more in the step it starts";
    Update(0);
    EXPECT_EQ(R().nStateState, 39);
    // One step in the air takes a hundredth off the sideways speed, 100 to 99, while the downward
    // speed grows from 0 to about 83.89.
    EXPECT_NEAR(H()->tSpeed.x, 99.0f, 1e-4f);
    EXPECT_NEAR(H()->tSpeed.z, -83.89f, 0.01f);
    // Static because the ground probe keeps a pointer to it, which must stay valid after the test
    // body returns.
    static GameMaterial hsmovetest_ground{};  // a ground whose landing sound the mission does not define
    std::snprintf(hsmovetest_ground.landSound, sizeof(hsmovetest_ground.landSound), "%s", "land_gravel");
    H()->groundProbe.material = &hsmovetest_ground;
    // The ground bit ends the fall: the soldier goes to the stand and both the sideways and the
    // downward speed are cleared, so nothing of the fall carries into the next step.
    Update(MV_G);
    EXPECT_EQ(R().nStateState, 0);
    EXPECT_EQ(H()->tSpeed.x, 0.0f);
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
}


// Whether the run and the walk go full body for a weapon and the names of its entries 3 and 4.
struct HSMoveTestFullBodyRow {
    // Written into the weapon type for the row, so one held rifle can stand for several classes.
    int32_t weaponClass;  // the held rifle's class for the case
    const char* walkName;
    const char* runName;
    bool walkFull, runFull;
};

// A state goes full body when its entry's name holds the word that fits the weapon. In the class 1
// row the walk names the pistol and counts, while the run names the rifle and does not. Class 4
// gets neither, even with a run named for the grenade. The walk and run are judged separately,
// each by its own entry.
TEST_F(SoldierMoveTest, RunAndWalkGoFullBodyOnlyWithAnimationsMadeForTheWeapon) {
    const HSMoveTestFullBodyRow rows[] = {
        {0, "civilian_walk_rifle", "stand_run_fwd_full_rifle", true, true},
        {2, "civilian_walk", "stand_run_fwd_full_rifle", false, true},  // shotguns run as rifles
        {0, "stand_lowerbody", "stand_run_fwd_full", false, false},
        {1, "civilian_walk_pistol", "stand_run_fwd_full_rifle", true, false},
        {3, "civilian_walk_knife", "stand_run_fwd_full_knife", true, true},
        {4, "civilian_walk_rifle", "stand_run_fwd_full_grenade", false, false},
    };
    Hold("WEAPON_ID_RIFLE");
    WeaponType* weapon = handler_->active->weapon;
    // Class and name are kept because the rows change the weapon type itself, which is not rebuilt
    // for the next test.
    const int32_t weaponClass = weapon->weaponClass;
    char animationName[sizeof(weapon->animationName)];
    std::memcpy(animationName, weapon->animationName, sizeof(animationName));
    std::snprintf(weapon->animationName, sizeof(weapon->animationName), "%s", "xm8");  // no row names it
    for (const HSMoveTestFullBodyRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "class " << row.weaponClass << " " << row.walkName << " "
                                          << row.runName);
        weapon->weaponClass = row.weaponClass;
        NameFullBodyEntries(row.walkName, row.runName);
        // Clear before the run, so the bit can only come from the run's enter.
        soldier_->nBodyAnimFlags = 0;
        Enter(5, MV_G);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, row.runFull ? SOLDIER_BODYANIM_FULL : 0u);
        // The run plays kind 4 when it takes the full body and 5 when it leaves the upper body
        // free.
        EXPECT_EQ(H()->anim.nMainAnimKind, row.runFull ? 4 : 5);
        Update(MV_G);
        EXPECT_EQ(R().nStateState, 0);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u) << "dropped before the change";
        // Set before the walk, the opposite of the run above, so a walk without a matching
        // animation has to clear the bit. The walk plays kind 7 in both cases.
        soldier_->nBodyAnimFlags = SOLDIER_BODYANIM_FULL;
        Enter(6, MV_G);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, row.walkFull ? SOLDIER_BODYANIM_FULL : 0u);
        EXPECT_EQ(H()->anim.nMainAnimKind, 7);
    }
    // Reached even if a check in the loop fails: EXPECT carries on, and an ASSERT inside
    // NameFullBodyEntries returns from that helper only.
    weapon->weaponClass = weaponClass;
    std::memcpy(weapon->animationName, animationName, sizeof(animationName));
}

// The run's name contains none of the class words used in the rows above, so the match must come
// from the weapon's own name. "Carbine" against "carbine" also shows that upper and lower case are
// treated alike.
TEST_F(SoldierMoveTest, AWeaponsOwnAnimationNameCountsLikeItsClassWord) {
    Hold("WEAPON_ID_RIFLE");
    WeaponType* weapon = handler_->active->weapon;
    char saved[sizeof(weapon->animationName)];
    std::memcpy(saved, weapon->animationName, sizeof(saved));
    std::snprintf(weapon->animationName, sizeof(weapon->animationName), "%s", "Carbine");
    NameFullBodyEntries("civilian_walk", "stand_run_fwd_full_carbine");
    Enter(5, MV_G);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, SOLDIER_BODYANIM_FULL);
    std::memcpy(weapon->animationName, saved, sizeof(saved));
}

// Signal and channel are set side by side because Update writes only the signal word and skips the
// step that would bring them together. With FIRE held, the end of the animation does not end the
// state; without it, MV_DONE leads back to lying.
TEST_F(SoldierMoveTest, LyingFireKeepsFiringWhileChannelSixHolds) {
    Hold("WEAPON_ID_RIFLE");
    Enter(37, MV_G);
    H()->avChannel[SOLDIER_CHANNEL_FIRE] = 1.0f;
    Update(MV_G | MV_FIRE | MV_DONE);
    EXPECT_EQ(R().nStateState, 37) << "the animation ended but FIRE holds";
    EXPECT_EQ(handler_->slots[0].pullStarted, 1) << "the trigger is pulled";
    // Wipes the pull recorded by the first update, so a 1 found later could only come from the
    // second.
    handler_->slots[0] = FireTypeState{};
    H()->avChannel[SOLDIER_CHANNEL_FIRE] = 0.0f;
    Update(MV_G | MV_DONE);
    EXPECT_EQ(R().nStateState, 36);
    EXPECT_EQ(handler_->slots[0].pullStarted, 0) << "no pull once channel 6 is clear";
}

TEST_F(SoldierMoveTest, LyingReloadReloadsWhenItsAnimationEnds) {
    Hold("WEAPON_ID_RIFLE");
    // Emptied first, so any round found later was put there by the reload.
    handler_->active->clip[0] = 0;
    Enter(38, MV_G);
    Update(MV_G);
    EXPECT_EQ(handler_->active->clip[0], 0) << "not before the animation ends";
    // The update that sees MV_DONE both fills the clip and returns to 36. Leaving the state
    // earlier, by a hit for example, is a different branch of its list.
    Update(MV_G | MV_DONE);
    EXPECT_EQ(R().nStateState, 36);
    EXPECT_GT(handler_->active->clip[0], 0);
}


// The blender's length is the fade time: 2400 is half a second and 0 switches at once. The cases
// run so that the expected value changes between most of them, which keeps an old length from
// passing for a new one.
TEST_F(SoldierMoveTest, StandFadesInOnlyWhenTheBrainAsksForASmoothStandAndTheTurnAlways) {
    AnimBlender* blender = H()->anim.pMainBlender;
    ASSERT_NE(blender, nullptr);
    Enter(1, MV_G);
    EXPECT_EQ(blender->length, 2400) << "half a second into the turn";

    HumanAI* brain = brain_;
    ASSERT_NE(brain, nullptr);
    QTask* brainTask = H()->pHumanAI;
    // The link is taken away to test a soldier with no brain, which the stand's enter must cope
    // with. It is put back before the flag is tried, since the flag is read through it.
    H()->pHumanAI = nullptr;
    Enter(0, MV_G);
    EXPECT_EQ(blender->length, 0) << "no brain: at once";
    H()->pHumanAI = brainTask;
    brain->isSmoothStand = 0;
    Enter(0, MV_G);
    EXPECT_EQ(blender->length, 0);
    brain->isSmoothStand = 1;
    Enter(0, MV_G);
    EXPECT_EQ(blender->length, 2400);
    // The smooth flag is still 1 here, so the 0 comes from the combat stance and not from the
    // brain.
    Enter(102, MV_G | MV_READY);
    EXPECT_EQ(blender->length, 0) << "the combat stand does not fade";
}


// Drives the whole step, so signals come from channels and the distance is read from the soldier's
// position instead of a movement field.
TEST_F(SoldierMoveTest, ChannelFourRunsAtRunSpeedTimesTheFactorAndStopsInTheStepItDrops) {
    UseOwnTables();
    soldier_->isWalkMode = 0;  // the brain asks for a run
    // Two idle steps let the soldier settle, so the ground bit is set before the run is asked for.
    // Without that bit the stand would go to the fall first.
    StepAt(1.0f);
    StepAt(1.0f);
    ASSERT_EQ(R().nStateState, 0);
    ASSERT_NE(R().bStateSignal & MV_G, 0) << "standing on the floor";
    // This step changes from the stand to the run. The distance is measured over the next one,
    // which begins and ends in state 5.
    StepAt(0.75f, {{SOLDIER_CHANNEL_FWD, 1.0f}});
    ASSERT_EQ(R().nStateState, 5);
    const Vec3d before = Where();
    StepAt(0.75f, {{SOLDIER_CHANNEL_FWD, 1.0f}});
    EXPECT_EQ(R().nStateState, 5);
    const Vec3d after = Where();
    // At factor 0.75 one step covers 458.752 * 0.75 = 344.064 along y.
    EXPECT_NEAR(after.y - before.y, 458.752 * 0.75, 0.01);
    EXPECT_NEAR(after.x - before.x, 0.0, 0.01);
    StepAt(0.75f);
    EXPECT_EQ(R().nStateState, 0);
    EXPECT_NEAR(Where().y, after.y, 0.01) << "no movement in the step FWD dropped";
}


// With an unknown model there is no main animation controller, so the enters must manage without
// one. The test passes if the states still change and nothing reads through the null pointer.
TEST_F(SoldierMoveTest, ASoldierWithoutASkinnedModelStillChangesState) {
    UseOwnTables();
    HumanSoldier* bare = MakeSoldier(40960.0, 0.0, 0.0, 0.0f, "no_such_model");
    ASSERT_EQ(bare->human.anim.pMainAnimController, nullptr);
    // The event data points at this array, so the crouch set further down is seen by the second
    // event without building the data again.
    float channels[HUMAN_CHANNELS] = {};
    HumanUpdateData data{channels};
    QTask* task = &bare->human.bone.model.base.obj.task;
    Task_SendEvent(task, HumanSoldier_GetUpdateEvent(), &data);
    EXPECT_EQ(bare->human.State.nStateState, 0);
    channels[SOLDIER_CHANNEL_CROUCH] = 1.0f;
    // Put in by hand because the stand tests the ground before the crouch: without the bit the
    // soldier would go to 39 and not to 19.
    bare->human.State.bStateSignal |= MV_G;
    Task_SendEvent(task, HumanSoldier_GetUpdateEvent(), &data);
    EXPECT_EQ(bare->human.State.nStateState, 19);
}

// Walks through the chains that need real animation ends: 0, 19, 27, then 20 back to 0, and later
// 27, 35, 36. No MV_DONE is given by hand, so StepUntil waits for each animation to finish, within
// 300 steps.
TEST_F(SoldierMoveTest, AKneelingSoldierStandsUpBeforeItMovesAndLiesDownThroughKneelToLie) {
    UseOwnTables();
    const stest::Channel crouch{SOLDIER_CHANNEL_CROUCH, 1.0f};
    Steps(2);
    ASSERT_EQ(R().nStateState, 0);
    Step({crouch});
    EXPECT_EQ(R().nStateState, 19);
    // Crouch stays held while waiting, since a kneeling soldier whose crouch drops, with room
    // above, goes on to stand up.
    EXPECT_TRUE(StepUntil([&] { return R().nStateState == 27; }, 300, {crouch})) << "kneels when the animation ends";
    EXPECT_EQ(H()->ePose, 1);
    Step({crouch, {SOLDIER_CHANNEL_FWD, 1.0f}});
    EXPECT_EQ(R().nStateState, 20) << "stands up first";
    EXPECT_TRUE(StepUntil([&] { return R().nStateState == 0; }, 300)) << "then stands";
    Step({crouch});
    EXPECT_TRUE(StepUntil([&] { return R().nStateState == 27; }, 300, {crouch}));
    // Crouch and lie are pressed together, and lie wins because the kneel tests it first. From
    // then on only lie is held, which is what keeps state 36 from getting up again.
    Step({crouch, {SOLDIER_CHANNEL_LIE, 1.0f}});
    EXPECT_EQ(R().nStateState, 35);
    EXPECT_TRUE(StepUntil([&] { return R().nStateState == 36; }, 300, {{SOLDIER_CHANNEL_LIE, 1.0f}}));
    EXPECT_EQ(H()->ePose, 2);
}

}  // namespace
