// Multiplayer missions: the Network_Mission and Network_Objective task
// types, the objective chain that the server decides, the money, bomb and
// radio it hands out, the round and map ends, the warm-up round and the
// mission's state texts.
#include "game/netmission.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/computerhilight.h"
#include "game/game.h"
#include "game/mission.h"
#include "game/radiocom.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "net/teammanager.h"
#include "script/script_symbols.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

// Runs a multiplayer round as a chain of objectives under one mission task. The mission must be
// created before its objectives, because it resets the counter that numbers them. On the server
// each mission run ends by running its children, and the objective whose number equals
// NetMission_eCurrentObjective tests its expressions, pays the teams and calls
// NetObjective_Complete, which moves that number on or sets it to 0. Clients reach the same
// function through NetMission_ReceiveObjective. At 0 the server settles the round, and it reloads
// the level when the end countdown runs out.
uint16_t Network_Mission_Type = QTASK_TYPE_UNDEFINED;
uint16_t Network_Objective_Type = QTASK_TYPE_UNDEFINED;
int32_t NetMission_eCurrentObjective = 0;

namespace {

constexpr uint32_t NETMISSION_OBJT_CODE = NetMessage_Code("OBJT");
constexpr const char* NETMISSION_C4_ID = "WEAPON_ID_C4BOMB";
constexpr const char* NETMISSION_KNIFE_ID = "WEAPON_ID_KNIFE";
// The chat kind of the forced team change's line.
constexpr int32_t NETMISSION_CHAT_FORCED = 5;
constexpr int32_t NETMISSION_MS_PER_MINUTE = 60000;

// The program-wide state of the mission module.
struct NetMissionState {
    // Set by the mission's create and run handlers and cleared when that same mission is deleted,
    // so every reader has to expect null between levels.
    Network_Mission* current = nullptr;
    // The order number that the next created objective receives.
    int32_t objectiveCounter = 1;
    int32_t attackingTeam = -1;
    int32_t defendingTeam = -1;
    // Change this through Mission_SetWarmup, which keeps NetManager's play hold in step with it.
    int warmup = 0;
    // The server's announced times (a client's copy; -1 none).
    int32_t announcedStart = -1;
    int32_t announcedEnd = -1;
    // A client that took the times of the session it joins keeps the
    // warm-up flag they give at its first map load instead of alternating.
    int joinTimesTaken = 0;
    // Counted in runs of the mission, not in milliseconds: Mission_Run takes one off this and off
    // objectiveFlash each time.
    int32_t roundEndCountdown = 0;
    int32_t objectiveFlash = 0;
    QTask* bombIndicator = nullptr;
    int32_t bombResetTime = 0;
    NetMissionRadioSink radio = RadioCom_SendAutomaticEvent;
};
NetMissionState netmission;

ParamList* netmission_params;
ParamList* netmission_objectiveParams;

constexpr const char* NETMISSION_SCRIPT_NAMES[] = {"NetMission_eCurrentObjective", "NetObjective_NotifyWhoDidIt"};

Network_Mission* Mission_Of(QTask* task) { return reinterpret_cast<Network_Mission*>(task); }
Network_Objective* Objective_Of(QTask* task) { return reinterpret_cast<Network_Objective*>(task); }

// Accepts null. The range test keeps a type number that is not a usable one from reaching
// TaskType_IsA.
bool Mission_IsObjective(const QTask* task) {
    return task != nullptr && Network_Objective_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, Network_Objective_Type);
}

// The machine decides (local client id 0).
bool Mission_OnServer() { return NetManager_GetLocalClientID(nullptr) == 0; }

// Team 0 gives 1; every other value, -1 included, gives 0.
int32_t Mission_OtherTeam(int32_t team) { return team == 0 ? 1 : 0; }

// Wrapped difference of two network times, so that the clock may wrap.
int32_t Mission_TimeDiff(int32_t later, int32_t earlier) { return int32_t(uint32_t(later) - uint32_t(earlier)); }

// The configured warm-up (seconds): the server's own setting, a client's as the server announced it.
int32_t Mission_WarmupSetting() {
    // Without a network manager there is no session record to ask, so the local configuration
    // answers.
    return Mission_OnServer() || NetManager_Get() == nullptr ? NetworkConfig_Get()->warmup
                                                             : NetManager_GetSessionInfo()->warmup;
}

// Chooses its source as Mission_WarmupSetting does: the configuration on the server or without a
// network manager, the announced session value on a client.
int32_t Mission_TimeLimitMinutes() {
    return Mission_OnServer() || NetManager_Get() == nullptr ? NetworkConfig_Get()->objectiveTime
                                                             : NetManager_GetSessionInfo()->objectiveTimeSetting;
}

void Mission_SetWarmup(int flag) {
    netmission.warmup = flag != 0;
    NetManager_SetPlayHold(netmission.warmup);
}

// Called for objective 1 when its data is updated and again for each later objective that becomes
// current, so the attacking side can change within a round.
void Mission_SetAttacking(int32_t team) {
    netmission.attackingTeam = team;
    netmission.defendingTeam = team == 0 ? 1 : 0;
}

void Mission_Radio(int32_t team, int32_t kind, int32_t extra) {
    if (netmission.radio != nullptr) netmission.radio(NETMISSION_MISSION_CONTROL, team, kind, extra);
}

// Gives -1 on a machine without a local client, which callers treat as neither team.
int32_t Mission_LocalTeam() {
    const NetworkClient* local = NetManager_GetLocalClient();
    return local != nullptr ? local->team : -1;
}

// An expression's value as an integer narrowed to 8 bits; 0 without a valid one.
int32_t Mission_Value(LevelExpression* expression, QTask* task) {
    // These checks come before the evaluation because an objective's expressions are compiled on
    // the server only. Elsewhere, and for an empty or invalid text, the condition simply reads as
    // not met.
    if (expression->source == nullptr || expression->source[0] == '\0' || !LevelExpression_IsValid(expression)) {
        return 0;
    }
    return static_cast<int8_t>(Script_RealToInt(LevelExpression_Evaluate(expression, task)));
}

// Joins the task's unique name and a property with a dot: a task named A gives
// "A.isObjectiveComplete". Both output buffers must hold NETMISSION_SYMBOL_SIZE bytes.
void Mission_SymbolNames(QTask* task, const char* first, const char* second, char* a, char* b) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(a, NETMISSION_SYMBOL_SIZE, "%s.%s", unique, first);
    std::snprintf(b, NETMISSION_SYMBOL_SIZE, "%s.%s", unique, second);
}

