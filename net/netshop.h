// The multiplayer shop and the players' accounts. Every peer keeps the list
// of items for sale (one per weapon type, then one per ammunition type) and
// shows it through a slot selector of nine categories; a purchase is checked
// and paid on the server, which keeps every account and sends each change to
// its player.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct NetworkClient;
struct SlotSelector;

extern uint16_t Netshop_Type;

constexpr int NETSHOP_MAX_ITEMS = 120;
constexpr int NETSHOP_NAME_SIZE = 32;
constexpr int NETSHOP_TEXT_SIZE = 60;
constexpr int NETSHOP_CATEGORY_AMMO = 9;
constexpr int NETSHOP_CATEGORY_SNIPER = 4;

// The AMMO category's slots: which carried weapon and fire type they refill.
enum NetshopAmmoSlot : int32_t {
    NETSHOP_AMMOSLOT_PRIMARY_I = 1,
    NETSHOP_AMMOSLOT_SIDEARM = 2,
    NETSHOP_AMMOSLOT_PRIMARY_II = 3,
    NETSHOP_AMMOSLOT_MEDIPACK = 4,
};

struct NetshopItem {
    int32_t itemId;                  // position in the list
    char name[NETSHOP_NAME_SIZE];    // weapon name or ammunition id
    int32_t price;
    uint8_t isAmmo;
    int32_t typeId;                  // weapon id or ammunition type id
    int32_t amount;                  // units per purchase (ammunition)
    uint8_t goodGuysCanBuy;          // team 0
    uint8_t badGuysCanBuy;           // team 1
};

struct Netshop {
    QTask task;
    int32_t itemCount;
    NetshopItem items[NETSHOP_MAX_ITEMS];
    SlotSelector* selector;
    int32_t medipackSale;
};

void Netshop_Register();
void Netshop_Unregister();

// The living shop (NULL none).
Netshop* Netshop_Get();
// Rebuilds the item list from the weapon and ammunition types and fills the
// categories (found again, not duplicated). medipackSale: whether medipacks
// are offered (the first flag of the server's game settings).
void Netshop_Fill(int medipackSale);
const NetshopItem* Netshop_GetItem(int32_t itemId);
// A shop item's kind (0 weapon, 1 ammunition), type id and amount; 0 when no item has the id.
int Netshop_FindItem(int32_t itemId, int32_t* kind, int32_t* value, int32_t* amount);

// --- Purchases ---------------------------------------------------------------------------------
// The check and payment: 1 when the team may buy the item and the account
// covers it (the price is taken from *account).
int Netshop_TryPay(int32_t itemId, int32_t* account, int32_t team);
// The local player buys: pays from its own copy at once, then asks the server
// (a client) or equips itself (the server's own player).
void Netshop_Buy(int32_t itemId);
// The server's handling of a player's purchase request (network command 9).
void Netshop_ReceivePurchase(int32_t clientId, int32_t itemId);
// A client takes the balance the server sent (network command 10).
void Netshop_ReceiveAccount(int32_t value);

// --- Accounts (server) -------------------------------------------------------------------------
// Balance + amount, kept within 0 and "moneycap"; the player hears of it.
void Netshop_AddMoney(NetworkClient* client, int32_t amount);
void Netshop_SetMoney(int32_t amount, NetworkClient* client);
void Netshop_AddTeamMoney(int32_t amount, int32_t team);
void Netshop_AddMoneyToAll(int32_t amount);

// --- The shop screen ---------------------------------------------------------------------------
int Netshop_IsShopAllowed();
// Makes the shop's selector current (the shop mode's menu opens); category -1 chooses none.
void Netshop_SetActiveMenu(int32_t category);
int Netshop_IsItemEnabled(int32_t itemId);
void Netshop_GetItemText(int32_t itemId, char text[NETSHOP_TEXT_SIZE]);
int Netshop_IsAmmoSlotEnabled(int32_t slot);
void Netshop_GetAmmoSlotText(int32_t slot, char text[NETSHOP_TEXT_SIZE]);
void Netshop_AmmoPicked(int32_t slot);
// The quick keys of primary and sidearm ammunition.
int Netshop_CanAffordAmmo(int32_t slot);
void Netshop_BuyAmmo(int32_t slot);
