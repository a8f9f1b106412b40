// The multiplayer shop: items, categories, purchases and accounts.
#include "net/netshop.h"

#include <cstdio>
#include <cstring>

#include "core/pc_error.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/menutext.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/session.h"
#include "net/slotselector.h"
#include "net/spawnarea.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

// Runs the multiplayer shop: a table of weapons and ammunition with prices, a slot selector menu
// that offers them, and the money each client holds. The table is rebuilt from the weapon and
// ammunition types by a fill, after which an item is known by its index alone. A purchase charges
// the account first and then hands out equipment. On a client the charge is provisional and the
// server repeats the test on its own table, so both sides must fill in the same order. One live
// shop task is shared by the functions that read or show items.
uint16_t Netshop_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The shop task now in use, or null between shops. Creating a task sets it; deleting that task or
// unregistering the type clears it, so code that reads it has to test for null.
Netshop* netshop_live = nullptr;

// Indexed by category key minus 1: key 1 is "SIDEARMS" and key 9 is "AMMO". The array size is the
// ammunition key itself, so a new category must keep the names and the keys in step.
constexpr const char* netshop_categoryNames[NETSHOP_CATEGORY_AMMO] = {
    "SIDEARMS", "SMGs", "ASSAULT RIFLES", "SNIPER RIFLES", "SHOTGUNS", "HEAVY WEAPONS", "GRENADES", "OTHER", "AMMO",
};

// --- The local player ------------------------------------------------------------------------------

Human* Netshop_LocalHuman(const NetworkClient* local) {
    // A null client is accepted, so callers may pass the local client unchecked. A result other
    // than null therefore also proves that the client exists, which Netshop_IsItemEnabled and
    // Netshop_IsShopAllowed rely on.
    if (local == nullptr) return nullptr;
    QTask* task = NetManager_GetClientHuman(local->id);
    // The type test must come before the cast: the cast itself checks nothing, and a task of
    // another type would be read as a Human.
    if (task == nullptr || !TaskType_IsA(task->type, Human_GetTypeID())) return nullptr;
    return reinterpret_cast<Human*>(task);
}

WeaponHandler* Netshop_LocalHandler() {
    Human* human = Netshop_LocalHuman(NetManager_GetLocalClient());
    return human != nullptr ? human->pWeaponHandler : nullptr;
}

// Sniper rifles: the server's own setting there, the announced one on a client.
bool Netshop_SnipersAllowed() {
    // A client with no session information counts sniper rifles as allowed. That only affects the
    // client's own menu and deduction, since the server applies its own setting when the request
    // arrives.
    if (NetManager_IsServer()) return NetworkConfig_Get()->allowSniperRifles != 0;
    const NetworkSessionInfo* session = NetManager_GetSessionInfo();
    return session == nullptr || session->allowSniperRifles != 0;
}

// Team 0 uses the good guys' flag and team 1 the bad guys' flag. Any other team number can buy
// nothing, ammunition included.
bool Netshop_TeamMayBuy(const NetshopItem* item, int32_t team) {
    if (team == 0) return item->goodGuysCanBuy != 0;
    if (team == 1) return item->badGuysCanBuy != 0;
    return false;
}

// Ammunition is let through before the lookup because its typeId is an ammunition id, which
// WeaponType_GetFromID would take for a weapon id. A weapon whose type can't be found isn't
// treated as a sniper rifle.
bool Netshop_IsForbiddenSniper(const NetshopItem* item) {
    if (item->isAmmo) return false;
    const WeaponType* weapon = WeaponType_GetFromID(item->typeId);
    return weapon != nullptr && weapon->netshopCategory == NETSHOP_CATEGORY_SNIPER && !Netshop_SnipersAllowed();
}

// The language text under key, or the fallback when there is none.
const char* Netshop_Text(const char* key, const char* fallback) {
    const char* text = Language_FindText(key);
    return text != nullptr ? text : fallback;
}