// Looks the name up first, so an empty name or one that is already gone does nothing.
void Mission_RemoveSymbol(const char* name) {
    ScriptSymbol* existing = nullptr;
    if (name[0] != '\0' && Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
}

// --- Network_Objective ------------------------------------------------------------------------

void Objective_Create(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    LevelExpression_Init(&o->objective);
    LevelExpression_Init(&o->failed);
    // This is only the starting number. orderNumber is also a parameter, so the level's data can
    // put another in its place.
    o->orderNumber = netmission.objectiveCounter++;
    o->team = -1;
    o->time = 0;
    o->word = 0;
    o->whoDidIt = -1;
    o->needsBomb = 0;
    o->bombGiven = 0;
    o->isObjectiveComplete = 0;
    o->isObjectiveFailed = 0;
    o->symbolsRegistered = 0;
    o->symbolComplete[0] = o->symbolFailed[0] = '\0';
    SpawnArea_ResetAreaCounters();
}

// The symbols point at two integers inside the task, so they must be gone before the task's memory
// is. The flag makes a second call harmless, which Objective_Delete relies on.
void Objective_RemoveSymbols(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    if (!o->symbolsRegistered) return;
    Mission_RemoveSymbol(o->symbolComplete);
    Mission_RemoveSymbol(o->symbolFailed);
    o->symbolsRegistered = 0;
}

void Objective_RegisterSymbols(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    if (o->symbolsRegistered) return;
    Mission_SymbolNames(task, "isObjectiveComplete", "isObjectiveFailed", o->symbolComplete, o->symbolFailed);
    // A symbol of the same name may still be bound to another variable, so it is removed before
    // this task's own is registered. The names are kept in the task, and removal later uses
    // exactly those.
    Mission_RemoveSymbol(o->symbolComplete);
    Mission_RemoveSymbol(o->symbolFailed);
    Script_RegisterIntVariable(o->symbolComplete, &o->isObjectiveComplete);
    Script_RegisterIntVariable(o->symbolFailed, &o->isObjectiveFailed);
    o->symbolsRegistered = 1;
}

void Objective_Delete(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    // The event runs the handler for a task that has a level id; the direct call after it covers a
    // task that has none.
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    Objective_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&o->objective);
    LevelExpression_Free(&o->failed);
}

void Objective_UpdateInternalData(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    // The first objective's team opens the round as the attackers; later ones take over as
    // NetObjective_Complete reaches them.
    if (o->orderNumber == 1) Mission_SetAttacking(o->team);
    // The mission needs the bomb when any of its objectives does.
    if (task->parent != nullptr && task->parent->type == Network_Mission_Type && o->needsBomb) {
        Mission_Of(task->parent)->needsBomb = 1;
    }
    // Clients never evaluate these expressions, because Objective_Run returns early there, so they
    // do not compile them.
    if (Mission_OnServer()) {
        LevelExpression_Compile(&o->objective, task);
        LevelExpression_Compile(&o->failed, task);
    }
}

void Objective_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = netmission_objectiveParams; }

// The team's players in child order; the one at a random place gets the bomb
// when alive and not the local human (unless that one plays); otherwise the
// walk goes on to the next. NULL when none qualifies.
NetworkClient* Objective_ChooseBombCarrier(int32_t team) {
    // This count covers the same team that the walk below filters for, so the random place falls
    // inside the team and not among all clients.
    const int32_t players = TeamManager_CountPlayers(team);
    if (players <= 0) return nullptr;
    const int32_t r = int32_t(Random_Range(Game_GetLevelRandom(), uint32_t(players)));
    const int32_t localId = NetManager_GetLocalClientID(nullptr);
    int32_t position = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->team != team) continue;
        // With three players and r = 1, the first is passed over and the second is tested. If that
        // one is dead the third is tried, but the walk does not go back to the first. NULL then
        // leaves the bomb for a new draw at the next run.
        if (position++ < r) continue;
        QTask* human = NetworkClient_GetHuman(&c->header);
        if (human == nullptr || reinterpret_cast<Human*>(human)->isDead) continue;
        if (c->id == localId && NetManager_GetLocalMode() != NETMANAGER_MODE_PLAY) continue;
        return c;
    }
    return nullptr;
}

void Objective_GiveBomb(Network_Objective* o) {
    // Called at each run of the current objective, so these tests make it a single handout per
    // objective, never during a warm-up and not before the team has a player.
    if (!o->needsBomb || o->bombGiven || netmission.warmup || TeamManager_CountPlayers(o->team) <= 0) return;
    NetworkClient* carrier = Objective_ChooseBombCarrier(o->team);
    if (carrier == nullptr) return;
    NetEquipMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.kind = 0;
    m.value = C4Bomb_GetWeaponId();
    m.amount = NETMISSION_BOMB_AMOUNT;
    m.clientId = carrier->id;
    uint8_t out[NETMSG_EQUI_BYTES];
    NetEquip_Write(&m, out);
    // The message carries the carrier's id and goes to the other machines too, not to the carrier
    // alone.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_SendMessage(out, NETMSG_EQUI_BYTES, 0, c->id, NETMESSAGE_GUARANTEED);
    }
    if (App_IsDedicated()) NetManager_SendMessage(out, NETMSG_EQUI_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
    // Set only once a carrier was found and the messages were sent; until then each run tries
    // again.
    o->bombGiven = 1;
}

// The money and radio of a decided objective (the server's share).
void Objective_Pay(Network_Objective* o, bool completed) {
    const NetworkConfig* config = NetworkConfig_Get();
    const int32_t team = o->team;
    const int32_t other = Mission_OtherTeam(team);
    const bool radio = NetMission_eCurrentObjective != NETMISSION_SILENT_OBJECTIVE;
    if (completed) {
        // whoDidIt is -1 or may name a client that has left; then nobody gets the player's share,
        // but the teams are still paid.
        if (NetworkClient* who = NetManager_FindClient(o->whoDidIt)) Netshop_AddMoney(who, config->moneyPlayerObjWin);
        Netshop_AddTeamMoney(config->moneyTeamObjWin, team);
        Netshop_AddTeamMoney(config->moneyTeamObjLost, other);
        if (radio) Mission_Radio(team, NETMISSION_RADIO_OBJECTIVE, o->whoDidIt);
    } else {
        // A failed objective counts as a win for the other team: the two amounts change sides, and
        // the radio line goes to the other team.
        Netshop_AddTeamMoney(config->moneyTeamObjLost, team);
        Netshop_AddTeamMoney(config->moneyTeamObjWin, other);
        if (radio) Mission_Radio(other, NETMISSION_RADIO_OBJECTIVE, o->whoDidIt);
    }
}

