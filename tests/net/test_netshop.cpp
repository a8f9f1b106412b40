// The shop and the accounts: the item list and its categories built from the
// weapon and ammunition types, purchases the server receives as LIST
// requests and answers with the new balance, the client's own purchase, the
// accounts' limits and the "addmoney" and "accounts" commands with their rights.
#include <algorithm>
#include <string>
#include <vector>

#include "net/netshop.h"
#include "net/replication.h"
#include "net/slotselector.h"
#include "netcommand_test.h"
#include "team_test.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"

namespace {

// Callback for WeaponType_EnumTypes in SetUp: user is the vector to fill. The cast from QTask
// works only while the task stands at the start of the weapon type.
void CollectWeapon(QTask* task, void* user) {
    static_cast<std::vector<WeaponType*>*>(user)->push_back(reinterpret_cast<WeaponType*>(task));
}
// The ammunition counterpart, filled in enumeration order, on which the item order checks below
// rely.
void CollectAmmo(QTask* task, void* user) {
    static_cast<std::vector<AmmoType*>*>(user)->push_back(reinterpret_cast<AmmoType*>(task));
}

// The shop fields of a weapon type, kept to be put back.
struct ShopFields {
    // SetUp fills this by position from a brace list, so a change in the order of the fields must
    // be made there too, or values are put back into the wrong fields.
    int32_t price, category, slot, weaponCategory;
    uint8_t good, bad;
};

// An answer the server sent: the LIST's type, value word and first text.
struct Answer {
    // The -1 defaults tell "no such answer" apart from a real one: LastAccount returns an Answer
    // left like this when nothing matched.
    int32_t type = -1, value = -1, count = 0;
    std::vector<std::string> texts;
    // Runs parallel to texts: numbers[i] belongs to the entry whose text is texts[i].
    std::vector<int32_t> numbers;
};

// Runs the shop on the real weapon and ammunition types. A case shapes a few weapons, fills the
// shop from them, acts through a call or an encoded request, and then reads the accounts and the
// messages the net manager recorded as sent. The weapon types are changed in place, which is why
// their shop fields are saved before a case and written back after it.
class NetshopTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        WeaponType_EnumTypes(CollectWeapon, &weapons_);
        AmmoType_EnumTypes(CollectAmmo, &ammo_);
        // The cases address weapons by index up to 3, so fewer than four would read past the
        // vector.
        ASSERT_GE(weapons_.size(), 4u);
        ASSERT_GE(ammo_.size(), 1u);
        // Every weapon starts outside the shop's rows; the cases place their own.
        for (WeaponType* w : weapons_) {
            // Saved before the category is cleared below, in step with weapons_: saved_[i] belongs
            // to weapons_[i].
            saved_.push_back({w->netshopPrice, w->netshopCategory, w->netshopSlot, w->category, w->goodGuysCanBuy,
                              w->badGuysCanBuy});
            // 0 lies outside the rows 1 to 9, so a slot a case does not fill is expected to read
            // -1.
            w->netshopCategory = 0;
        }
        // The account limit cases are worked out against this cap: 1000 + 20000 ends at 15000.
        NetworkConfig_Get()->moneyCap = 15000;
        NetworkConfig_Get()->allowSniperRifles = 1;
        ASSERT_NE(Netshop_Get(), nullptr);
    }
    // Puts the weapon types back before the base fixture ends, so the prices and rows of one case
    // do not reach the next.
    void TearDown() override {
        for (size_t i = 0; i < weapons_.size(); i++) {
            WeaponType* w = weapons_[i];
            const ShopFields& f = saved_[i];
            w->netshopPrice = f.price;
            w->netshopCategory = f.category;
            w->netshopSlot = f.slot;
            w->category = f.weaponCategory;
            w->goodGuysCanBuy = f.good;
            w->badGuysCanBuy = f.bad;
        }
        // 5 and 6 are the ids the cases give their remote players. The flag is set by id and not
        // through the client record, so it is reset here by id as well.
        for (int32_t id : {5, 6}) NetworkClient_SetRemoteAdminFlag(id, -1);
        NetworkCommand_SetCaller(-1);
        TeamFixture::TearDown();
    }
    // Sets the shop fields of one weapon type. The items are built from the types by Netshop_Fill,
    // so the cases call this first. It leaves the weapon's own category alone, which the medipack
    // case sets itself.
    void Shape(int index, int32_t price, uint8_t good, uint8_t bad, int32_t category, int32_t slot) {
        WeaponType* w = weapons_[size_t(index)];
        w->netshopPrice = price;
        w->goodGuysCanBuy = good;
        w->badGuysCanBuy = bad;
        w->netshopCategory = category;
        w->netshopSlot = slot;
    }
    // The shop item of the index-th weapon type.
    int32_t ItemOf(int index) const {
        // Searches the filled shop by type id. The isAmmo test keeps an ammunition type with the
        // same id number from being taken for the weapon. -1 means the shop has no such item, so
        // Netshop_Fill must have run before.
        const Netshop* shop = Netshop_Get();
        for (int32_t i = 0; i < shop->itemCount; i++) {
            if (!shop->items[i].isAmmo && shop->items[i].typeId == weapons_[size_t(index)]->id) return i;
        }
        return -1;
    }
    // Items of ammunition follow those of the weapons, so after a fill this is the item of
    // ammo_[0]; the purchase case takes its price from there.
    int32_t FirstAmmoItem() const {
        const Netshop* shop = Netshop_Get();
        for (int32_t i = 0; i < shop->itemCount; i++) {
            if (shop->items[i].isAmmo) return i;
        }
        return -1;
    }
    // Sends the command through its encoded bytes, so decoding is tested too. The sender given
    // here is the one the transport reports, apart from the sender written in the record.
    static void Deliver(const tv::CommandBytes& command, int32_t sender) {
        const std::vector<uint8_t> bytes = command.Bytes();
        NetworkCommand_Dispatch(bytes.data(), int(bytes.size()), sender);
    }
    // A player's purchase request as its peer sends it.
    static void Purchase(int32_t sender, int32_t itemId, int32_t transport) {
        // Type 9 is the purchase request, and the item id travels in the requester field. sender
        // goes into the record and transport names the peer that delivered it; a case makes them
        // differ to test a forged record.
        tv::CommandBytes request;
        request.sender = sender;
        request.type = 9;
        request.requester = itemId;
        Deliver(request, transport);
    }
    // A remote caller's evaluation: the result line it is answered with.
    static std::string RemoteEval(int32_t sender, const char* text) {
        // Cleared first, so that an answer left from an earlier call cannot be taken for this one.
        // What the evaluation sends stays recorded afterwards, and the accounts case reads its
        // listing from there.
        NetManager_ClearSent();
        tv::CommandBytes request;
        request.sender = sender;
        request.requester = sender;
        request.entries = {{0, text}};
        Deliver(request, sender);
        for (const Answer& a : Lists()) {
            if (a.type == 12 && !a.texts.empty()) return a.texts[0];
        }
        return "<none>";
    }
    // Decodes the recorded messages in the order they were sent. Those that are too short or that
    // the decoder refuses are passed over, so other kinds of message may lie between the lists.
    static std::vector<Answer> Lists() {
        std::vector<Answer> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            NetworkCommand command;
            if (size < 48 || !NetworkCommand_Decode(bytes, size, &command)) continue;
            Answer a;
            a.type = command.type;
            // The answerer field serves as the value word; in an account answer it holds the new
            // balance.
            a.value = command.answerer;
            a.count = command.count;
            for (int e = 0; e < command.count; e++) {
                a.texts.emplace_back(command.entries[e].text);
                a.numbers.push_back(command.entries[e].number);
            }
            out.push_back(a);
        }
        return out;
    }
    // Type 10 is the account answer. The last one wins, as it holds the newest balance; with none
    // the default Answer has no texts, and the callers' check for exactly one text fails.
    static Answer LastAccount() {
        Answer last;
        for (const Answer& a : Lists()) {
            if (a.type == 10) last = a;
        }
        return last;
    }
    std::vector<WeaponType*> weapons_;
    std::vector<AmmoType*> ammo_;
    std::vector<ShopFields> saved_;
};