// Without a translation the result is the name pointer that was passed in, so it lives no longer
// than the caller's string. The key buffer has room for the 16-character path, a name of
// NETSHOP_NAME_SIZE - 1 characters and the terminator.
const char* Netshop_WeaponText(const char* name) {
    char key[NETSHOP_NAME_SIZE + 32];
    std::snprintf(key, sizeof(key), "weapons/strings/%s", name);
    return Netshop_Text(key, name);
}

// --- Ammunition slots --------------------------------------------------------------------------------

struct NetshopAmmoTarget {
    WeaponType* weapon;
    int32_t fireType;
    AmmoType* ammo;
    const NetshopItem* item;
};

// The carried weapon, fire type, ammunition type and shop item of an AMMO
// slot; fields stay NULL where the chain breaks.
NetshopAmmoTarget Netshop_ResolveAmmoSlot(int32_t slot) {
    // The fire type is settled before anything can fail: 1 for the second primary slot, 0 for the
    // others. Both primary slots lead to the same carried weapon and differ only in this number.
    NetshopAmmoTarget t{nullptr, slot == NETSHOP_AMMOSLOT_PRIMARY_II ? 1 : 0, nullptr, nullptr};
    int32_t category = WEAPONCATEGORY_NONE;
    switch (slot) {
        case NETSHOP_AMMOSLOT_PRIMARY_I:
        case NETSHOP_AMMOSLOT_PRIMARY_II: category = WEAPONCATEGORY_PRIMARY; break;
        case NETSHOP_AMMOSLOT_SIDEARM: category = WEAPONCATEGORY_SIDEARM; break;
        case NETSHOP_AMMOSLOT_MEDIPACK: category = WEAPONCATEGORY_MEDIPACK; break;
        default: return t;
    }
    WeaponHandler* handler = Netshop_LocalHandler();
    WeaponItem* carried = handler != nullptr ? WeaponHandler_FindItemByCategory(handler, category) : nullptr;
    // The fields are filled in the order weapon, ammo, item, and each step needs the one before. A
    // set item thus implies a set weapon and ammo, and the first null field tells
    // Netshop_AmmoPicked which message to log.
    if (carried == nullptr || carried->weapon == nullptr) return t;
    t.weapon = carried->weapon;
    t.ammo = WeaponType_GetFireTypeAmmoType(t.weapon, t.fireType);
    if (t.ammo == nullptr || netshop_live == nullptr) return t;
    for (int32_t i = 0; i < netshop_live->itemCount; i++) {
        const NetshopItem* item = &netshop_live->items[i];
        // Both tests are needed, because weapons and ammunition share the typeId field and a
        // weapon may have the same number as an ammunition type.
        if (item->isAmmo && item->typeId == t.ammo->id) {
            t.item = item;
            break;
        }
    }
    return t;
}

// --- Slot selector callbacks -------------------------------------------------------------------------

void Netshop_ItemPicked(QTask*, SlotCategory* category, int32_t* value, int32_t slot) {
    NetManager_Log("Netshop_ItemPicked(): cat=%d,slot=%d,id=%d\n", category->key, slot, *value);
    Netshop_Buy(*value);
}

void Netshop_ItemText(int32_t value, char text[SLOTCATEGORY_TEXT_SIZE]) { Netshop_GetItemText(value, text); }

// In the ammunition row the value is an ammunition slot number, not an item id. It is resolved
// against the weapon carried at the moment of the pick.
void Netshop_AmmoPickedCB(QTask*, SlotCategory*, int32_t* value, int32_t) { Netshop_AmmoPicked(*value); }

void Netshop_AmmoText(int32_t value, char text[SLOTCATEGORY_TEXT_SIZE]) { Netshop_GetAmmoSlotText(value, text); }

constexpr SlotSelectorCreateData netshop_weaponCallbacks{Netshop_ItemPicked, Netshop_IsItemEnabled,
                                                         Netshop_ItemText};
constexpr SlotSelectorCreateData netshop_ammoCallbacks{Netshop_AmmoPickedCB, Netshop_IsAmmoSlotEnabled,
                                                       Netshop_AmmoText};

// --- Filling -----------------------------------------------------------------------------------------

