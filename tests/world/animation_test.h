// Test support for the animation suites: event streams and animation records
// built in memory, a skinned fixture model of the tree (2, 1, 0, 0), and a
// fixture on the engine's types with a trigger type that records its firings.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/anim.h"
#include "render/modelres.h"
#include "rigid_test.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/animstream.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/magicobj.h"

namespace tv {

// An event stream written record by record, links filled in as keys follow.
struct StreamBuilder {
    // The stream's bytes so far. Every record is a whole number of 4-byte words, so the size
    // divided by 4 is the word offset of the next record.
    std::vector<uint8_t> b;
    // Byte offset of the latest key record of each owner: -1 stands for the root, other numbers
    // are bone indices.
    std::map<int, size_t> chain;
    // Writes the 8 bytes that start a record. The length counts 4-byte words with these two
    // included: a root key is 2 + 1 link + 3 floats = 6. Nothing compares it with what is written
    // after, so tests can pass a wrong length on purpose.
    void Header(uint32_t kind, uint32_t index, uint32_t words, int32_t time) {
        b.push_back(uint8_t(kind));
        b.push_back(uint8_t(index));
        PutU16(&b, words);
        PutU32(&b, uint32_t(time));
    }
    // Must run before Header, because it takes the current end of the buffer as the start of the
    // new key. It patches that position, in words, into the link at byte 8 of the owner's previous
    // key. After Rest(2) the next key starts at byte 24 + 2 * 72 = 168, so bone 0's first key, at
    // byte 24, gets link 42.
    void Chain(int owner) {
        auto previous = chain.find(owner);
        if (previous != chain.end()) {
            uint32_t link = uint32_t(b.size() / 4);
            std::memcpy(b.data() + previous->second + 8, &link, 4);
        }
        chain[owner] = b.size();
    }
    StreamBuilder& Root(int32_t time, Vec3 v) {
        Chain(-1);
        Header(ANIMEVENT_ROOT, 0, 6, time);
        // The link stays 0 unless a later key of the same owner fills it in, so 0 marks the last
        // key of a chain.
        PutU32(&b, 0);
        for (float f : {v.x, v.y, v.z}) PutF32(&b, f);
        return *this;
    }
    StreamBuilder& Key(int bone, int32_t time, Quat q) {
        Chain(bone);
        Header(ANIMEVENT_ROTATION, uint32_t(bone), 18, time);
        PutU32(&b, 0);
        // The same rotation goes into all three quaternion slots of the record, each followed by a
        // zero word: 3 + 3 * 5 = 18 words.
        for (int copy = 0; copy < 3; copy++) {
            for (float f : {q.x, q.y, q.z, q.w}) PutF32(&b, f);
            PutU32(&b, 0);
        }
        return *this;
    }
    // Triggers are not chained, so the word after the header stays 0. A bone of -1 ties the
    // trigger to no bone.
    StreamBuilder& Trigger(int32_t time, int32_t bone, int16_t key, Vec3 offset = {0, 0, 0}) {
        Header(ANIMEVENT_TRIGGER, 0, 8, time);
        PutU32(&b, 0);
        PutU32(&b, uint32_t(bone));
        PutU16(&b, uint16_t(key));
        // Pads the 16-bit key to a full word.
        PutU16(&b, 0);
        for (float f : {offset.x, offset.y, offset.z}) PutF32(&b, f);
        return *this;
    }
    // An attachment move: a rotation given by rows, its counter and a position.
    StreamBuilder& Place(int attachment, int32_t time, int32_t word, const float rows[9], Vec3 position) {
        Header(ANIMEVENT_ATTACHMENT, uint32_t(attachment), 17, time);
        PutU32(&b, 0);
        PutU32(&b, uint32_t(word));
        for (int i = 0; i < 9; i++) PutF32(&b, rows[i]);
        // An arbitrary counter that a test can recognise after the move has been applied.
        PutU32(&b, 7);
        for (float f : {position.x, position.y, position.z}) PutF32(&b, f);
        return *this;
    }
    StreamBuilder& End() {
        Header(ANIMEVENT_END, 0, 2, 0);
        return *this;
    }
    // Keys at time 0 for the root and every bone, identity rotations.
    StreamBuilder& Rest(int bones) {
        // The stream check wants a key at time 0 for each bone; this gives them, but no end
        // record.
        Root(0, {0, 0, 0});
        for (int i = 0; i < bones; i++) Key(i, 0, {0, 0, 0, 1, 0});
        return *this;
    }
};

// A quaternion holds the half angle, hence 360 and not 180: for 90 degrees h is 45 degrees, and x
// and w are both about 0.7071.
inline Quat RotationX(float degrees) {
    float h = degrees * 3.14159265f / 360.0f;
    return {std::sin(h), 0.0f, 0.0f, std::cos(h), 0};
}

// An animation record over a stream, attached to a cached skeleton.
struct FixtureAnim {
    std::vector<uint8_t> header;
    std::vector<uint8_t> events;
    // Points into the two vectors above, so a copy of this struct would still refer to the
    // original's buffers. The hierarchy is borrowed from the caller.
    AnimRecord record{};
    FixtureAnim(const char* name, const std::vector<uint8_t>& stream, int32_t loop, int32_t length, int32_t bones,
                const uint8_t* hierarchy) {
        header.assign(96, 0);
        std::memcpy(header.data() + ANIMSTREAM_HEADER_LOOP, &loop, 4);
        std::memcpy(header.data() + ANIMSTREAM_HEADER_LENGTH, &length, 4);
        std::memcpy(header.data() + ANIMSTREAM_HEADER_BONES, &bones, 4);
        // The name has 96 - 52 = 44 bytes, terminator included.
        std::strcpy(reinterpret_cast<char*>(header.data() + 52), name);
        events = stream;
        record.header = header.data();
        record.headerSize = uint32_t(header.size());
        record.events = events.data();
        record.eventsSize = uint32_t(events.size());
        record.hierarchy = hierarchy;
        record.name = reinterpret_cast<const char*>(header.data() + 52);
    }
};

// A skinned model of the tree (2, 1, 0, 0): bone 0 at (0, 0, 100), bone 1
// 10 along y from it, bones 2 and 3 at their parents.
struct SkinnedFixture : FixtureModel {
    // Child counts in breadth-first order: bone 0 has bones 1 and 2, bone 1 has bone 3, and the
    // last two have none.
    uint8_t tree[4] = {2, 1, 0, 0};
    float offsets[12] = {0, 0, 100, 0, 10, 0, 0, 0, 0, 0, 0, 0};
    SkinnedFixture() {
        mesh.header.kind = MESH_KIND_SKINNED;
        mesh.header.boneCount = 4;
        // The mesh borrows these member arrays, so the fixture has to stay in place while its
        // model is in use.
        mesh.slots.skeleton = tree;
        mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(offsets);
        mesh.header.sphereRadius = 50.0f;
        std::strcpy(mesh.name, "skinned");
        Bind();
    }
};

struct Firing {
    int32_t key;
    // Copied out of the fire record, which holds only a pointer to the point.
    Vec3d point;
    QTask* object;
    const void* block;
};

}  // namespace tv