// The level id names the objective to the receiver, which finds its own copy of the task by it.
// Client 0 is the server, which has applied the result already.
void Objective_SendResult(QTask* task, const Network_Objective* o, bool completed) {
    NetObjectiveMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.levelId = LevelQTaskID_Find(task);
    m.whoDidIt = o->whoDidIt;
    m.attack = completed ? 1 : 0;
    uint8_t out[NETMISSION_OBJT_BYTES];
    NetObjective_WriteMessage(&m, out);
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_SendMessage(out, NETMISSION_OBJT_BYTES, 0, c->id, NETMESSAGE_GUARANTEED);
    }
}

/*
Objective_Run: only the server and only the current objective: the bomb
handout, then both expressions (sticky). An objective whose flags both
become set in one step counts as failed, so that the chain goes on.
*/
void Objective_Run(QTask* task, void*) {
    Network_Objective* o = Objective_Of(task);
    if (!Mission_OnServer() || o->orderNumber != NetMission_eCurrentObjective) return;
    if (o->isObjectiveComplete || o->isObjectiveFailed) return;
    Objective_GiveBomb(o);
    o->isObjectiveComplete |= Mission_Value(&o->objective, task) != 0 ? 1 : 0;
    o->isObjectiveFailed |= Mission_Value(&o->failed, task) != 0 ? 1 : 0;
    if (!o->isObjectiveComplete && !o->isObjectiveFailed) return;
    // When both expressions hold, both flags are 1 and completed comes out false.
    const bool completed = o->isObjectiveComplete && !o->isObjectiveFailed;
    // NetObjective_Complete ignores an objective with either flag set, so both are cleared here
    // and that call then sets the one that applies.
    o->isObjectiveComplete = 0;
    o->isObjectiveFailed = 0;
    Objective_Pay(o, completed);
    NetObjective_Complete(task, o->whoDidIt, completed ? 1 : 0);
    // Comes after NetObjective_Complete, because it reads the flag set there to tell a completed
    // objective from a failed one.
    NetMission_AnnounceObjective(task);
    Objective_SendResult(task, o, completed);
}

// --- Network_Mission --------------------------------------------------------------------------

void Mission_Create(QTask* task, void*) {
    Network_Mission* m = Mission_Of(task);
    m->words[0] = m->words[1] = 0;
    m->endTime = 0;
    m->warmupEnd = 0;
    m->endCountdown = 0;
    m->started = 0;
    m->isMissionComplete = 0;
    m->isMissionFailed = 0;
    m->decided = 0;
    m->symbolsRegistered = 0;
    m->needsBomb = 0;
    m->bombHilight = nullptr;
    m->startCameraPosition = Vec3d{};
    Matrix_SetIdentity(&m->startCameraOrientation);
    LevelExpression_Init(&m->violated);
    m->mapOverApplied = 0;
    m->symbolComplete[0] = m->symbolFailed[0] = '\0';
    NetMission_eCurrentObjective = 1;
    // The objectives created after this mission count up from 1 again and so match the current
    // objective set above.
    netmission.objectiveCounter = 1;
    netmission.current = m;
    // The server's times of the last round are over; a client keeps what the server told it.
    if (Mission_OnServer()) netmission.announcedStart = netmission.announcedEnd = -1;
    // A map load with a warm-up alternates the warm-up round and the real
    // one; a client's first load after joining keeps what the server said.
    if (!Mission_OnServer() && netmission.joinTimesTaken) {
        netmission.joinTimesTaken = 0;
        // While a warm-up runs, the announced start is the time at which it ends.
        if (netmission.warmup) m->warmupEnd = netmission.announcedStart;
    } else if (Mission_WarmupSetting() >= 1) {
        // With a setting of 30, the first load turns the warm-up on and ends it 30000 ms from now.
        // The restart at that time creates a new mission, which finds the flag set and turns it
        // off for the real round.
        Mission_SetWarmup(!netmission.warmup);
        if (netmission.warmup) m->warmupEnd = NetManager_GetNetTime() + Mission_WarmupSetting() * 1000;
    } else {
        Mission_SetWarmup(0);
    }
}

// Gives up only the reference; the highlight task itself lives on unless the caller deletes it.
void Mission_ReleaseHilight(Network_Mission* m) {
    if (m->bombHilight == nullptr) return;
    Task_ReleaseRef(m->bombHilight);
    m->bombHilight = nullptr;
}

void Mission_RemoveSymbols(QTask* task, void*) {
    Network_Mission* m = Mission_Of(task);
    if (!m->symbolsRegistered) return;
    Mission_RemoveSymbol(m->symbolComplete);
    Mission_RemoveSymbol(m->symbolFailed);
    m->symbolsRegistered = 0;
}

void Mission_RegisterSymbols(QTask* task, void*) {
    Network_Mission* m = Mission_Of(task);
    if (m->symbolsRegistered) return;
    Mission_SymbolNames(task, "isMissionComplete", "isMissionFailed", m->symbolComplete, m->symbolFailed);
    Mission_RemoveSymbol(m->symbolComplete);
    Mission_RemoveSymbol(m->symbolFailed);
    Script_RegisterIntVariable(m->symbolComplete, &m->isMissionComplete);
    Script_RegisterIntVariable(m->symbolFailed, &m->isMissionFailed);
    m->symbolsRegistered = 1;
}

// Follows the order of Objective_Delete, symbols before the task's memory. netmission.current is
// cleared only when it still points here, so a newer mission that has taken its place is kept.
void Mission_Delete(QTask* task, void*) {
    Network_Mission* m = Mission_Of(task);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    Mission_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&m->violated);
    Mission_ReleaseHilight(m);
    if (netmission.current == m) netmission.current = nullptr;
}

