// Squad voices: the table, the speaking rules and a squad's list of started voices.
#include "ai/aivoice.h"

#include <cstdio>
#include <cstdlib>

#include "ai/airoutines.h"
#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/random.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "humans/human.h"
#include "script/script_symbols.h"

namespace {

// One row per voice. Several rows repeat a sample so that all four slots are filled, which lets a
// drawn index be used without knowing how many different samples the voice has.
struct AIVoiceRow {
    const char* constant;
    const char* samples[AIVOICE_SAMPLES];
    // When true, the voice is refused in a squad that counts exactly one member.
    bool needsListener;
};

// The row index is the voice number and also the value scripts get for the constant, so the rows
// must stay in the order of the AIVOICE_ numbers in the header.
const AIVoiceRow aivoice_table[AIVOICE_COUNT] = {
    {"AIVoice_HurryUp", {"GV_01", "GV_02", "GV_01", "GV_02"}, true},
    {"AIVoice_Acknowledge", {"GV_05", "GV_06", "GV_07", "GV_05"}, true},
    {"AIVoice_HoldArea", {"GV_11", "GV_11", "GV_11", "GV_11"}, true},
    {"AIVoice_SearchArea", {"GV_13", "GV_13", "GV_13", "GV_13"}, true},
    {"AIVoice_RaiseAlarm", {"GV_15", "GV_16", "GV_17", "GV_15"}, false},
    {"AIVoice_ManStationaryGun", {"GV_19", "GV_19", "GV_19", "GV_19"}, true},
    {"AIVoice_EnemySpotted", {"GV_26", "GV_27", "GV_26", "GV_27"}, false},
    {"AIVoice_EnemyFound", {"GV_30", "GV_31", "GV_30", "GV_31"}, false},
    {"AIVoice_EnemyDetected", {"GV_34", "GV_35", "GV_36", "GV_34"}, false},
    {"AIVoice_GunShotHeard", {"GV_40", "GV_41", "GV_40", "GV_41"}, false},
    {"AIVoice_WhatsThat", {"GV_47", "GV_48", "GV_47", "GV_48"}, false},
    {"AIVoice_Engaging", {"GV_62", "GV_63", "GV_64", "GV_66"}, true},
    {"AIVoice_Grenade", {"GV_75", "GV_76", "GV_75", "GV_76"}, true},
    {"AIVoice_LostTarget", {"GV_80", "GV_81", "GV_82", "GV_80"}, false},
    {"AIVoice_TakeCover", {"GV_84", "GV_84", "GV_84", "GV_84"}, true},
    {"AIVoice_Stop", {"GV_49", "GV_49", "GV_49", "GV_49"}, false},
    {"AIVoice_BackToIdle", {"GV_87", "GV_88", "GV_89", "GV_90"}, false},
    {"AIVoice_FalseAlarm", {"GV_91", "GV_92", "GV_93", "GV_94"}, false},
    {"AIVoice_ManDown", {"GV_60", "GV_60", "GV_60", "GV_60"}, false},
};

// The step each voice was last said by any squad; -1 never.
int32_t aivoice_lastSpoken[AIVOICE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1};

bool AIVoice_InTable(int32_t voice) { return voice >= 0 && voice < AIVOICE_COUNT; }

// Gives up the references an entry holds and nulls them. With stop set the sound task is deleted
// first, because it is reached through the reference released just after.
void AIVoice_ReleaseEntry(AISquadVoice* e, bool stop) {
    if (stop) {
        if (QTask* sound = QTaskRef_GetTask(e->sound)) Task_Delete(sound);
    }
    if (e->sound != nullptr) Task_ReleaseRef(e->sound);
    if (e->speaker != nullptr) Task_ReleaseRef(e->speaker);
    e->sound = nullptr;
    e->speaker = nullptr;
}

}  // namespace

void AIVoice_Register() {
    AIVoice_ClearAllLastSpoken();
    for (int32_t v = 0; v < AIVOICE_COUNT; v++) Script_RegisterIntConstant(aivoice_table[v].constant, v);
}

void AIVoice_Unregister() {
    // Counts down from 18 to 0, the reverse of registration.
    for (int32_t v = AIVOICE_COUNT; v-- > 0;) {
        ScriptSymbol* symbol = nullptr;
        // Looked up first, so a constant that is not registered is passed over.
        if (Script_FindSymbol(aivoice_table[v].constant, &symbol)) Script_RemoveSymbol(aivoice_table[v].constant);
    }
}

const char* AIVoice_SampleName(int32_t voice, int32_t sample) {
    if (!AIVoice_InTable(voice) || sample < 0 || sample >= AIVOICE_SAMPLES) return nullptr;
    return aivoice_table[voice].samples[sample];
}

bool AIVoice_NeedsListener(int32_t voice) { return AIVoice_InTable(voice) && aivoice_table[voice].needsListener; }

const char* AIVoice_ConstantName(int32_t voice) {
    return AIVoice_InTable(voice) ? aivoice_table[voice].constant : nullptr;
}

int32_t AIVoice_LastSpoken(int32_t voice) { return AIVoice_InTable(voice) ? aivoice_lastSpoken[voice] : -1; }

void AIVoice_ClearAllLastSpoken() {
    for (int32_t& step : aivoice_lastSpoken) step = -1;
}

void AIVoice_ClearLastSpoken(int32_t voice) {
    if (AIVoice_InTable(voice)) aivoice_lastSpoken[voice] = -1;
}

