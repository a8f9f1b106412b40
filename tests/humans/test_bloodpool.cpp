// A dead body that has settled turns its round shadow into a pool of blood
// that grows from nothing, but only while the active profile's blood option
// is on; either way the pool is decided once.
#include "human_test_support.h"
#include "menus/config.h"
#include "render/shadow.h"
#include "world/objmessages.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

class BloodPoolTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The tests' start-up loads no options file: a profile of the test's own.
        if (Config_GetActivePlayerProfile() == nullptr) {
            created_ = Config_CreateNewPlayerProfile("BloodPoolTest", 1);
            if (created_ >= 0) Config_SetActiveProfile(created_);
        }
        profile_ = Config_GetActivePlayerProfile();
        if (profile_ != nullptr) savedBlood_ = profile_->blood;
    }
    void TearDown() override {
        if (profile_ != nullptr) profile_->blood = savedBlood_;
        if (created_ >= 0) Config_DeletePlayerProfile(created_);
        HumanTest::TearDown();
    }
    // A dead, settled body after one run of its own.
    Human* SettledBody() {
        Human* h = MakeHuman("velko_1", 1000.0, 1000.0, 0.0);
        h->isDead = 1;
        h->isBodySettled = 1;
        Task_SendEventNoArg(&h->bone.model.base.obj.task, QTASK_EVENT_RUN);
        return h;
    }

    PlayerProfile* profile_ = nullptr;
    uint8_t savedBlood_ = 1;
    int created_ = -1;
};

TEST_F(BloodPoolTest, OnlyTheBloodOptionLeavesAPool) {
    ASSERT_NE(profile_, nullptr);
    struct Case {
        uint8_t blood;
        bool pool;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(int(c.blood));
        profile_->blood = c.blood;
        Human* h = SettledBody();
        ASSERT_NE(h->shadow, nullptr);
        EXPECT_EQ(h->isBloodPoolPlaced, 1) << "decided once, either way";
        const Texture* pool = Precache_FindTexture("bloodpool.tex");
        EXPECT_EQ(h->shadow->texture == pool && pool != nullptr, c.pool);
        EXPECT_EQ(h->shadow->targetSize > 0.0f && h->shadow->size < h->shadow->targetSize, c.pool)
            << "a pool grows from nothing";
        // Turning the option on afterwards places no pool.
        profile_->blood = 1;
        Task_SendEventNoArg(&h->bone.model.base.obj.task, QTASK_EVENT_RUN);
        EXPECT_EQ(h->shadow->texture == pool && pool != nullptr, c.pool);
    }
}

}  // namespace