// Compiled on every machine, unlike the objectives' expressions, because Mission_Run tests it for
// each machine's own player.
void Mission_UpdateInternalData(QTask* task, void*) { LevelExpression_Compile(&Mission_Of(task)->violated, task); }

void Mission_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = netmission_params; }

// The map is over: the end-of-map mode once per map (a pending forced team change picks a model instead).
void Mission_ApplyMapOver(Network_Mission* m) {
    // The mode test alone would not be enough: the forced team change leaves another mode set, and
    // without mapOverApplied it would be repeated at each run.
    if (m->mapOverApplied || NetManager_GetLocalMode() == LOCALMODE_MODE_MAPOVER) return;
    m->mapOverApplied = 1;
    if (NetManager_ForceChangeTeam()) {
        NetManager_SetLocalMode(NETMANAGER_MODE_SELECTSKIN);
        StatusScreen_AddChatLine(Language_GetText("mp/FORCE_TEAM_CHANGE"), NETMISSION_CHAT_FORCED);
        HumanPlayer* local = HumanPlayer_GetLocal();
        if (local != nullptr && !local->human.isDead) NetManager_SendSuicide();
    } else {
        NetManager_SetLocalMode(LOCALMODE_MODE_MAPOVER);
    }
    if (NetworkClient* local = NetManager_GetLocalClient()) NetManager_RememberTeam(&local->header);
}

// The attackers see the bomb's highlight while the mission needs the bomb; the defenders never.
void Mission_UpdateHilight(QTask* task, Network_Mission* m) {
    const int32_t team = Mission_LocalTeam();
    // The highlight can be deleted elsewhere. Its reference then yields no task and is dropped, so
    // that a new one can be made below.
    if (m->bombHilight != nullptr && QTaskRef_GetTask(m->bombHilight) == nullptr) Mission_ReleaseHilight(m);
    if (m->bombHilight != nullptr && team == netmission.defendingTeam) {
        // The task is read from the reference before the reference is released, since it is needed
        // for the deletion afterwards.
        QTask* hilight = QTaskRef_GetTask(m->bombHilight);
        Mission_ReleaseHilight(m);
        Task_Delete(hilight);
        return;
    }
    // An existing highlight stops this branch, so at most one is made at a time. The type test
    // covers a ComputerHilight type number that is out of range.
    if (NetMission_eCurrentObjective == 0 || team != netmission.attackingTeam || !m->needsBomb ||
        m->bombHilight != nullptr || ComputerHilight_Type >= QTASK_MAX_TYPES) {
        return;
    }
    QTask* hilight = Task_Create(ComputerHilight_Type, task, nullptr);
    if (hilight == nullptr) return;
    // Written at creation only, so the highlight keeps the number of the objective that was
    // current then.
    reinterpret_cast<ComputerHilight*>(hilight)->objective = NetMission_eCurrentObjective;
    m->bombHilight = Task_NewRef(hilight);
}

// The round's result once the chain is over (or the time ran out): money, score and radio.
void Mission_Decide(Network_Mission* m) {
    const NetworkConfig* config = NetworkConfig_Get();
    // netmission.attackingTeam follows the latest objective in the chain, so the round is settled
    // by the team of objective 1, with the running value only as a fallback.
    const Network_Objective* first = NetMission_FindObjective(1);
    const int32_t attacking = first != nullptr ? first->team : netmission.attackingTeam;
    const int32_t other = Mission_OtherTeam(attacking);
    int32_t open = 0;
    for (QTask* child = Task_GetFirstChild(&m->task); child != nullptr; child = Task_GetNextSibling(child)) {
        // Failed and undecided objectives both count as open. With three objectives, of which two
        // are complete and one failed, open is 1 and the other team wins.
        if (Mission_IsObjective(child) && !Objective_Of(child)->isObjectiveComplete) open++;
    }
    int32_t winner;
    if (open == 0) {
        Netshop_AddTeamMoney(config->moneyMissionWin, attacking);
        Netshop_AddTeamMoney(config->moneyMissionLost, other);
        TeamManager_AddScore(1, attacking);
        // Either flag keeps Mission_ServerRun from settling the round a second time. A win for the
        // attackers sets isMissionFailed and one for the other team sets isMissionComplete, which
        // is also what scripts read.
        m->isMissionFailed = 1;
        winner = attacking;
    } else {
        Netshop_AddTeamMoney(config->moneyMissionLost, attacking);
        Netshop_AddTeamMoney(config->moneyMissionWin, other);
        TeamManager_AddScore(1, other);
        m->isMissionComplete = 1;
        winner = other;
    }
    Mission_Radio(winner, NETMISSION_RADIO_MISSION, 0);
}

void Mission_ServerRun(QTask* task, Network_Mission* m) {
    // A map that is over gets its end countdown here if no round end has started one. Setting
    // isMissionFailed keeps Mission_Decide from paying and scoring a round that was cut off.
    if (m->endCountdown == 0 && MapControl_IsMapOver()) {
        m->endCountdown = NETMISSION_END_COUNTDOWN;
        m->isMissionFailed = 1;
        NetMission_eCurrentObjective = 0;
    }
    // Takes one off in each server run and acts in the run that reaches 0. A countdown of 0 means
    // that none is running.
    if (m->endCountdown > 0 && --m->endCountdown == 0) {
        // The level (this mission with it) is loaded again: nothing of it is touched afterwards.
        if (!MapControl_IsMapOver()) {
            NetManager_ServerRestartMap();
        } else {
            const MissionDef* next = NetManager_GetNextMapID();
            if (next != nullptr) {
                NetManager_ServerGotoMap(next->missionID);
            } else {
                NetManager_ServerRestartMap();
            }
        }
        return;
    }
    // Strictly later than warmupEnd. The restart creates the mission again, and Mission_Create
    // turns the warm-up off.
    if (netmission.warmup && Mission_TimeDiff(NetManager_GetNetTime(), m->warmupEnd) > 0) {
        NetManager_ServerRestartMap();
        return;
    }
    // The objectives run after this test, so a chain that ends in this run is settled at the next
    // one, while the end countdown is already going.
    if (NetMission_eCurrentObjective == 0 && !m->isMissionComplete && !m->isMissionFailed && !m->decided) {
        Mission_Decide(m);
    }
    // An objective that is decided here makes its successor current at once, so a later child can
    // already act in the same pass.
    Task_RunChildren(task);
}

