// The skeleton cache and animation files: shared skeletons and their
// release, hierarchy lengths and masks, bone and animation lookups, and
// animation files loaded, attached and refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <deque>
#include <vector>

#include "core/file.h"
#include "core/resource.h"
#include "engine_test.h"
#include "render/anim.h"
#include "render/modelres.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value lowest byte first, whatever the byte order of the machine running the test. It
// overwrites bytes in place, so the vector must already reach at + 4.
void Put32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The data is held without padding; Image adds that and records the unpadded size.
struct Chunk {
    uint32_t id;
    Bytes data;
};

// A KZFF image of 4-byte aligned chunks in the given order.
Bytes Image(const std::vector<Chunk>& chunks) {
    // The file header takes 20 bytes: the tag, the total size at 4 and the alignment at 8. Each
    // chunk follows with a 16-byte header of id, data size, alignment and the distance to the next
    // chunk.
    Bytes out(20, 0);
    std::memcpy(out.data(), "KZFF", 4);
    Put32(out, 8, 4);
    for (size_t i = 0; i < chunks.size(); i++) {
        size_t at = out.size();
        // Rounds up to a multiple of 4: a 3-byte hierarchy takes 4 bytes, while its header still
        // says 3.
        size_t padded = (chunks[i].data.size() + 3) & ~size_t(3);
        out.resize(at + 16 + padded, 0);
        Put32(out, at, chunks[i].id);
        Put32(out, at + 4, static_cast<uint32_t>(chunks[i].data.size()));
        Put32(out, at + 8, 4);
        // The distance runs from the start of this chunk's header to the next one, 16 + 32 = 48
        // for the event data. The last chunk has 0, which ends the chain.
        Put32(out, at + 12, i + 1 < chunks.size() ? static_cast<uint32_t>(16 + padded) : 0);
        std::memcpy(&out[at + 16], chunks[i].data.data(), chunks[i].data.size());
    }
    // Filled in last, because the total is known only after the chunks have been appended.
    Put32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

// The ids spell their names from the highest byte down: 0x41, 0x4E, 0x48, 0x44 are A, N, H, D.
// Put32 stores the lowest byte first, so the letters stand reversed in the image.
constexpr uint32_t ANHD = 0x414E4844;
constexpr uint32_t EVNT = 0x45564E54;
constexpr uint32_t HIER = 0x48494552;
constexpr uint32_t ATTA = 0x41545441;

// Builds a 64-byte animation header with the event count at 28, the attachment count at 36 and the
// name at 52. That leaves 12 bytes for the name, so 11 characters and the terminator. The first
// two words are not zero, which lets a test see that loading starts the record's state at 0
// without touching the file.
Bytes Header(const char* name, uint32_t events, uint32_t attachments) {
    Bytes out(64, 0);
    Put32(out, 0, 0x11111111);
    Put32(out, 4, 0x22222222);
    Put32(out, 28, events);
    Put32(out, 36, attachments);
    std::strcpy(reinterpret_cast<char*>(&out[52]), name);
    return out;
}

// Events: a 3-word record linking to word 5, a 2-word record, a 3-word record without a link.
Bytes Events() {
    // The byte at offset 2 of a record is its length in 32-bit words, and a link is the record's
    // third word. The records start at bytes 0, 12 and 20 and end at 32, so the link to word 5 (5
    // x 4 = 20) points at the third record.
    Bytes out(32, 0);
    out[0] = 4;
    out[2] = 3;
    Put32(out, 8, 5);
    out[12] = 0;
    out[14] = 2;
    out[20] = 4;
    out[22] = 3;
    return out;
}

// One byte per bone, giving its number of children, level by level from the root. Bone 0 has the
// children 1 and 2, bone 1 has the child 3, and bones 2 and 3 have none.
const Bytes kHierarchy = {2, 1, 0, 0};

class SkeletonCache : public EngineTest {
protected:
    // The model cache comes with the engine's types.
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(kParts);
    }
    void TearDown() override {
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
    // Registers the image under a name the loader takes it from.
    const char* Register(const std::string& name, Bytes image) {
        images.push_back(std::move(image));
        names.push_back(name);
        Resource_AddStatic(names.back().c_str(), images.back().data(), images.back().size());
        return names.back().c_str();
    }
    std::deque<Bytes> images;
    std::deque<std::string> names;
};

// Skeletons are matched by the bytes of the hierarchy, not by its address. Every successful
// ModelRes_Add counts one reference, and the skeleton goes with the last matching
// ModelRes_Release.
TEST_F(SkeletonCache, EqualHierarchiesShareOneSkeleton) {
    Bytes first = kHierarchy;
    Bytes second = kHierarchy;
    char boneNames[4][16] = {"root", "spine", "arm", "hand"};
    const uint8_t* a = ModelRes_Add(nullptr, first.data(), nullptr);
    // The first call gave no names. These are taken over by the skeleton that already exists,
    // which is why "arm" is found as bone 2 below.
    const uint8_t* b = ModelRes_Add(nullptr, second.data(), &boneNames[0][0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, first.data());  // callers keep the cache's own copy
    Skeleton* skeleton = ModelRes_FindSkeleton(a);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->refCount, 2);
    EXPECT_EQ(skeleton->boneCount, 4);
    EXPECT_EQ(ModelRes_GetSkeletonCount(), 1);
    EXPECT_EQ(ModelRes_FindBone(a, "arm"), 2);

    // The copy outlives the data that first named it; one release keeps it.
    first.assign(4, 0xFF);
    ModelRes_Release(a);
    EXPECT_EQ(ModelRes_FindSkeleton(kHierarchy.data()), skeleton);
    EXPECT_EQ(skeleton->refCount, 1);
    ModelRes_Release(b);
    EXPECT_EQ(ModelRes_FindSkeleton(kHierarchy.data()), nullptr);
    EXPECT_EQ(ModelRes_GetSkeletonCount(), 0);

    // Another shape is another skeleton.
    const uint8_t one[] = {0};
    const uint8_t chain[] = {1, 1, 0};
    const uint8_t* single = ModelRes_Add(nullptr, one, nullptr);
    EXPECT_EQ(ModelRes_FindSkeleton(single)->boneCount, 1);
    EXPECT_NE(ModelRes_Add(nullptr, chain, nullptr), single);
    EXPECT_EQ(ModelRes_GetSkeletonCount(), 2);
}

// The length is 1 for the root plus the sum of the child counts. It is 0 if that total goes past
// the bytes given or past 256 bones.
TEST_F(SkeletonCache, HierarchyLengthsAreBoundedByTheirBytesAndTheBoneLimit) {
    struct Case {
        Bytes bytes;
        int32_t length;
    };
    std::vector<Case> cases = {
        {{0}, 1},
        {{2, 1, 0, 0}, 4},
        {{2, 1, 0, 0, 9, 9}, 4},  // bytes after the end are not read
        {{2, 1, 0}, 0},           // ends past its bytes
        {{}, 0},
    };
    // A root with 255 children makes 256 bones, exactly the limit. Giving one of those children a
    // child of its own makes 257, which is refused even though 300 bytes are there to read.
    Bytes fan(256, 0);
    fan[0] = 255;
    cases.push_back({fan, 256});
    Bytes tooMany(300, 0);
    tooMany[0] = 255;
    tooMany[1] = 1;
    cases.push_back({tooMany, 0});
    for (const Case& c : cases) {
        EXPECT_EQ(ModelRes_HierarchyLength(c.bytes.data(), c.bytes.size()), c.length) << c.bytes.size();
    }
    EXPECT_FATAL(ModelRes_Add(nullptr, tooMany.data(), nullptr), "more than 256 bones");
    EXPECT_NE(ModelRes_Add(nullptr, fan.data(), nullptr), nullptr);
}

// A part of 0 or more marks that bone and everything below it; a negative part marks everything
// except the subtree of bone -part. In {1, 2, 0, 1, 0} bone 3 has the child 4, so -3 clears 3 and
// 4 and marks the rest. The root has no negative form, and part 0 covers all bones.
TEST_F(SkeletonCache, MasksCoverASubtreeOrItsComplement) {
    struct Case {
        Bytes hierarchy;
        int32_t part;
        Bytes mask;
    };
    const Case cases[] = {
        {{2, 1, 0, 0}, 2, {0, 0, 1, 0}},
        {{2, 1, 0, 0}, -1, {1, 0, 1, 0}},
        {{2, 1, 0, 0}, 1, {0, 1, 0, 1}},
        {{2, 1, 0, 0}, 0, {1, 1, 1, 1}},
        {{1, 2, 0, 1, 0}, 1, {0, 1, 1, 1, 1}},
        {{1, 2, 0, 1, 0}, -3, {1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t mask[MODELRES_MAX_BONES];
        // The fill value shows where writing stops: the byte just after the last bone must still
        // hold it.
        std::memset(mask, 0xEE, sizeof(mask));
        ModelRes_ExpandMask(mask, c.part, c.hierarchy.data());
        EXPECT_EQ(Bytes(mask, mask + c.mask.size()), c.mask) << "part " << c.part;
        EXPECT_EQ(mask[c.mask.size()], 0xEE);
    }
}

// A name field is 16 bytes and has no terminator when the name fills it. Comparison stops after 16
// characters, so "left_upper_arm_bone" matches the stored "left_upper_arm_b". A shorter name must
// match to its end, so "pelvi" does not find "pelvis".
TEST_F(SkeletonCache, BonesAreFoundBySixteenCharactersAndMissingOnesAreFatal) {
    char boneNames[2][16] = {};
    std::memcpy(boneNames[0], "pelvis", 6);
    std::memcpy(boneNames[1], "left_upper_arm_b", 16);  // no terminator
    const uint8_t hierarchy[] = {1, 0};
    const uint8_t* h = ModelRes_Add(nullptr, hierarchy, &boneNames[0][0]);
    EXPECT_EQ(ModelRes_FindBone(h, "pelvis"), 0);
    EXPECT_EQ(ModelRes_FindBone(h, "left_upper_arm_bone"), 1);
    EXPECT_FATAL(ModelRes_FindBone(h, "pelvi"), "Bone 'pelvi' could not be located\n");

    // Hierarchies that are not cached answer none rather than read NULL.
    const uint8_t other[] = {3, 0, 0, 0};
    EXPECT_FATAL(ModelRes_FindBone(other, "pelvis"), "Bone 'pelvis' could not be located");
    EXPECT_FATAL(ModelRes_FindBone(nullptr, "pelvis"), "could not be located");
    EXPECT_EQ(ModelRes_FindAnim(other, "walk"), nullptr);
    EXPECT_EQ(ModelRes_FindAnim(nullptr, "walk"), nullptr);
    // Releasing a hierarchy that is not cached, or null, does nothing, and the one skeleton added
    // above remains.
    ModelRes_Release(other);
    ModelRes_Release(nullptr);
    EXPECT_EQ(ModelRes_GetSkeletonCount(), 1);
}

// A skeleton looked up many times and then released answers no more; one
// made afterwards (perhaps in the released one's place) answers with its own
// bones, and lookups that alternate between two skeletons each find their own.
TEST_F(SkeletonCache, ReleasedSkeletonsAreNotFoundAgain) {
    char firstNames[2][16] = {"hips", "head"};
    char secondNames[3][16] = {"base", "mast", "head"};
    const uint8_t firstShape[] = {1, 0};
    const uint8_t secondShape[] = {2, 0, 0};
    const uint8_t* first = ModelRes_Add(nullptr, firstShape, &firstNames[0][0]);
    const uint8_t* second = ModelRes_Add(nullptr, secondShape, &secondNames[0][0]);
    // Alternating lookups give any remembered result the chance to answer for the wrong skeleton:
    // "head" is bone 1 in one and bone 2 in the other.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ModelRes_FindBone(first, "head"), 1);
        EXPECT_EQ(ModelRes_FindBone(second, "head"), 2);
    }
    // Makes the first skeleton the last one looked up, just before it is released. A remembered
    // result would now point at it.
    EXPECT_EQ(ModelRes_FindBone(first, "head"), 1);
    ModelRes_Release(first);
    EXPECT_EQ(ModelRes_FindSkeleton(first), nullptr);  // the cache's own copy went with it
    EXPECT_EQ(ModelRes_FindSkeleton(firstShape), nullptr);
    EXPECT_FATAL(ModelRes_FindBone(firstShape, "head"), "Bone 'head' could not be located");

    // "head" is bone 2 here but was bone 1 in the released skeleton, so an answer left over from
    // that one would show as a wrong index.
    char thirdNames[3][16] = {"root", "tail", "head"};
    const uint8_t thirdShape[] = {1, 1, 0};
    const uint8_t* third = ModelRes_Add(nullptr, thirdShape, &thirdNames[0][0]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(ModelRes_FindSkeleton(third)->boneCount, 3);
    EXPECT_EQ(ModelRes_FindBone(third, "head"), 2);
    EXPECT_EQ(ModelRes_FindBone(third, "tail"), 1);
    EXPECT_EQ(ModelRes_FindBone(second, "mast"), 1);
    EXPECT_EQ(ModelRes_GetSkeletonCount(), 2);
}

// An animation joins the table of the skeleton whose hierarchy equals its own, provided that
// skeleton is cached when the file is loaded. The test follows this both ways: an animation freed
// before its skeleton, and a skeleton released before its animation.
TEST_F(SkeletonCache, AnimationsAttachToTheSkeletonOfTheirHierarchy) {
    // Two attachment records of 80 bytes with the link in the last word, at byte 76. The first
    // links to word 5 of the event data; the second keeps 0, which means none.
    Bytes attachments(160, 0);
    Put32(attachments, 76, 5);
    const char* walk = Register("LOCAL:anims/walk.iff",
                                Image({{ANHD, Header("walk", 3, 2)}, {EVNT, Events()}, {HIER, kHierarchy},
                                       {ATTA, attachments}}));
    // The chunks stand in another order than in the first file, with the header last, and loading
    // must still find them by id.
    const char* early = Register("LOCAL:anims/early.iff",
                                 Image({{HIER, kHierarchy}, {EVNT, Events()}, {ANHD, Header("early", 1, 0)}}));

    // Loaded before any model with its hierarchy: no skeleton, no table.
    AnimRecord* before = Anim_Load(early);
    EXPECT_EQ(before->hierarchy, nullptr);

    const uint8_t* h = ModelRes_Add(nullptr, kHierarchy.data(), nullptr);
    AnimRecord* anim = Anim_Load(walk);
    EXPECT_EQ(anim->hierarchy, h);
    EXPECT_STREQ(anim->name, "walk");
    EXPECT_EQ(anim->state[0], 0);
    EXPECT_EQ(anim->state[1], 0);
    EXPECT_EQ(anim->eventCount, 3);
    EXPECT_EQ(anim->attachmentCount, 2);
    EXPECT_EQ(ModelRes_FindAnim(h, "walk"), anim);
    // Adding the skeleton later does not pick up an animation that was loaded before it; "early"
    // stays out of the table.
    EXPECT_EQ(ModelRes_FindAnim(h, "early"), nullptr);
    EXPECT_EQ(ModelRes_FindSkeleton(h)->refCount, 1);  // animations hold no reference

    // Links: word 5 of the event data, none for 0 or a record too short to hold one.
    EXPECT_EQ(Anim_GetEventLink(anim, anim->events), anim->events + 20);
    EXPECT_EQ(Anim_GetEventLink(anim, anim->events + 12), nullptr);
    EXPECT_EQ(Anim_GetEventLink(anim, anim->events + 20), nullptr);
    EXPECT_EQ(Anim_GetAttachmentLink(anim, anim->attachments), anim->events + 20);
    EXPECT_EQ(Anim_GetAttachmentLink(anim, anim->attachments + 80), nullptr);
    // The file's own bytes are left as they were.
    EXPECT_EQ(anim->header[0], 0x11);

    // Removing the animation takes it out of the table; the skeleton stays.
    Anim_Free(anim);
    EXPECT_EQ(ModelRes_FindAnim(h, "walk"), nullptr);
    EXPECT_NE(ModelRes_FindSkeleton(h), nullptr);

    // An animation outliving its skeleton keeps no hierarchy.
    AnimRecord* again = Anim_Load(walk);
    // This is the last reference, so the skeleton is removed, and its removal clears the hierarchy
    // of the animation still attached. Anim_Free then has to accept a record without a hierarchy,
    // here and for the early one.
    ModelRes_Release(h);
    EXPECT_EQ(again->hierarchy, nullptr);
    Anim_Free(again);
    Anim_Free(before);
}

// Two loads of one file give two records over the same data. Freeing the records leaves the data
// loaded, and a separate call frees it.
TEST_F(SkeletonCache, AnimationsOfOneFileShareItUntilTheResourceIsFreed) {
    const int held = Resource_Count();  // what the start-up loaded
    const uint8_t* h = ModelRes_Add(nullptr, kHierarchy.data(), nullptr);
    Bytes image = Image({{ANHD, Header("turn", 3, 0)}, {EVNT, Events()}, {HIER, kHierarchy}});
    FileHandle* file = File_Open("w", "RAM:anims/turn.iff");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(File_Write(file, image.data(), image.size()), 0u);
    File_Close(file);

    AnimRecord* first = Anim_Load("RAM:anims/turn.iff");
    AnimRecord* second = Anim_Load("RAM:anims/turn.iff");
    EXPECT_EQ(first->fileData, second->fileData);
    Anim_Free(first);
    EXPECT_STREQ(second->name, "turn");  // the file is still loaded
    EXPECT_EQ(Anim_GetEventLink(second, second->events), second->events + 20);
    EXPECT_EQ(second->hierarchy, h);
    // Taken before the record is freed, since the pointer is needed afterwards to free the
    // resource.
    const void* data = second->fileData;
    Anim_Free(second);
    EXPECT_EQ(Resource_Count(), held + 1);
    Resource_FreeByData(data);
    EXPECT_EQ(Resource_Count(), held);
    File_Delete("RAM:anims/turn.iff");
}

// Each case breaks one rule of an otherwise complete file and expects its own message, so the
// checks can be told apart.
TEST_F(SkeletonCache, MalformedAnimationFilesAreRefusedNamingTheFile) {
    Bytes zeroLength = Events();
    // Byte 14 is the length of the second record. The next record is found by adding the length,
    // so a length of 0 would never get past this one.
    zeroLength[14] = 0;
    Bytes longEvent = Events();
    // Byte 22 is the length of the third record. Nine words from byte 20 end at byte 56, beyond
    // the 32 bytes of event data. The case has to declare three events for the check to get that
    // far.
    longEvent[22] = 9;
    Bytes farLink = Events();
    Put32(farLink, 8, 7);  // word 7 leaves no room for an event header in 32 bytes
    Bytes farAttachment(80, 0);
    // Word 100 would be byte 400, far outside the 32 bytes of event data.
    Put32(farAttachment, 76, 100);
    // The counts add up to 1 + 255 + 100 = 356 bones. This breaks the limit of 256 as well as the
    // 300 bytes present.
    Bytes wideFan(300, 0);
    wideFan[0] = 255;
    wideFan[1] = 100;
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        const char* message;
    };
    const Case cases[] = {
        {"noanhd", {{EVNT, Events()}, {HIER, kHierarchy}}, "ANHD, EVNT or HIER missing"},
        {"noevnt", {{ANHD, Header("a", 0, 0)}, {HIER, kHierarchy}}, "ANHD, EVNT or HIER missing"},
        {"nohier", {{ANHD, Header("a", 0, 0)}, {EVNT, Events()}}, "ANHD, EVNT or HIER missing"},
        {"noatta", {{ANHD, Header("a", 0, 1)}, {EVNT, Events()}, {HIER, kHierarchy}}, "ATTA missing"},
        {"shortatta", {{ANHD, Header("a", 0, 2)}, {EVNT, Events()}, {HIER, kHierarchy}, {ATTA, Bytes(80, 0)}},
         "attachments past the end"},
        {"attalink", {{ANHD, Header("a", 0, 1)}, {EVNT, Events()}, {HIER, kHierarchy}, {ATTA, farAttachment}},
         "attachment link outside EVNT"},
        {"zerolength", {{ANHD, Header("a", 3, 0)}, {EVNT, zeroLength}, {HIER, kHierarchy}}, "event of length 0"},
        {"longevent", {{ANHD, Header("a", 3, 0)}, {EVNT, longEvent}, {HIER, kHierarchy}}, "event past the end"},
        {"manyevents", {{ANHD, Header("a", 4, 0)}, {EVNT, Events()}, {HIER, kHierarchy}}, "events past the end"},
        {"eventlink", {{ANHD, Header("a", 1, 0)}, {EVNT, farLink}, {HIER, kHierarchy}}, "event link outside EVNT"},
        {"shorthier", {{ANHD, Header("a", 0, 0)}, {EVNT, Events()}, {HIER, {2, 1, 0}}}, "HIER not a hierarchy"},
        {"widehier", {{ANHD, Header("a", 0, 0)}, {EVNT, Events()}, {HIER, wideFan}}, "HIER not a hierarchy"},
        {"shortanhd", {{ANHD, Bytes(52, 1)}, {EVNT, Events()}, {HIER, kHierarchy}}, "ANHD too short"},
        {"negative", {{ANHD, Header("a", 0x80000000u, 0)}, {EVNT, Events()}, {HIER, kHierarchy}}, "negative count"},
    };
    for (const Case& c : cases) {
        std::string name = std::string("LOCAL:anims/") + c.what + ".iff";
        const char* registered = Register(name, Image(c.chunks));
        // The expected text holds the file name and the reason after an opening bracket, so a
        // message that left out either would fail.
        EXPECT_FATAL(Anim_Load(registered), "Animation file corrupt: " + name + " (" + c.message);
    }
    // Four bytes that neither start with the KZFF tag nor fill the 20-byte file header. The name
    // after it was never registered, and there the resource loader reports the failure before any
    // animation check runs.
    Bytes notKzff = {1, 2, 3, 4};
    EXPECT_FATAL(Anim_Load(Register("LOCAL:anims/bytes.iff", notKzff)), "not a KZFF image");
    EXPECT_FATAL(Anim_Load("LOCAL:anims/missing.iff"), "Failed to load resource: 'LOCAL:anims/missing.iff'");
}

}  // namespace
