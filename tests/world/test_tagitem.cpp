// Tag items: lookup by exact name among the direct children, get-or-create,
// and the one UpdateTagItem an edit sends to the parent.
#include <cstring>
#include <string>

#include "core/param.h"
#include "engine_test.h"
#include "world/tagitem.h"

namespace {

std::vector<QTask*> g_updates;
void RecordUpdate(QTask*, void* data) { g_updates.push_back(static_cast<QTask*>(data)); }

}  // namespace

class TagItemTest : public EngineTest {
protected:
    uint16_t ownerType = QTASK_TYPE_UNDEFINED;
    QTask* owner = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        // The tag item's type with the engine's others.
        tv::Engine_Start(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_DEVICES | tv::ENGINE_TYPES);
        ownerType = TaskType_Create(0, sizeof(QTask), "TagOwner", QTask_GetTypeID());
        TaskType_SetHandler(ownerType, TagItem_GetUpdateEvent(), RecordUpdate);
        owner = Task_Create(ownerType, nullptr, nullptr);
        g_updates.clear();
    }
    void TearDown() override {
        Task_Delete(owner);
        TaskType_Delete(ownerType);
        tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_DEVICES | tv::ENGINE_TYPES);
        EngineTest::TearDown();
    }
    int ChildCount() {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(owner); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }
};

TEST_F(TagItemTest, FindIsExactAndTakesTheEarlier) {
    // A task that is not a tag item, with the name where a tag item keeps it.
    uint16_t lookalike = TaskType_Create(0, sizeof(TagItem), "TagLookalike", QTask_GetTypeID());
    TagItem* plain = reinterpret_cast<TagItem*>(Task_Create(lookalike, owner, nullptr));
    std::strcpy(plain->name, "Speed");
    TagItemInt32* first = TagItem_CreateInt32("Speed", owner, 1);
    TagItem_CreateInt32("Speed", owner, 2);
    TagItem_CreateReal32("Other", owner, 1.5f);
    EXPECT_EQ(TagItem_Find(owner, "Speed"), &first->base);
    EXPECT_EQ(TagItem_Find(owner, "speed"), nullptr);
    EXPECT_EQ(TagItem_Find(owner, "Missing"), nullptr);
    EXPECT_EQ(TagItem_First(owner), &first->base);
    EXPECT_EQ(TagItem_GetInt32("Speed", owner, 0, 9), 1);
    EXPECT_FLOAT_EQ(TagItem_GetReal32("Other", owner, 0, 9.0f), 1.5f);
    TagItem_DeleteAll(owner);
    EXPECT_EQ(ChildCount(), 1);  // the task that is not a tag item stays
    Task_Delete(&plain->task);
    TaskType_Delete(lookalike);
}

TEST_F(TagItemTest, GetOrCreate) {
    EXPECT_EQ(TagItem_GetInt32("Count", owner, 0, 7), 0);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_STREQ(TagItem_GetString16("Label", owner, 0, "x"), "");
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(TagItem_GetInt32("Count", owner, 1, 7), 7);
    EXPECT_EQ(TagItem_GetInt32("Count", owner, 1, 8), 7);
    EXPECT_STREQ(TagItem_GetString256("Text", owner, 1, "hello"), "hello");
    EXPECT_EQ(TagItem_GetBool8("On", owner, 1, 1), 1);
    TagItem_TouchPushButton("Go", owner, 1);
    TagItem_TouchPushButton("Go", owner, 1);
    EXPECT_EQ(ChildCount(), 4);
    // A text read under a name whose item holds a number gives the empty text.
    EXPECT_STREQ(TagItem_GetString16("Count", owner, 0, "x"), "");
    // A name longer than the field is cut, never written past it.
    std::string longName(300, 'n');
    TagItemInt32* item = TagItem_CreateInt32(longName.c_str(), owner, 1);
    EXPECT_EQ(std::string(item->base.name).size(), 255u);
}

TEST_F(TagItemTest, EditSendsOneUpdate) {
    TagItemInt32* item = TagItem_CreateInt32("Speed", owner, 1);
    Task_SendEvent(&item->base.task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(g_updates, std::vector<QTask*>{&item->base.task});
    int32_t bulk = 1;
    Task_SendEvent(&item->base.task, Param_GetUpdateInternalDataEvent(), &bulk);
    EXPECT_EQ(g_updates.size(), 1u);
    // The parameter lists name the value.
    ParamList* list = nullptr;
    Task_SendEvent(&item->base.task, Param_GetParameterListEvent(), &list);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(ParamList_FindEntry(list, "Name"), nullptr);
    EXPECT_NE(ParamList_FindEntry(list, "Value"), nullptr);
}