/*
Mission_Run: every machine keeps the clock, the local mode and the
highlight; the server alone ends rounds and maps and decides the
objectives (its children run from here).
*/
void Mission_Run(QTask* task, void*) {
    Network_Mission* m = Mission_Of(task);
    netmission.current = m;
    if (netmission.roundEndCountdown > 0) netmission.roundEndCountdown--;
    if (netmission.objectiveFlash > 0) netmission.objectiveFlash--;
    if (!m->started) {
        // The server sets the round's end on the network clock; a client waits for the server's word.
        if (Mission_OnServer()) {
            m->endTime = NetManager_GetNetTime() + Mission_TimeLimitMinutes() * NETMISSION_MS_PER_MINUTE;
        } else {
            // 0 means that no end time is known. The time check below then stays off until
            // NetMission_SetTimes brings one.
            m->endTime = netmission.announcedEnd != -1 ? netmission.announcedEnd : 0;
        }
        // A server clock that lands exactly on 0 would read as no data, so the end is moved by one
        // millisecond.
        if (m->endTime == 0 && Mission_OnServer()) m->endTime = 1;
        m->started = 1;
        if (Mission_OnServer()) {
            NetworkSessionInfo* info = NetManager_GetSessionInfo();
            // In a warm-up the announced start lies in the future, and clients read that as the
            // sign that a warm-up is running.
            info->missionStartTime = netmission.warmup ? m->warmupEnd : NetManager_GetNetTime();
            info->missionEndTime = m->endTime;
            netmission.announcedStart = info->missionStartTime;
            netmission.announcedEnd = m->endTime;
            NetManager_BroadcastTeamScore();
        }
    }
    if (Mission_Value(&m->violated, task) != 0) {
        // Repeats at each run while the expression holds, until the local player is dead.
        // Spectators without a living player are left alone.
        HumanPlayer* local = HumanPlayer_GetLocal();
        if (local != nullptr && !local->human.isDead) NetManager_SendSuicide();
    }
    // A live bomb holds the end back past the time limit. The current objective must not be 0 yet,
    // so a round that the chain has ended is not counted again by MapControl_NextRound.
    if (m->endTime != 0 && NetMission_GetTimeLeft() <= 0 && m->endCountdown == 0 && !NetMission_IsBombInPlay() &&
        NetMission_eCurrentObjective != 0) {
        NetMission_eCurrentObjective = 0;
        netmission.roundEndCountdown = NETMISSION_ROUND_END_TIMEOUT;
        if (Mission_OnServer()) MapControl_NextRound();
        // Set on clients too, but only Mission_ServerRun counts it down; on a client it stays set
        // until a new mission is created.
        m->endCountdown = NETMISSION_END_COUNTDOWN;
    }
    if (MapControl_IsMapOver()) Mission_ApplyMapOver(m);
    Mission_UpdateHilight(task, m);
    // Has to stay last: the server's part may reload the level, and this task and m are gone after
    // that.
    if (Mission_OnServer()) Mission_ServerRun(task, m);
}

// --- Script -------------------------------------------------------------------------------------

ScriptValue* NetMission_Native_NotifyWhoDidIt(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // With fewer than two arguments nothing is recorded. The script gets 0 in either case.
    if (Script_GetArgCount(ctx) >= 2) {
        NetObjective_NotifyWhoDidIt(Script_GetIntArg(0, ctx), Script_GetIntArg(1, ctx));
    }
    return Script_SetIntValue(result, 0);
}

}  // namespace

// --- Messages -----------------------------------------------------------------------------------

void NetObjective_WriteMessage(const NetObjectiveMessage* m, uint8_t out[NETMISSION_OBJT_BYTES]) {
    std::memset(out, 0, size_t(NETMISSION_OBJT_BYTES));
    Byte_WriteU32LE(out, NETMISSION_OBJT_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(m->netTime));
    Byte_WriteU32LE(out + 8, uint32_t(m->levelId));
    Byte_WriteU32LE(out + 12, uint32_t(m->whoDidIt));
    out[16] = m->attack;
}

bool NetObjective_ReadMessage(const uint8_t* bytes, int32_t size, NetObjectiveMessage* m) {
    // A longer message is accepted and its extra bytes are ignored. On false, m is left as it was.
    if (bytes == nullptr || m == nullptr || size < NETMISSION_OBJT_BYTES || Byte_ReadU32LE(bytes) != NETMISSION_OBJT_CODE) {
        return false;
    }
    m->netTime = int32_t(Byte_ReadU32LE(bytes + 4));
    m->levelId = int32_t(Byte_ReadU32LE(bytes + 8));
    m->whoDidIt = int32_t(Byte_ReadU32LE(bytes + 12));
    m->attack = bytes[16];
    return true;
}

// --- The mission ------------------------------------------------------------------------------

Network_Mission* NetMission_GetCurrent() { return netmission.current; }

// Searches the children of the current mission only and returns the first match, so with a
// duplicate number the earlier child is found.
Network_Objective* NetMission_FindObjective(int32_t orderNumber) {
    if (netmission.current == nullptr) return nullptr;
    for (QTask* child = Task_GetFirstChild(&netmission.current->task); child != nullptr;
         child = Task_GetNextSibling(child)) {
        if (Mission_IsObjective(child) && Objective_Of(child)->orderNumber == orderNumber) return Objective_Of(child);
    }
    return nullptr;
}

int32_t NetMission_GetTimeLeft() {
    const Network_Mission* m = netmission.current;
    if (m == nullptr || m->endTime == 0) return 0;
    const int32_t left = Mission_TimeDiff(m->endTime, NetManager_GetNetTime());
    // Whole seconds, rounded down: 1999 ms gives 1 and 999 ms gives 0. The round's end is tested
    // on this result, so it comes when less than one second is left.
    return left > 0 ? left / 1000 : 0;
}

int32_t NetMission_GetSecondsLeft() {
    const Network_Mission* m = netmission.current;
    if (m == nullptr || !netmission.warmup) return -1;
    const int32_t left = Mission_TimeDiff(m->warmupEnd, NetManager_GetNetTime());
    // 0 is a valid last second here, so -1 is what tells that no warm-up is running or that its
    // time has passed.
    return left >= 0 ? left / 1000 : -1;
}