// An item's id is its index in the shop. With 10 weapon types, items 0 to 9 are weapons and item
// 10 is ammo_[0].
TEST_F(NetshopTest, ItemsComeOnePerWeaponTypeThenOnePerAmmunitionType) {
    Shape(0, 450, 1, 0, 2, 3);
    Netshop_Fill(1);
    const Netshop* shop = Netshop_Get();
    ASSERT_EQ(shop->itemCount, int32_t(weapons_.size() + ammo_.size()));
    for (int32_t i = 0; i < shop->itemCount; i++) {
        const NetshopItem& item = shop->items[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.itemId, i);
        const bool ammo = size_t(i) >= weapons_.size();
        ASSERT_EQ(item.isAmmo, ammo ? 1 : 0);
        if (ammo) {
            const AmmoType* a = ammo_[size_t(i) - weapons_.size()];
            EXPECT_EQ(item.typeId, a->id);
            EXPECT_EQ(item.price, a->shopPrice);
            EXPECT_EQ(item.amount, a->shopAmount);
            // Ammunition may be bought by both teams, so the two flags add up to 2.
            EXPECT_EQ(item.goodGuysCanBuy + item.badGuysCanBuy, 2);
            EXPECT_STREQ(item.name, a->ammoId);
        } else {
            EXPECT_EQ(item.typeId, weapons_[size_t(i)]->id);
            EXPECT_EQ(item.amount, 0);
        }
    }
    const NetshopItem& first = shop->items[ItemOf(0)];
    EXPECT_EQ(first.price, 450);
    EXPECT_EQ(first.goodGuysCanBuy, 1);
    EXPECT_EQ(first.badGuysCanBuy, 0);
    // The item keeps at most 31 characters of the weapon's name, so a longer one is compared by
    // its beginning.
    EXPECT_EQ(std::string(first.name), std::string(weapons_[0]->weaponName).substr(0, 31));
    // An unknown item is refused to AddEquipment's lookup as to every other.
    int32_t kind = -1, value = -1, amount = -1;
    // The valid ids run from 0 to itemCount - 1; this is the first one past the end.
    EXPECT_EQ(Netshop_FindItem(shop->itemCount, &kind, &value, &amount), 0);
    EXPECT_EQ(Netshop_FindItem(-1, &kind, &value, &amount), 0);
    EXPECT_EQ(Netshop_FindItem(ItemOf(0), &kind, &value, &amount), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(value, weapons_[0]->id);
}

TEST_F(NetshopTest, CategoriesHoldWeaponItemsAtTheirSlotsAndAmmoSlotsOneToFour) {
    // Weapons 0 and 1 both claim row 2, slot 3. Items are placed in order, so the slot ends with
    // the item of weapon 1.
    Shape(0, 100, 1, 1, 2, 3);
    Shape(1, 100, 1, 1, 2, 3);   // the later item takes the slot
    Shape(2, 100, 1, 1, 4, 9);
    Shape(3, 100, 1, 1, 10, 1);  // outside 1 to 9: in no category
    // The second pass fills a shop that already has its categories, and must give the same result.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        Netshop_Fill(1);
        EXPECT_EQ(SlotSelector_GetCurrent(), Netshop_Get()->selector);
        EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
        int categories = 0;
        for (QTask* t = Task_GetFirstChild(&Netshop_Get()->selector->task); t != nullptr; t = Task_GetNextSibling(t)) {
            categories++;
        }
        EXPECT_EQ(categories, 9);  // found again on the second fill, not duplicated
        struct Case {
            int32_t key, slot, value;
        };
        // Weapon slots hold item ids, but the AMMO row holds the slot numbers 1 to 4 themselves.
        // -1 marks a free slot, as in row 9 at slots 0 and 5 and in row 1, where no weapon was
        // placed.
        const Case cases[] = {
            {2, 3, ItemOf(1)}, {2, 4, -1}, {4, 9, ItemOf(2)}, {1, 1, -1}, {9, 0, -1},
            {9, 1, 1},         {9, 2, 2},  {9, 3, 3},         {9, 4, 4},  {9, 5, -1},
        };
        for (const Case& c : cases) {
            const SlotCategory* category = SlotSelector_FindCategory(c.key);
            ASSERT_NE(category, nullptr) << c.key;
            EXPECT_EQ(category->slots[c.slot], c.value) << c.key << "/" << c.slot;
        }
        const char* names[] = {"SIDEARMS", "SMGs", "ASSAULT RIFLES", "SNIPER RIFLES", "SHOTGUNS",
                               "HEAVY WEAPONS", "GRENADES", "OTHER", "AMMO"};
        for (int key = 1; key <= 9; key++) EXPECT_STREQ(SlotSelector_FindCategory(key)->name, names[key - 1]);
        // The weapon rows keep the weapon callbacks, the AMMO row the ammunition ones.
        EXPECT_NE(SlotSelector_FindCategory(2)->text, SlotSelector_FindCategory(9)->text);
    }
}