NetshopItem* Netshop_NewItem(Netshop* shop) {
    // If PC_FatalError returns, the caller gets null and skips the entry, so the table never grows
    // past NETSHOP_MAX_ITEMS.
    if (shop->itemCount >= NETSHOP_MAX_ITEMS) {
        PC_FatalError("Shop is full");
        return nullptr;
    }
    // The entry is reset first because a refill reuses old ones: Netshop_AddWeapon doesn't set
    // isAmmo or amount and depends on them being zero.
    NetshopItem* item = &shop->items[shop->itemCount];
    *item = NetshopItem{};
    // The id equals the index: with 12 items in the table the new one gets id 12 and the count
    // becomes 13. Netshop_GetItem depends on this.
    item->itemId = shop->itemCount++;
    return item;
}

void Netshop_AddWeapon(QTask* definition, void* user) {
    Netshop* shop = static_cast<Netshop*>(user);
    const WeaponType* weapon = reinterpret_cast<const WeaponType*>(definition);
    NetshopItem* item = Netshop_NewItem(shop);
    if (item == nullptr) return;
    std::snprintf(item->name, sizeof(item->name), "%.*s", NETSHOP_NAME_SIZE - 1, weapon->weaponName);
    item->price = weapon->netshopPrice;
    item->typeId = weapon->id;
    // With medipack sale off, a medipack still takes its place in the table but neither team may
    // buy it. Leaving it out would shift the ids of the items after it.
    const bool offered = weapon->category != WEAPONCATEGORY_MEDIPACK || shop->medipackSale != 0;
    item->goodGuysCanBuy = offered ? weapon->goodGuysCanBuy : 0;
    item->badGuysCanBuy = offered ? weapon->badGuysCanBuy : 0;
}

void Netshop_AddAmmo(QTask* definition, void* user) {
    Netshop* shop = static_cast<Netshop*>(user);
    const AmmoType* ammo = reinterpret_cast<const AmmoType*>(definition);
    NetshopItem* item = Netshop_NewItem(shop);
    if (item == nullptr) return;
    std::snprintf(item->name, sizeof(item->name), "%.*s", NETSHOP_NAME_SIZE - 1, ammo->ammoId);
    item->price = ammo->shopPrice;
    item->isAmmo = 1;
    item->typeId = ammo->id;
    item->amount = ammo->shopAmount;
    item->goodGuysCanBuy = 1;
    item->badGuysCanBuy = 1;
}

// Rebuilds the menu from the finished item table. Weapon rows hold item ids and the ammunition row
// holds slot numbers, so the two need different callbacks, and each set is installed before its
// rows are made.
void Netshop_FillCategories(Netshop* shop) {
    SlotSelector* selector = shop->selector;
    // Netshop's calls to SlotSelector_SetCategory and SlotSelector_Deselect name no selector, so
    // the shop's own must be made current first.
    SlotSelector_MakeCurrent(selector);
    SlotSelector_SetCallbacks(selector, &netshop_weaponCallbacks);
    SlotCategory* categories[NETSHOP_CATEGORY_AMMO - 1];
    for (int key = 1; key < NETSHOP_CATEGORY_AMMO; key++) {
        SlotCategory* category = SlotSelector_SetCategory(key, netshop_categoryNames[key - 1]);
        // Slots start at -1, which Netshop_GetItem rejects, so a place without a weapon can't
        // stand for item 0.
        for (int slot = 0; slot < SLOTCATEGORY_SLOTS; slot++) category->slots[slot] = -1;
        categories[key - 1] = category;
    }
    for (int32_t i = 0; i < shop->itemCount; i++) {
        const NetshopItem* item = &shop->items[i];
        if (item->isAmmo) continue;
        const WeaponType* weapon = WeaponType_GetFromID(item->typeId);
        if (weapon == nullptr) {
            PC_FatalError("Weapon not recognized");
            continue;
        }
        // A weapon with a category or slot outside these ranges is left out of the menu but keeps
        // its item id and can still be found in the table.
        const int32_t key = weapon->netshopCategory, slot = weapon->netshopSlot;
        // Category 9 is the ammunition row: weapons never go there.
        if (key >= 1 && key < NETSHOP_CATEGORY_AMMO && slot >= 1 && slot <= 9) {
            SlotCategory_SetSlot(categories[key - 1], slot, &item->itemId);
        }
    }
    SlotSelector_SetCallbacks(selector, &netshop_ammoCallbacks);
    SlotCategory* ammo = SlotSelector_SetCategory(NETSHOP_CATEGORY_AMMO, netshop_categoryNames[NETSHOP_CATEGORY_AMMO - 1]);
    for (int32_t slot = NETSHOP_AMMOSLOT_PRIMARY_I; slot <= NETSHOP_AMMOSLOT_MEDIPACK; slot++) {
        SlotCategory_SetSlot(ammo, slot, &slot);
    }
    SlotSelector_Deselect();
}