// Out-of-range numbers go to the nearest end: -5 gives 0 and 19 gives 18.
int32_t AIVoice_Clamp(int32_t voice) {
    if (voice < 0) return 0;
    return voice >= AIVOICE_COUNT ? AIVOICE_COUNT - 1 : voice;
}

// Level id 347 has digit sum 14, which is even, so the variant is 1; id 12 has sum 3 and gives 2.
// A member without a human or a level id counts as id 0 and gets 1.
int32_t AIVoice_Variant(HumanAI* member) {
    const int id = member != nullptr && member->human != nullptr ? LevelQTaskID_Find(member->human) : -1;
    int64_t n = id < 0 ? 0 : id;
    int32_t sum = 0;
    while (n > 0) {
        sum += int32_t(n % 10);
        n /= 10;
    }
    return 1 + (sum & 1);
}

bool AIVoice_SoundName(int32_t voice, int32_t sample, int32_t variant, char* out, int size) {
    const char* name = AIVoice_SampleName(voice, sample);
    if (name == nullptr || out == nullptr || size <= 0) return false;
    const int n = std::snprintf(out, size_t(size), "%s_%.2d", name, variant);
    // snprintf returns the length the whole name needs, so a result of size or more means it was
    // cut. "GV_26_02" has 8 characters and needs a buffer of at least 9.
    return n > 0 && n < size;
}

// The checks run before anything is changed, so a refused call leaves the quiet time and the
// random sequence as they were.
QTask* AISquad_Say(int32_t voice, AISquad* squad, HumanAI* member) {
    const LevelFlow* flow = LevelFlow_GetCurrent();
    if (member == nullptr || squad == nullptr || flow == nullptr || !AIVoice_InTable(voice)) return nullptr;
    const int32_t now = flow->tick;
    const int32_t last = aivoice_lastSpoken[voice];
    // A voice said at step 1000 is refused up to step 1149 and allowed from 1150. A stored step
    // later than now is refused too, as the difference is negative, so the steps must be cleared
    // when the tick count starts over.
    if (last >= 0 && now - last < AIVOICE_QUIET_STEPS) return nullptr;
    if (aivoice_table[voice].needsListener && AISquad_CountMembers(&squad->task) == 1) return nullptr;
    const Human* human = member->human != nullptr ? HumanAI_GetHuman(member) : nullptr;
    if (human == nullptr || human->isDead || HumanAI_GetSoldierStatus(member) != 0) return nullptr;
    // Stamped before the sound is started, so the quiet time runs for all squads even if no sound
    // comes of this call.
    aivoice_lastSpoken[voice] = now;
    RandomState* random = Game_GetLevelRandom();
    const int32_t sample = random != nullptr ? int32_t(Random_Range(random, AIVOICE_SAMPLES)) : 0;
    char name[AIVOICE_NAME_SIZE + 8];
    if (!AIVoice_SoundName(voice, sample, AIVoice_Variant(member), name, int(sizeof(name)))) return nullptr;
    return AISquad_KeepVoice(member, squad, HumanAI_PlayVoice(name, member, 1));
}

QTask* AISquad_KeepVoice(HumanAI* member, AISquad* squad, QTask* sound) {
    if (sound == nullptr) return nullptr;
    if (!AISquad_AddVoice(member, squad, sound)) {
        Task_Delete(sound);
        return nullptr;
    }
    return sound;
}

// On false no reference has been taken and the sound still belongs to the caller;
// AISquad_KeepVoice deletes it in that case.
bool AISquad_AddVoice(HumanAI* member, AISquad* squad, QTask* sound) {
    if (squad == nullptr || sound == nullptr || squad->voiceCount >= AISQUAD_MAX_VOICES || squad->voiceCount < 0) {
        return false;
    }
    AISquadVoice& e = squad->voices[squad->voiceCount++];
    e.speaker = member != nullptr ? Task_NewRef(&member->task) : nullptr;
    e.sound = Task_NewRef(sound);
    return true;
}

void AISquad_PruneVoices(AISquad* squad) {
    if (squad == nullptr) return;
    if (squad->voiceCount > AISQUAD_MAX_VOICES) squad->voiceCount = AISQUAD_MAX_VOICES;
    // Walks from the end because a removed entry is replaced by the last one, which this pass has
    // already checked.
    for (int32_t i = squad->voiceCount - 1; i >= 0; i--) {
        AISquadVoice& e = squad->voices[i];
        QTask* speakerTask = QTaskRef_GetTask(e.speaker);
        HumanAI* speaker = speakerTask != nullptr ? HumanAI_FromTask(speakerTask) : nullptr;
        const Human* human = speaker != nullptr ? HumanAI_GetHuman(speaker) : nullptr;
        // A speaker whose task or human is gone counts as dead, so its sound is cut off as well.
        const bool dead = human == nullptr || human->isDead;
        const bool ended = QTaskRef_GetTask(e.sound) == nullptr;
        if (!dead && !ended) continue;
        AIVoice_ReleaseEntry(&e, dead);
        squad->voiceCount--;
        if (i != squad->voiceCount) {
            e = squad->voices[squad->voiceCount];
            // The moved entry's references now belong to slot i; the old slot is blanked so that
            // they are not held, and later released, twice.
            squad->voices[squad->voiceCount] = AISquadVoice{};
        }
    }
}

void AISquad_DeleteVoices(AISquad* squad) {
    if (squad == nullptr) return;
    // The second bound keeps the loop inside the array if the count is larger than the list can
    // hold.
    for (int32_t i = 0; i < squad->voiceCount && i < AISQUAD_MAX_VOICES; i++) {
        AIVoice_ReleaseEntry(&squad->voices[i], true);
    }
    squad->voiceCount = 0;
}