// Despite its name it leaves the round's end alone: it turns the warm-up on while time is still
// ahead of the network clock, and off otherwise.
void NetMission_SetEndTime(int32_t time) { Mission_SetWarmup(Mission_TimeDiff(NetManager_GetNetTime(), time) < 0); }

int NetMission_IsWarmup() { return netmission.warmup; }

void NetMission_ApplyWarmup() {
    if (!Mission_OnServer()) return;
    const int32_t seconds = NetworkConfig_Get()->warmup;
    NetManager_GetSessionInfo()->warmup = seconds;
    NetManager_BroadcastTeamScore();
    // Outside a warm-up the new setting is only stored and announced; it takes effect at the next
    // map load.
    if (!netmission.warmup) return;
    if (seconds <= 0) {
        // Cleared before the restart. The new mission then finds a setting below 1 and starts the
        // real round directly.
        Mission_SetWarmup(0);
        NetManager_ServerRestartMap();
    } else if (netmission.current != nullptr) {
        // A running warm-up starts over with the full new length. With 20 it ends 20000 ms from
        // now, whatever had already passed.
        netmission.current->warmupEnd = NetManager_GetNetTime() + seconds * 1000;
        NetManager_GetSessionInfo()->missionStartTime = netmission.current->warmupEnd;
        netmission.announcedStart = netmission.current->warmupEnd;
    }
}

void NetMission_ResetPlayerItems() {
    NetMission_eCurrentObjective = 1;
    netmission.objectiveCounter = 1;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        Human* human = reinterpret_cast<Human*>(NetworkClient_GetHuman(&c->header));
        WeaponHandler* handler = human != nullptr ? human->pWeaponHandler : nullptr;
        if (handler == nullptr || !WeaponHandler_IsCarried(handler, NETMISSION_C4_ID)) continue;
        // The knife is activated before the bomb is taken away, so the carrier does not lose the
        // weapon in hand.
        WeaponHandler_Activate(handler, NETMISSION_KNIFE_ID, 1);
        WeaponHandler_TakeWeapon(NETMISSION_C4_ID, handler, 1);
    }
    const int32_t mode = NetManager_GetLocalMode();
    // During a warm-up the team choice is not opened, even if the map is over. After that, a map
    // that is over asks for a team unless one is already pending, and a held player otherwise goes
    // to spectating.
    if (netmission.warmup) {
        if (NetworkClient* local = NetManager_GetLocalClient()) NetManager_SetLocalTeam(local->team);
        if (mode == NETMANAGER_MODE_HOLD) NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
    } else if (MapControl_IsMapOver() && NetManager_GetPendingTeam() == -1) {
        NetManager_SetLocalMode(NETMANAGER_MODE_SELECTTEAM);
    } else if (mode == NETMANAGER_MODE_HOLD) {
        NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
    }
}

bool NetMission_IsBombInPlay() {
    for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) {
        if (C4BombArea_IsBombLive(s)) return true;
    }
    return false;
}

// Gives the first live bomb in area order, and null exactly when NetMission_IsBombInPlay is false.
QTask* PlacedBomb_GetPlaced() {
    for (C4BombArea* s = C4BombArea_First(); s != nullptr; s = C4BombArea_Next(s)) {
        if (C4BombArea_IsBombLive(s)) return C4BombArea_GetBomb(s);
    }
    return nullptr;
}

void NetMission_FormatStatus(char* text, int32_t size) {
    if (text == nullptr || size <= 0) return;
    const Network_Mission* m = netmission.current;
    const int32_t left = NetMission_GetTimeLeft();
    if (m == nullptr) {
        std::snprintf(text, size_t(size), "No mission set");
    } else if (!m->started) {
        std::snprintf(text, size_t(size), "Mission not started");
    } else if (m->endTime == 0) {
        std::snprintf(text, size_t(size), "%s", Language_GetText("mp/WaitingforData"));
    } else if (NetMission_IsBombInPlay() && NetMission_eCurrentObjective != 0) {
        std::snprintf(text, size_t(size), "%s", Language_GetText("mp/BOMB_PLACED"));
    } else if (left > 0 && NetMission_eCurrentObjective != 0) {
        // 125 seconds give "02 : 05".
        std::snprintf(text, size_t(size), "%02d : %02d", left / 60, left % 60);
    } else {
        std::snprintf(text, size_t(size), "%s", Language_GetText("mp/Mission Over"));
    }
}

void NetMission_FormatServerStatus(char* text, int32_t size) {
    if (text == nullptr || size <= 0) return;
    const Network_Mission* m = netmission.current;
    const int32_t left = NetMission_GetTimeLeft();
    if (m == nullptr) {
        std::snprintf(text, size_t(size), "LOADING");
    } else if (!m->started) {
        std::snprintf(text, size_t(size), "NOT STARTED");
    } else if (m->endTime == 0) {
        std::snprintf(text, size_t(size), "NO DATA");
    } else if (left > 0) {
        std::snprintf(text, size_t(size), "%02d:%02d", left / 60, left % 60);
    } else {
        std::snprintf(text, size_t(size), "MISSION OVER");
    }
}

// Either pointer may be null when only the other value is wanted. Without a mission both outputs
// are left untouched and the result is 0.
int NetMission_GetStartCamera(Vec3d* position, Matrix33* orientation) {
    const Network_Mission* m = netmission.current;
    if (m == nullptr) return 0;
    if (position != nullptr) *position = m->startCameraPosition;
    if (orientation != nullptr) *orientation = m->startCameraOrientation;
    return 1;
}

// --- Objectives ---------------------------------------------------------------------------------