// --- Task ----------------------------------------------------------------------------------------------

void Netshop_OnCreate(QTask* task, void*) {
    Netshop* shop = reinterpret_cast<Netshop*>(task);
    // The table stays empty until Netshop_Fill is called; creating the task only prepares the
    // selector.
    shop->itemCount = 0;
    shop->medipackSale = 1;
    shop->selector = SlotSelector_New(&netshop_weaponCallbacks, task);
    netshop_live = shop;
}

void Netshop_OnDelete(QTask* task, void* data) {
    // The pointer is cleared only if it still names this task. If another shop was created
    // meanwhile, deleting the old one must not disconnect the new one.
    if (netshop_live == reinterpret_cast<Netshop*>(task)) netshop_live = nullptr;
    TaskType_CallBaseHandler(Netshop_Type, QTASK_EVENT_DELETE, task, data);
}

// --- Accounts ------------------------------------------------------------------------------------------

void Netshop_SetBalance(NetworkClient* client, int64_t wanted, const char* changed, const char* unchanged) {
    const int64_t cap = NetworkConfig_Get()->moneyCap;
    const int64_t clamped = wanted < 0 ? 0 : wanted > cap ? cap : wanted;
    const bool change = clamped != client->account;
    client->account = int32_t(clamped);
    // The server's own player holds the authoritative record itself.
    if (NetManager_IsServer() && (client->flags & NETWORKCLIENT_FLAG_LOCAL) == 0) {
        NetworkClient_SendAccount(client, change ? changed : unchanged);
    }
}

// --- Script functions and console commands ---------------------------------------------------------------

ScriptValue* Native_SetInventoryText(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A call without arguments gives -1 and so ends in the out-of-range text instead of reading an
    // argument that isn't there.
    const int32_t category = Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : -1;
    char text[NETSHOP_TEXT_SIZE];
    Human* human = Netshop_LocalHuman(NetManager_GetLocalClient());
    if (category < 0 || category > WEAPONCATEGORY_BINOCULARS) {
        std::snprintf(text, sizeof(text), "?OUT OF RANGE");
    } else if (human == nullptr) {
        std::snprintf(text, sizeof(text), "?NO PLAYER FOUND");
    } else if (human->pWeaponHandler == nullptr) {
        std::snprintf(text, sizeof(text), "?NO WEAPON FOUND");
    } else {
        WeaponHandler_FormatCategoryText(category, human->pWeaponHandler, text, sizeof(text));
    }
    MenuText_SetActiveText(text, -1);
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_Activate(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    PC_DebugPrintf("Netshop_ActivateCB\n");
    // A negative category closes the open one; this call doesn't open a category by itself.
    Netshop_SetActiveMenu(-1);
    return Script_SetEmptyValue(result);
}

ScriptValue* Native_IsOpen(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, Netshop_IsShopAllowed() != 0 ? 1 : 0);
}