TEST_F(NetshopTest, MedipacksAreOfferedOnlyWhenTheServerSellsThem) {
    // Any weapon type will do once its category says medipack; TearDown puts the category back.
    WeaponType* medipack = weapons_[3];
    medipack->category = WEAPONCATEGORY_MEDIPACK;
    Shape(3, 200, 1, 1, 8, 1);
    // The argument tells whether medipacks are sold. With 0 the item loses both team flags
    // although its type allows both teams; the fill with 1 below finds them again, so the type
    // itself was not changed.
    Netshop_Fill(0);
    EXPECT_EQ(Netshop_Get()->items[ItemOf(3)].goodGuysCanBuy, 0);
    EXPECT_EQ(Netshop_Get()->items[ItemOf(3)].badGuysCanBuy, 0);
    Netshop_Fill(1);
    EXPECT_EQ(Netshop_Get()->items[ItemOf(3)].goodGuysCanBuy, 1);
    EXPECT_EQ(Netshop_Get()->items[ItemOf(3)].badGuysCanBuy, 1);
}

// The server answers each request with its text and the new balance.
TEST_F(NetshopTest, TheServerChecksAndChargesPurchaseRequests) {
    Shape(0, 400, 1, 0, 3, 1);  // good guys only
    Shape(1, 5000, 1, 1, 3, 2);
    Netshop_Fill(1);
    NetworkClient* five = Make(5, 0);
    // One request and its outcome: balance is the account expected afterwards, equal to account
    // when the purchase is refused, and equipped tells whether an EQUI message must go out.
    struct Case {
        const char* what;
        int32_t team, account, item;
        const char* answer;
        int32_t balance;
        bool equipped;
    };
    // The price is compared inclusively: 4999 does not buy an item of 5000, while 5000 does and
    // leaves 0. Both a wrong team and too little money give the same text. 119 is expected to lie
    // past the shop's last item.
    const Case cases[] = {
        {"affordable and allowed", 0, 1000, ItemOf(0), "BOUGHT", 600, true},
        {"team 1 may not buy it", 1, 1000, ItemOf(0), "TOO EXPENSIVE OR INCOMPATIBLE", 1000, false},
        {"too expensive", 0, 4999, ItemOf(1), "TOO EXPENSIVE OR INCOMPATIBLE", 4999, false},
        {"exactly the price", 0, 5000, ItemOf(1), "BOUGHT", 0, true},
        {"no team", 2, 1000, ItemOf(0), "TOO EXPENSIVE OR INCOMPATIBLE", 1000, false},
        {"ammunition for any team", 1, 1000, FirstAmmoItem(), "BOUGHT", 1000 - ammo_[0]->shopPrice, true},
        {"unknown id", 0, 1000, 119, "ITEM NOT FOUND", 1000, false},
        {"negative id", 0, 1000, -7, "ITEM NOT FOUND", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Team and account are set anew for each row, so no row depends on the purchase before it.
        five->team = c.team;
        five->account = c.account;
        NetManager_ClearSent();
        Purchase(5, c.item, 5);
        EXPECT_EQ(five->account, c.balance);
        const Answer a = LastAccount();
        // The answer carries the balance after a refusal too, which lets a client that deducted
        // early correct its copy.
        EXPECT_EQ(a.value, c.balance);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_EQ(a.texts[0], c.answer);
        EXPECT_EQ(Sent("EQUI").size(), c.equipped ? 1u : 0u);
    }
}

// A request names no account: the transport's sender pays, and a record
// that names another sender is dropped without charging anyone.
TEST_F(NetshopTest, APurchaseChargesOnlyTheSendersOwnAccount) {
    Shape(0, 400, 1, 1, 3, 1);
    Netshop_Fill(1);
    NetworkClient* five = Make(5, 0);
    NetworkClient* six = Make(6, 0);
    five->account = 1000;
    six->account = 1000;
    // The record names player 6 but arrives from player 5: neither account may change. The next
    // request has both agree on 6, and only that account pays, 1000 - 400 = 600.
    Purchase(6, ItemOf(0), 5);
    EXPECT_EQ(five->account, 1000);
    EXPECT_EQ(six->account, 1000);
    Purchase(6, ItemOf(0), 6);
    EXPECT_EQ(five->account, 1000);
    EXPECT_EQ(six->account, 600);
}

TEST_F(NetshopTest, ForbiddenSniperRiflesAreDisabledAndRefusedTheirAmmunitionIsNot) {
    Shape(0, 300, 1, 1, 3, 1);
    // Row 4 is the one named SNIPER RIFLES; weapon 0 in row 3 serves as the comparison.
    Shape(2, 300, 1, 1, 4, 1);
    Netshop_Fill(1);
    NetworkClient* local = Make(0, 0, 1);
    // Whether an item is enabled is judged for the local player, so there must be one, with money
    // enough that only the sniper setting can disable the item.
    MakeLocalPlayer(local, false);
    local->account = 5000;
    // Changed after the fill and without another one: the setting is looked up when an item is
    // checked or paid for, not when the shop is built.
    NetworkConfig_Get()->allowSniperRifles = 0;
    EXPECT_EQ(Netshop_IsItemEnabled(ItemOf(2)), 0);
    EXPECT_EQ(Netshop_IsItemEnabled(ItemOf(0)), 1);
    // Netshop_TryPay charges the number it is given a pointer to, so this variable stands in for
    // an account and the player's own stays at 5000.
    int32_t account = 5000;
    EXPECT_EQ(Netshop_TryPay(ItemOf(2), &account, 0), 0);
    EXPECT_EQ(account, 5000);
    EXPECT_EQ(Netshop_TryPay(FirstAmmoItem(), &account, 0), 1);
    NetworkConfig_Get()->allowSniperRifles = 1;
    EXPECT_EQ(Netshop_IsItemEnabled(ItemOf(2)), 1);
    // Set again because the ammunition above was paid from it; now 5000 - 300 leaves 4700.
    account = 5000;
    EXPECT_EQ(Netshop_TryPay(ItemOf(2), &account, 0), 1);
    EXPECT_EQ(account, 4700);
    // Too little money disables the slot.
    local->account = 299;
    // 299 is one short of the price of 300.
    EXPECT_EQ(Netshop_IsItemEnabled(ItemOf(0)), 0);
}

// The server's own player pays from its record and is equipped at once.
TEST_F(NetshopTest, TheServersOwnPlayerBuysWithoutARequest) {
    Shape(0, 400, 1, 1, 3, 1);
    Netshop_Fill(1);
    NetworkClient* local = Make(0, 0, 1);
    Make(5, 1);  // another player hears of the equipment
    local->account = 1000;
    NetManager_ClearSent();
    Netshop_Buy(ItemOf(0));
    EXPECT_EQ(local->account, 600);
    EXPECT_EQ(Sent("EQUI").size(), 1u);
    Answer a = LastAccount();
    ASSERT_EQ(a.texts.size(), 1u);
    EXPECT_EQ(a.texts[0], "Server purchase OK");
    // One short of the price: the account must stay as it is, with no equipment sent, but the
    // player still gets an answer.
    local->account = 399;
    NetManager_ClearSent();
    Netshop_Buy(ItemOf(0));
    EXPECT_EQ(local->account, 399);
    EXPECT_TRUE(Sent("EQUI").empty());
    a = LastAccount();
    ASSERT_EQ(a.texts.size(), 1u);
    EXPECT_EQ(a.texts[0], "Server purchase FAILED");
    // Equipment for an item the shop does not hold goes nowhere.
    NetManager_ClearSent();
    // Calls the equipment step directly, past the purchase's own check of the id, to show that it
    // checks the id itself and logs it.
    AddEquipment(0, 119);
    EXPECT_TRUE(Sent("EQUI").empty());
    EXPECT_EQ(teamtest::CountLogged("AddEquipment: unknown itemID=119"), 1);
}

TEST_F(NetshopTest, ItemTexts) {
    Shape(0, 450, 1, 1, 3, 1);
    Netshop_Fill(1);
    char text[NETSHOP_TEXT_SIZE];
    Netshop_GetItemText(200, text);
    EXPECT_STREQ(text, "(Netshop: No item)");
    Netshop_GetItemText(ItemOf(0), text);
    // Only the beginning is compared, since the rest of the text comes from the weapon's data.
    EXPECT_EQ(std::string(text).rfind("$450: ", 0), 0u) << text;
    // Without a local human no ammunition slot has a weapon.
    Netshop_GetAmmoSlotText(NETSHOP_AMMOSLOT_PRIMARY_II, text);
    EXPECT_STREQ(text, " - ");
}

// A client pays from its own copy at once and asks the server; the
// server's next balance overwrites the copy.
TEST_F(NetshopTest, AClientDeductsAtOnceUntilTheServersBalanceArrives) {
    Shape(0, 400, 1, 1, 3, 1);
    Netshop_Fill(1);
    // From here the program acts as a client. The local id 3 must be that of the player made
    // below, whose account is the one charged.
    NetManager_SetServer(0);
    NetManager_SetLocalClientID(3);
    NetworkClient* local = Make(3, 0, 1);
    local->account = 1000;
    NetManager_ClearSent();
    Netshop_Buy(ItemOf(0));
    EXPECT_EQ(local->account, 600);
    const std::vector<Answer> lists = Lists();
    // One message only, the type 9 request; the deduction to 600 has happened without waiting for
    // an answer.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].type, 9);
    EXPECT_EQ(teamtest::CountLogged("Netshop: Sending buy request, nItemnID="), 1);
    // The received balance replaces the copy and is not added to it: 600 becomes 1000, as after a
    // refusal by the server.
    Netshop_ReceiveAccount(1000);
    EXPECT_EQ(local->account, 1000);
    NetManager_ClearSent();
    Netshop_Buy(-1);
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_EQ(teamtest::CountLogged("Netshop: Bad item ID. Purchase canceled"), 1);
}

TEST_F(NetshopTest, AccountsStayWithinZeroAndTheCapAndThePlayerHearsOfIt) {
    NetworkClient* five = Make(5, 0);
    struct Case {
        bool set;
        int32_t start, amount, expected;
        const char* text;
    };
    // The sum is brought into 0 to 15000 first, and the text then compares the account before and
    // after. 1000 - 4000 gives 0 and reads CHANGED, while 15000 + 5 stays at 15000 and reads
    // UNCHANGED although money was offered.
    const Case cases[] = {
        {false, 1000, 20000, 15000, "ADD: ACCOUNT CHANGED"},
        {false, 15000, 5, 15000, "ADD: ACCOUNT UNCHANGED"},
        {false, 1000, -4000, 0, "ADD: ACCOUNT CHANGED"},
        {false, 0, -1, 0, "ADD: ACCOUNT UNCHANGED"},
        {true, 1000, 500, 500, "SET: ACCOUNT CHANGED"},
        {true, 500, 500, 500, "SET: ACCOUNT UNCHANGED"},
        {true, 500, 99999, 15000, "SET: ACCOUNT CHANGED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::to_string(c.amount));
        five->account = c.start;
        NetManager_ClearSent();
        if (c.set) {
            // The two calls take their arguments in opposite order: amount first here, client
            // first in Netshop_AddMoney.
            Netshop_SetMoney(c.amount, five);
        } else {
            Netshop_AddMoney(five, c.amount);
        }
        EXPECT_EQ(five->account, c.expected);
        const Answer a = LastAccount();
        EXPECT_EQ(a.value, c.expected);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_EQ(a.texts[0], c.text);
    }
}

TEST_F(NetshopTest, TeamMoneyGoesToOneTeamAndAllMoneyToEveryone) {
    NetworkClient* a = Make(5, 0);
    NetworkClient* b = Make(6, 1);
    a->account = 100;
    b->account = 100;
    // Amount first, then the team: only b is in team 1 and goes from 100 to 150. The 25 for
    // everyone then gives 125 and 175.
    Netshop_AddTeamMoney(50, 1);
    EXPECT_EQ(a->account, 100);
    EXPECT_EQ(b->account, 150);
    Netshop_AddMoneyToAll(25);
    EXPECT_EQ(a->account, 125);
    EXPECT_EQ(b->account, 175);
}

TEST_F(NetshopTest, AddmoneyAnswersByRights) {
    NetworkClient* five = Make(5, 0);
    NetworkClient* six = Make(6, 1);
    struct Case {
        const char* what;
        int32_t caller, adminFlag;
        const char* expression;
        const char* answer;
        int32_t added;
    };
    // Rights are needed first, then exactly one amount that is not negative; a refused call adds
    // nothing to either account. The last row reaches the same command by its script name.
    const Case cases[] = {
        {"remote administrator", 5, 1, "addmoney(500)", "$ 500 added to all accounts", 500},
        {"remote without rights", 5, 0, "addmoney(500)", "Not authorized", 0},
        {"remote negative", 5, 1, "addmoney(-500)", "Bad input, nothing added", 0},
        {"two arguments", 5, 1, "addmoney(1, 2)", "Bad input, nothing added", 0},
        {"script name", 5, 1, "Netshop_AddMoneyAll(20)", "$ 20 added to all accounts", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        five->account = 1000;
        six->account = 1000;
        // Set for each row, so that rights granted in one do not carry over to the next.
        NetworkClient_SetRemoteAdminFlag(5, c.adminFlag);
        EXPECT_EQ(RemoteEval(c.caller, c.expression), c.answer);
        EXPECT_EQ(five->account, 1000 + c.added);
        EXPECT_EQ(six->account, 1000 + c.added);
    }
    // The local console may take money away.
    five->account = 1000;
    // Runs as the local caller, for whom the limit on negative amounts does not hold: 1000 - 300 =
    // 700.
    NetworkCommand_RunLine("lo addmoney -300");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "$ -300 added to all accounts");
    EXPECT_EQ(five->account, 700);
}

TEST_F(NetshopTest, AccountsListsBalancesToARemoteAdministratorOnly) {
    NetworkClient* five = Make(5, 0);
    std::snprintf(five->name, sizeof(five->name), "Alpha");
    five->account = 1234;
    NetworkClient_SetRemoteAdminFlag(5, 0);
    EXPECT_EQ(RemoteEval(5, "accounts()"), "Not authorized");
    NetworkClient_SetRemoteAdminFlag(5, 1);
    EXPECT_EQ(RemoteEval(5, "accounts()"), "Listing accounts");
    bool listed = false;
    // The balances come as separate type 2 lists besides the result line, still recorded from the
    // evaluation above. An entry's number is the client's id, which finds player 5's line among
    // the others.
    for (const Answer& a : Lists()) {
        if (a.type != 2) continue;
        for (size_t i = 0; i < a.texts.size(); i++) {
            if (a.numbers[i] == 5) listed = a.texts[i] == "Alpha: $1234";
        }
    }
    EXPECT_TRUE(listed);
    // Typed on the server's own console, and on a client's.
    NetworkCommand_RunLine("lo accounts");
    // Being the server is not enough: the listing goes to a remote caller, and a line typed here
    // has none.
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Not on server or not remote eval");
    NetManager_SetServer(0);
    NetManager_SetLocalClientID(3);
    NetworkCommand_RunLine("lo accounts");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Not on server or not remote eval");
}

TEST_F(NetshopTest, TheShopMenuBecomesCurrentWithNoCategoryChosen) {
    Netshop_Fill(1);
    SlotSelector_New(nullptr, manager_);  // another menu's selector takes over
    ASSERT_NE(SlotSelector_GetCurrent(), Netshop_Get()->selector);
    // Brings the shop's own selector back as the current one; -1 leaves it without a chosen
    // category.
    Netshop_SetActiveMenu(-1);
    EXPECT_EQ(SlotSelector_GetCurrent(), Netshop_Get()->selector);
    EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
    EXPECT_EQ(Script_EvalIntText("Netshop_AMMOSLOT_PRIMARY_II"), 3);
    EXPECT_EQ(Script_EvalIntText("Netshop_isOpen()"), 1);  // no local human
}

}  // namespace