void NetObjective_Complete(QTask* objective, int32_t clientId, int32_t attack) {
    if (!Mission_IsObjective(objective)) return;
    Network_Objective* o = Objective_Of(objective);
    // The first result stands. A second call for the same objective changes nothing, so credit and
    // chain move only once.
    if (o->isObjectiveComplete || o->isObjectiveFailed) return;
    if (attack != 0) {
        o->isObjectiveComplete = 1;
    } else {
        o->isObjectiveFailed = 1;
    }
    o->whoDidIt = clientId;
    // The player named is credited for a failed objective as well as for a completed one.
    if (NetworkClient* who = NetManager_FindClient(clientId)) who->stats.objectives++;
    NetworkSessionInfo* info = NetManager_GetSessionInfo();
    // Objective 1 is stored at index 0. A number outside the record's range is still played but
    // leaves no entry.
    if (o->orderNumber >= 1 && o->orderNumber <= NETSESSION_OBJECTIVES) {
        info->objectiveResult[o->orderNumber - 1] = uint8_t(attack != 0 ? 1 : 0);
        info->objectiveTime[o->orderNumber - 1] = NetManager_GetNetTime();
    }
    // The next objective of the same mission.
    Network_Objective* next = nullptr;
    if (objective->parent != nullptr) {
        for (QTask* child = Task_GetFirstChild(objective->parent); child != nullptr; child = Task_GetNextSibling(child)) {
            // The chain follows the numbers, not the order of the children, and moves on after a
            // failure too. A gap ends it: with objectives 1 and 3, nothing follows 1.
            if (Mission_IsObjective(child) && Objective_Of(child)->orderNumber == o->orderNumber + 1) {
                next = Objective_Of(child);
                break;
            }
        }
    }
    if (next != nullptr) {
        NetMission_eCurrentObjective = next->orderNumber;
        Mission_SetAttacking(next->team);
    } else {
        NetMission_eCurrentObjective = 0;
        netmission.roundEndCountdown = NETMISSION_ROUND_END_CHAIN;
        if (netmission.current != nullptr) netmission.current->endCountdown = NETMISSION_END_COUNTDOWN;
        // Clients reach this point as well, but only the server may count the round.
        if (Mission_OnServer()) MapControl_NextRound();
    }
    // Written last, so the session's record gets the number that the step above has just settled.
    info->currentObjective = uint8_t(NetMission_eCurrentObjective);
}

void NetMission_AnnounceObjective(QTask* objective) {
    if (!Mission_IsObjective(objective)) return;
    const Network_Objective* o = Objective_Of(objective);
    const bool completed = o->isObjectiveComplete != 0;
    netmission.objectiveFlash = completed ? NETMISSION_FLASH_COMPLETED : NETMISSION_FLASH_FAILED;
    const int32_t local = Mission_LocalTeam();
    // Players of either team get only the flash; the line is logged on a machine whose local
    // client is on neither team or missing.
    if (local == 0 || local == 1) return;
    // Team 0 wins by completing its own objective or when team 1 fails one: for team 1 and a
    // failure both sides of the comparison are false, which gives true.
    const bool firstTeamWon = (o->team == 0) == completed;
    NetManager_Log(firstTeamWon ? "VARNEX won objective\n" : "Vididudevi won objective\n");
}

int NetMission_ReceiveObjective(const uint8_t* body, int32_t size, int32_t sender) {
    NetObjectiveMessage m{};
    // The server decides objectives: its own word is not taken twice, nobody else's at all.
    if (sender != 0 || Mission_OnServer() || !NetObjective_ReadMessage(body, size, &m)) return 0;
    QTask* task = LevelQTaskID_GetTask(m.levelId);
    if (!Mission_IsObjective(task)) return 0;
    const Network_Objective* o = Objective_Of(task);
    if (o->isObjectiveComplete || o->isObjectiveFailed) return 0;
    // A client that this machine does not know is turned into -1, so the result still applies but
    // nobody is credited.
    if (m.whoDidIt != -1 && NetManager_FindClient(m.whoDidIt) == nullptr) m.whoDidIt = -1;
    NetObjective_Complete(task, m.whoDidIt, m.attack != 0 ? 1 : 0);
    NetMission_AnnounceObjective(task);
    return 1;
}

void NetObjective_NotifyWhoDidIt(int32_t orderNumber, int32_t clientId) {
    // Only a call from outside a network command has the caller -1; every other caller gets the
    // refusal text, and nothing is changed.
    if (NetworkCommand_GetCaller() != -1) {
        NetworkCommand_SetResultText("Not authorized");
        return;
    }
    Network_Objective* o = NetMission_FindObjective(orderNumber);
    if (o == nullptr || NetManager_FindClient(clientId) == nullptr) return;
    // Records the player only. The objective is still decided by its own expressions, and its
    // payment reads this value then.
    o->whoDidIt = clientId;
}

// --- The teams, the clock and the announced times ------------------------------------------------

int32_t NetworkMission_GetAttackingTeam() { return netmission.attackingTeam; }
// Here -1 clears both teams, where Mission_OtherTeam would name team 0 as the defender.
void NetworkMission_SetAttackingTeam(int32_t team) {
    netmission.attackingTeam = team;
    netmission.defendingTeam = team == -1 ? -1 : Mission_OtherTeam(team);
}
int32_t NetworkMission_GetDefendingTeam() { return netmission.defendingTeam; }
int32_t NetMission_GetCurrentObjective() { return NetMission_eCurrentObjective; }
void NetMission_SetCurrentObjective(int32_t objective) { NetMission_eCurrentObjective = objective; }

int NetMission_GetTimes(int32_t* start, int32_t* end) {
    if (start != nullptr) *start = netmission.announcedStart;
    if (end != nullptr) *end = netmission.announcedEnd;
    // Nonzero as soon as one of the two times is known; the other may still be -1.
    return netmission.announcedStart != -1 || netmission.announcedEnd != -1;
}

void NetMission_SetTimes(int32_t start, int32_t end) {
    netmission.announcedStart = start;
    netmission.announcedEnd = end;
    if (Mission_OnServer()) return;
    // Passes a new end to a mission that is already running, which is how a client's waiting clock
    // starts. An end of exactly 0 becomes 1, because 0 stands for no data.
    if (netmission.current != nullptr && end != -1) netmission.current->endTime = end != 0 ? end : 1;
    // An unknown start leaves the warm-up flag as it is.
    if (start != -1) NetMission_SetEndTime(start);
}

/*
NetMission_TakeJoinTimes: a joining client takes the mission times of the
session's record (the start is the warm-up's end while a warm-up runs), so
its warm-up flag is the server's from the join on, through its first load.
*/
void NetMission_TakeJoinTimes(int32_t start, int32_t end) {
    NetMission_SetTimes(start, end);
    if (Mission_OnServer()) return;
    // Unlike NetMission_SetTimes, an unknown start clears the flag here, so none is carried over
    // from an earlier session.
    Mission_SetWarmup(start != -1 && Mission_TimeDiff(NetManager_GetNetTime(), start) < 0);
    // Used up by the next Mission_Create on this client, which then keeps the flag instead of
    // switching it.
    netmission.joinTimesTaken = 1;
}