// "addmoney": the local console, the server itself and remote administrators.
ScriptValue* Native_AddMoneyAll(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A caller of -1 means the command was not sent by a remote client. Remote callers must be
    // authorized before their arguments are looked at.
    const bool remote = NetworkCommand_GetCaller() != -1;
    if (remote && !NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized");
        return Script_SetEmptyValue(result);
    }
    if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_SetResultText("Bad input, nothing added");
        return Script_SetEmptyValue(result);
    }
    const int32_t amount = Script_GetIntArg(0, ctx);
    // Only remote callers are refused a negative amount. From the local console it takes money
    // away, down to zero at most: -500 on an account of 300 leaves 0.
    if (remote && amount < 0) {
        NetManager_Log("Netshop: negative amount %d from remote caller [%d] refused\n", amount,
                       NetworkCommand_GetCaller());
        NetworkCommand_SetResultText("Bad input, nothing added");
        return Script_SetEmptyValue(result);
    }
    Netshop_AddMoneyToAll(amount);
    char line[NETWORKCOMMAND_RESULT_SIZE];
    std::snprintf(line, sizeof(line), "$ %d added to all accounts", amount);
    NetworkCommand_SetResultText(line);
    return Script_SetEmptyValue(result);
}

// "accounts": a remote administrator's listing of every balance.
ScriptValue* Native_Accounts(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const int32_t caller = NetworkCommand_GetCaller();
    if (!NetManager_IsServer() || caller == -1) {
        NetworkCommand_SetResultText("Not on server or not remote eval");
        return Script_SetEmptyValue(result);
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized");
        return Script_SetEmptyValue(result);
    }
    if (NetManager_NextClient(nullptr) == nullptr) {
        NetworkCommand_SetResultText("No players found");
        return Script_SetEmptyValue(result);
    }
    NetworkCommand_SetResultText("Listing accounts");
    // The list is static and keeps its contents between calls, so it must be cleared before rows
    // are counted into it.
    static NetworkCommand list;
    NetworkCommand_Clear(&list, NETWORKCOMMAND_TEXTLIST);
    // Stops at the last client or when the list is full; clients beyond NETWORKCOMMAND_MAX_ENTRIES
    // are left out.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr && list.count < NETWORKCOMMAND_MAX_ENTRIES;
         c = NetManager_NextClient(c)) {
        NetworkCommandEntry* entry = &list.entries[list.count++];
        entry->number = c->id;
        // The name is cut to 24 characters so that a long one doesn't push the balance out of the
        // row.
        std::snprintf(entry->text, sizeof(entry->text), "%.24s: $%d", c->name, c->account);
    }
    NetManager_SendListTo(&list, caller);
    return Script_SetEmptyValue(result);
}

// A script function and the way it is registered: integer marks one that returns a number.
// Registering and unregistering both walk the table, so a new row is enough for both.
struct NetshopNative {
    const char* name;
    ScriptNative fn;
    bool integer;
};
constexpr NetshopNative netshop_natives[] = {
    {"Netshop_SetInventoryText", Native_SetInventoryText, false},
    {"Netshop_Activate", Native_Activate, false},
    {"Netshop_isOpen", Native_IsOpen, true},
    {"Netshop_AddMoneyAll", Native_AddMoneyAll, false},
    {"addmoney", Native_AddMoneyAll, false},
    {"accounts", Native_Accounts, false},
};
struct NetshopConstant {
    const char* name;
    int32_t value;
};
constexpr NetshopConstant netshop_constants[] = {
    {"Netshop_AMMOSLOT_PRIMARY_I", NETSHOP_AMMOSLOT_PRIMARY_I},
    {"Netshop_AMMOSLOT_SIDEARM", NETSHOP_AMMOSLOT_SIDEARM},
    {"Netshop_AMMOSLOT_PRIMARY_II", NETSHOP_AMMOSLOT_PRIMARY_II},
    {"Netshop_AMMOSLOT_MEDIPACK", NETSHOP_AMMOSLOT_MEDIPACK},
};

}  // namespace