class BoneAnimTest : public RigidTest {
protected:
    // Static because the event handler gets no pointer to the fixture. It outlives a single test,
    // so SetUp empties it.
    static std::vector<tv::Firing>& Fired() {
        static std::vector<tv::Firing> fired;
        return fired;
    }
    static void Record(QTask*, void* data) {
        const AnimTriggerFireRecord* r = static_cast<const AnimTriggerFireRecord*>(data);
        Fired().push_back({r->key, *r->point, r->object, r->block});
    }
    uint16_t recorderType = QTASK_TYPE_UNDEFINED;
    const uint8_t* hierarchy = nullptr;
    tv::SkinnedFixture skin;
    // Held by pointer so that the records handed out by Anim stay where they are when the vector
    // grows.
    std::vector<std::unique_ptr<tv::FixtureAnim>> anims;
    std::string errors;

    void SetUp() override {
        RigidTest::SetUp();
        recorderType = TaskType_Create(0, sizeof(QTask), "TestTrigger", QTask_GetTypeID());
        TaskType_SetHandler(recorderType, TriggerAnimTrigger_Event, Record);
        Fired().clear();
        hierarchy = ModelRes_Add(nullptr, skin.tree, nullptr);
        // Collects script errors as text, so a test can demand an empty string.
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
    }
    // Objects go first, while the animation records and the trigger type they may use still exist.
    // Clearing the list keeps the base TearDown from releasing the same references again.
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        anims.clear();
        TaskType_Delete(recorderType);
        RigidTest::TearDown();
    }
    void Run(const std::string& text) { Script_InterpretText(text.data(), int(text.size()), "anim.qsc"); }
    // Rows that fire the recorder for each key.
    void DefineRecorder(std::initializer_list<int> keys) {
        // The type is created at run time and has no script symbol here, so its number is written
        // into the row.
        for (int key : keys) Run("DefineAnimTrigger(" + std::to_string(key) + ", " + std::to_string(recorderType) + ");\n");
    }
    AnimRecord* Anim(const tv::StreamBuilder& stream, int32_t loop, int32_t length, int32_t bones = 4,
                     const char* name = "test") {
        // The stream's bytes are copied, so the builder may be a temporary.
        anims.push_back(std::make_unique<tv::FixtureAnim>(name, stream.b, loop, length, bones, hierarchy));
        return &anims.back()->record;
    }
    // A bone object with the skinned fixture at a position, in the test's world.
    BoneDynCubeObj* NewBone(Vec3d position = {1000, 2000, 3000}) {
        BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
        made.push_back(Task_NewRef(&object->model.base.obj.task));
        BoneObj_Reset(world, object);
        object->model.base.obj.position = position;
        BoneObj_SetModel(object, &skin.model);
        return object;
    }
    AnimController* NewController(BoneDynCubeObj* owner) {
        return AnimController_New(owner, &owner->model.base.obj.task, owner->boneTree);
    }
    std::vector<int32_t> FiredKeys() const {
        std::vector<int32_t> keys;
        for (const tv::Firing& f : Fired()) keys.push_back(f.key);
        return keys;
    }
};