int32_t NetMission_GetRoundEndCountdown() { return netmission.roundEndCountdown; }
int32_t NetMission_GetObjectiveFlash() { return netmission.objectiveFlash; }

QTask* NetworkMission_GetBombIndicator() { return netmission.bombIndicator; }
void NetworkMission_SetBombIndicator(QTask* object) { netmission.bombIndicator = object; }
int32_t NetworkMission_GetBombResetTime() { return netmission.bombResetTime; }
void NetworkMission_SetBombResetTime(int32_t seconds) { netmission.bombResetTime = seconds; }

void NetMission_SetRadioSink(NetMissionRadioSink sink) {
    // Null brings back the default sink, so radio lines are not silenced this way.
    netmission.radio = sink != nullptr ? sink : RadioCom_SendAutomaticEvent;
}

void NetMission_Reset() {
    const NetMissionRadioSink radio = netmission.radio;
    // Called before the state is replaced, because assigning a fresh state would clear the flag
    // without releasing NetManager's play hold.
    Mission_SetWarmup(0);
    netmission = NetMissionState{};
    // The chosen radio sink is the one setting that outlives a reset.
    netmission.radio = radio;
    NetMission_eCurrentObjective = 0;
}

// --- Registration -----------------------------------------------------------------------------

void Network_Mission_Register() {
    Network_Mission_Type = TaskType_Create(1, int32_t(sizeof(Network_Mission)), "Network_Mission", QTask_GetTypeID());
    Network_Objective_Type =
        TaskType_Create(1, int32_t(sizeof(Network_Objective)), "Network_Objective", QTask_GetTypeID());
    const uint16_t mt = Network_Mission_Type;
    const uint16_t ot = Network_Objective_Type;
    TaskType_SetAllowSaveAll(mt);
    TaskType_SetAllowSaveAll(ot);
    TaskType_SetHandlerNoArg(mt, QTASK_EVENT_CREATE, Mission_Create);
    TaskType_SetHandlerNoArg(mt, QTASK_EVENT_DELETE, Mission_Delete);
    TaskType_SetHandlerNoArg(mt, QTASK_EVENT_RUN, Mission_Run);
    TaskType_SetHandler(mt, Param_GetUpdateInternalDataEvent(), Mission_UpdateInternalData);
    TaskType_SetHandler(mt, Param_GetParameterListEvent(), Mission_GetParameterList);
    TaskType_SetHandler(mt, QTask_GetRegisterLevelScriptSymbolsEvent(), Mission_RegisterSymbols);
    TaskType_SetHandler(mt, QTask_GetRemoveLevelScriptSymbolsEvent(), Mission_RemoveSymbols);
    TaskType_SetHandlerNoArg(ot, QTASK_EVENT_CREATE, Objective_Create);
    TaskType_SetHandlerNoArg(ot, QTASK_EVENT_DELETE, Objective_Delete);
    TaskType_SetHandlerNoArg(ot, QTASK_EVENT_RUN, Objective_Run);
    TaskType_SetHandler(ot, Param_GetUpdateInternalDataEvent(), Objective_UpdateInternalData);
    TaskType_SetHandler(ot, Param_GetParameterListEvent(), Objective_GetParameterList);
    TaskType_SetHandler(ot, QTask_GetRegisterLevelScriptSymbolsEvent(), Objective_RegisterSymbols);
    TaskType_SetHandler(ot, QTask_GetRemoveLevelScriptSymbolsEvent(), Objective_RemoveSymbols);

    // The counts given to ParamList_Create match the entries added: three for the mission, and six
    // from the rows for the objective.
    netmission_params = ParamList_Create(3);
    ParamList_Add(netmission_params, "Start Camera Position", ParamType_GetObjectPos(),
                  int(offsetof(Network_Mission, startCameraPosition)), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(netmission_params, "Start Camera Orientation", ParamType_GetReal32x9(),
                  int(offsetof(Network_Mission, startCameraOrientation)), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(netmission_params, "Mission Violated Expression", ParamType_GetVarString(),
                  int(offsetof(Network_Mission, violated.source)), PARAM_FLAG_SAVE, nullptr);
    netmission_objectiveParams = ParamList_Create(6);
    struct Row {
        const char* name;
        int type;
        size_t offset;
    };
    // Expressions are bound by their source text; the update event compiles them from it. A new
    // row also needs a higher count in ParamList_Create above.
    const Row rows[] = {
        {"Objective Expression", ParamType_GetVarString(), offsetof(Network_Objective, objective.source)},
        {"Objective Failed Expression", ParamType_GetVarString(), offsetof(Network_Objective, failed.source)},
        {"Order number for objective", ParamType_GetInt32(), offsetof(Network_Objective, orderNumber)},
        {"Team this objective is for", ParamType_GetInt32(), offsetof(Network_Objective, team)},
        {"Time for objective", ParamType_GetInt32(), offsetof(Network_Objective, time)},
        {"Is the c4 bomb required for this objective", ParamType_GetBool8(), offsetof(Network_Objective, needsBomb)},
    };
    for (const Row& r : rows) {
        ParamList_Add(netmission_objectiveParams, r.name, r.type, int(r.offset), PARAM_FLAG_SAVE, nullptr);
    }
    // Scripts read and write the variable itself, not a copy, so a script can move the chain as
    // well.
    Script_RegisterIntVariable(NETMISSION_SCRIPT_NAMES[0], &NetMission_eCurrentObjective);
    Script_RegisterIntFunction(NETMISSION_SCRIPT_NAMES[1], NetMission_Native_NotifyWhoDidIt, -1);
    NetMission_eCurrentObjective = 0;
    netmission.current = nullptr;
}

void Network_Mission_Unregister() {
    for (const char* name : NETMISSION_SCRIPT_NAMES) Mission_RemoveSymbol(name);
    netmission.current = nullptr;
    TaskType_DeleteAndClear(&Network_Mission_Type);
    TaskType_DeleteAndClear(&Network_Objective_Type);
    // Each list is freed only when it exists and its pointer is then cleared, so a repeated call
    // does not free it twice.
    for (ParamList** list : {&netmission_params, &netmission_objectiveParams}) {
        if (*list != nullptr) {
            ParamList_Free(*list);
            *list = nullptr;
        }
    }
}