void Netshop_Register() {
    // The type must exist before the handlers are set, since they are attached through the id
    // stored here.
    Netshop_Type = TaskType_Create(0, int32_t(sizeof(Netshop)), "Netshop", QTask_GetTypeID());
    TaskType_SetHandler(Netshop_Type, QTASK_EVENT_CREATE, Netshop_OnCreate);
    TaskType_SetHandler(Netshop_Type, QTASK_EVENT_DELETE, Netshop_OnDelete);
    TaskType_SetHandlerNoArg(Netshop_Type, QTASK_EVENT_RUN, QTask_Nothing);
    for (const NetshopNative& n : netshop_natives) {
        if (n.integer) {
            Script_RegisterIntFunction(n.name, n.fn, -1);
        } else {
            Script_RegisterFunction(n.name, n.fn, -1);
        }
    }
    for (const NetshopConstant& c : netshop_constants) Script_RegisterIntConstant(c.name, c.value);
}

// Script symbols are removed by name from the same tables that registered them, so the two stay
// matched.
void Netshop_Unregister() {
    for (const NetshopNative& n : netshop_natives) Script_RemoveSymbol(n.name);
    for (const NetshopConstant& c : netshop_constants) Script_RemoveSymbol(c.name);
    netshop_live = nullptr;
    TaskType_DeleteAndClear(&Netshop_Type);
}

Netshop* Netshop_Get() { return netshop_live; }

// Rebuilds table and menu from scratch. Item ids and item pointers taken before a fill may name
// something else afterwards. Weapons come first and ammunition after them, and that order decides
// the ids.
void Netshop_Fill(int medipackSale) {
    Netshop* shop = netshop_live;
    if (shop == nullptr) {
        NetManager_Log("Netshop: No shop to fill\n");
        return;
    }
    // Must be set before the weapons are enumerated, because Netshop_AddWeapon reads it for
    // medipacks.
    shop->medipackSale = medipackSale != 0 ? 1 : 0;
    shop->itemCount = 0;
    WeaponType_EnumTypes(Netshop_AddWeapon, shop);
    AmmoType_EnumTypes(Netshop_AddAmmo, shop);
    if (shop->selector != nullptr) Netshop_FillCategories(shop);
}

// The one range check for item ids, including those that arrive from clients. The limit is the
// current item count, not the array size, so leftovers of an earlier fill are out of reach.
const NetshopItem* Netshop_GetItem(int32_t itemId) {
    if (netshop_live == nullptr || itemId < 0 || itemId >= netshop_live->itemCount) return nullptr;
    return &netshop_live->items[itemId];
}

// Each output may be null if the caller doesn't need it. When the item is unknown the outputs are
// left untouched and 0 is returned.
int Netshop_FindItem(int32_t itemId, int32_t* kind, int32_t* value, int32_t* amount) {
    const NetshopItem* item = Netshop_GetItem(itemId);
    if (item == nullptr) return 0;
    if (kind != nullptr) *kind = item->isAmmo;
    if (value != nullptr) *value = item->typeId;
    if (amount != nullptr) *amount = item->amount;
    return 1;
}

// Tests and charges in one step, and leaves the account alone on refusal. With 500 in the account
// and a price of 300, the first call leaves 200 and returns 1; the second finds 200 below 300 and
// returns 0. An account equal to the price is enough.
int Netshop_TryPay(int32_t itemId, int32_t* account, int32_t team) {
    const NetshopItem* item = Netshop_GetItem(itemId);
    if (item == nullptr || account == nullptr || !Netshop_TeamMayBuy(item, team) || Netshop_IsForbiddenSniper(item) ||
        *account < item->price) {
        return 0;
    }
    *account -= item->price;
    return 1;
}

void Netshop_Buy(int32_t itemId) {
    if (itemId < 0) {
        NetManager_Log("Netshop: Bad item ID. Purchase canceled\n");
        return;
    }
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) {
        NetManager_Log("Netshop: No local player. Purchase canceled\n");
        return;
    }
    // A client keeps this optimistic deduction until the server's next balance.
    const int paid = Netshop_TryPay(itemId, &local->account, local->team);
    // The request goes out even if the local test failed, because the server decides from its own
    // balance and settings. The client gives itself no equipment here.
    if (!NetManager_IsServer()) {
        NetManager_Log("Netshop: Sending buy request, nItemnID=%d\n", itemId);
        static NetworkCommand request;
        NetworkCommand_Clear(&request, NETWORKCOMMAND_SHOP_PURCHASE);
        // In this command the requester field carries the item id, not a client id.
        request.requester = itemId;
        NetManager_SendListTo(&request, 0);
        return;
    }
    if (paid) AddEquipment(local->id, itemId);
    NetworkClient_SendAccount(local, paid ? "Server purchase OK" : "Server purchase FAILED");
}

// The server's side of a purchase. Once the client is known, each outcome ends in sending the
// balance, refusals too, because the client may already have deducted the price. A client that
// went from 500 to 200 on its own is put back to 500 when the purchase is refused here.
void Netshop_ReceivePurchase(int32_t clientId, int32_t itemId) {
    NetworkClient* client = NetManager_FindClient(clientId);
    if (client == nullptr) {
        NetManager_Log("Netshop: Purchase from unknown client [%d] dropped\n", clientId);
        return;
    }
    const char* answer = nullptr;
    // Looked up separately although Netshop_TryPay also rejects unknown items, so that a bad id
    // gets its own log line and answer.
    if (Netshop_GetItem(itemId) == nullptr) {
        NetManager_Log("Netshop: Client [%d] asked for unknown item %d\n", clientId, itemId);
        answer = "ITEM NOT FOUND";
    } else if (Netshop_TryPay(itemId, &client->account, client->team)) {
        AddEquipment(client->id, itemId);
        answer = "BOUGHT";
    } else {
        answer = "TOO EXPENSIVE OR INCOMPATIBLE";
    }
    NetworkClient_SendAccount(client, answer);
}

// Overwrites the local balance without limiting it, which also replaces any provisional deduction
// made in Netshop_Buy.
void Netshop_ReceiveAccount(int32_t value) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local != nullptr) local->account = value;
}

void Netshop_AddMoney(NetworkClient* client, int32_t amount) {
    if (client == nullptr) return;
    // Widened before adding: two 32-bit values could overflow before Netshop_SetBalance applies
    // the limits.
    Netshop_SetBalance(client, int64_t(client->account) + amount, "ADD: ACCOUNT CHANGED", "ADD: ACCOUNT UNCHANGED");
}

// The parameters are in the opposite order to Netshop_AddMoney: amount first, then client.
void Netshop_SetMoney(int32_t amount, NetworkClient* client) {
    if (client == nullptr) return;
    Netshop_SetBalance(client, amount, "SET: ACCOUNT CHANGED", "SET: ACCOUNT UNCHANGED");
}

void Netshop_AddTeamMoney(int32_t amount, int32_t team) {
    // Passing null starts the walk at the first client, and a null result ends it. Each account is
    // limited separately, so one at the cap doesn't stop the others from being paid.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->team == team) Netshop_AddMoney(c, amount);
    }
}

void Netshop_AddMoneyToAll(int32_t amount) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        Netshop_AddMoney(c, amount);
    }
}

// A player without a human, or not in play, may shop anywhere; one in play must stand inside the
// spawn area of their own team.
int Netshop_IsShopAllowed() {
    NetworkClient* local = NetManager_GetLocalClient();
    Human* human = Netshop_LocalHuman(local);
    if (human == nullptr || !HumanPlayer_IsInPlay()) return 1;
    return SpawnArea_IsInside(local->team, Human_GetPosition(human)) != 0 ? 1 : 0;
}

void Netshop_SetActiveMenu(int32_t category) {
    if (netshop_live == nullptr || netshop_live->selector == nullptr) return;
    SlotSelector_MakeCurrent(netshop_live->selector);
    if (category < 0) {
        SlotSelector_Deselect();
    } else {
        SlotSelector_SelectCategory(category);
    }
}

// Applies the same team, sniper and price tests as Netshop_TryPay but charges nothing. A purchase
// rule changed in one has to be changed in the other, or the menu will offer items that are then
// refused.
int Netshop_IsItemEnabled(int32_t itemId) {
    NetworkClient* local = NetManager_GetLocalClient();
    Human* human = Netshop_LocalHuman(local);
    const NetshopItem* item = Netshop_GetItem(itemId);
    if (human == nullptr || item == nullptr || !Netshop_TeamMayBuy(item, local->team) ||
        Netshop_IsForbiddenSniper(item) || local->account < item->price) {
        return 0;
    }
    if (human->isDead && human->pWeaponHandler != nullptr && !item->isAmmo &&
        WeaponHandler_IsWeaponFull(human->pWeaponHandler, WeaponType_GetFromID(item->typeId), 0, 0)) {
        return 0;
    }
    return 1;
}

void Netshop_GetItemText(int32_t itemId, char text[NETSHOP_TEXT_SIZE]) {
    const NetshopItem* item = Netshop_GetItem(itemId);
    if (item == nullptr) {
        std::snprintf(text, NETSHOP_TEXT_SIZE, "(Netshop: No item)");
        return;
    }
    std::snprintf(text, NETSHOP_TEXT_SIZE, "$%d: %s", item->price, Netshop_WeaponText(item->name));
}

int Netshop_IsAmmoSlotEnabled(int32_t slot) {
    const NetshopAmmoTarget t = Netshop_ResolveAmmoSlot(slot);
    NetworkClient* local = NetManager_GetLocalClient();
    WeaponHandler* handler = Netshop_LocalHandler();
    // A set item already implies a weapon and ammo, so only the item needs testing before both are
    // used. The price is compared first, then whether the ammunition for this fire type is full.
    if (t.item == nullptr || local == nullptr || handler == nullptr || local->account < t.item->price) return 0;
    return WeaponHandler_IsWeaponFull(handler, t.weapon, 1, t.fireType) ? 0 : 1;
}

void Netshop_GetAmmoSlotText(int32_t slot, char text[NETSHOP_TEXT_SIZE]) {
    const NetshopAmmoTarget t = Netshop_ResolveAmmoSlot(slot);
    if (t.weapon == nullptr || t.ammo == nullptr || t.item == nullptr) {
        std::snprintf(text, NETSHOP_TEXT_SIZE, " - ");
        return;
    }
    // Ammunition with an empty ammoId is listed under the name of the weapon that fires it.
    // Otherwise its shop name key is translated, and the key itself is shown when there is no
    // text.
    const char* name = t.ammo->ammoId[0] == '\0' ? Netshop_WeaponText(t.weapon->weaponName)
                                                  : Netshop_Text(t.ammo->shopNameResource, t.ammo->shopNameResource);
    // The price is padded to four places so rows line up: price 50 and amount 30 give "$  50: name
    // (30)". An amount below 1 drops the brackets.
    if (t.item->amount >= 1) {
        std::snprintf(text, NETSHOP_TEXT_SIZE, "$%4d: %s (%d)", t.item->price, name, t.item->amount);
    } else {
        std::snprintf(text, NETSHOP_TEXT_SIZE, "$%4d: %s", t.item->price, name);
    }
}

void Netshop_AmmoPicked(int32_t slot) {
    const NetshopAmmoTarget t = Netshop_ResolveAmmoSlot(slot);
    if (t.weapon == nullptr) {
        NetManager_Log("Netshop: No weapon or ammo found. AmmoPicked nSlot=%d\n", slot);
    } else if (t.ammo == nullptr) {
        NetManager_Log("Netshop: No ammo found for weapon fire\n");
    } else if (t.item == nullptr) {
        NetManager_Log("Netshop: No item found for ammo\n");
    } else {
        // From here an ammunition purchase is like a weapon's: only the item id goes on, and the
        // slot and carried weapon are no longer known to the payment.
        Netshop_Buy(t.item->itemId);
    }
}

// Gives 0 for more than lack of money: also when the slot has no matching weapon or item, or the
// ammunition is already full.
int Netshop_CanAffordAmmo(int32_t slot) { return Netshop_IsAmmoSlotEnabled(slot); }
void Netshop_BuyAmmo(int32_t slot) { Netshop_AmmoPicked(slot); }
