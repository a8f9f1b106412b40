// KZFF containers: byte-exact layout, the in-place readers and the parser.
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "engine_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, so 0x11223344 becomes 44 33 22 11 whatever the host's byte order.
void Put32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}
// The explicit count keeps the terminating zero of a literal out of the bytes.
void PutText(Bytes& bytes, const char* text, size_t n) { bytes.insert(bytes.end(), text, text + n); }
// The offset is absolute, counted from the start of the buffer. A smaller offset than the current
// size cuts the buffer short, which Image relies on.
void PadTo(Bytes& bytes, size_t offset) { bytes.resize(offset, 0); }

// Writing also fills in the layout fields of the nodes, such as headerOffset and length, which
// tests read afterwards. The tree stays with the caller, who must free it.
Bytes WriteAndRead(KZFFNode* root) {
    File_Delete("RAM:out.kzf");  // a RAM: file opened with "w" keeps its old bytes
    EXPECT_EQ(KZFF_WriteFile(root, "RAM:out.kzf"), 1);
    size_t size = 0;
    void* data = File_Load("RAM:out.kzf", &size);
    Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    // The bytes were copied into the vector above, so the loaded buffer can go.
    File_Free(data);
    return bytes;
}

// One container of form TEST holding one 5-byte chunk DATA of the given alignment.
Bytes OneChunkFile(uint32_t alignment) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
    KZFFNode* chunk = KZFF_CreateChunk(KZFF_FourCC("DATA"));
    KZFF_SetChunkData(chunk, "abcde", 5, alignment);
    KZFF_AddChild(root, chunk);
    Bytes bytes = WriteAndRead(root);
    // Freeing the root frees the chunk added to it as well.
    KZFF_Free(root);
    return bytes;
}

TEST_F(EngineTest, KzffByteExactLayouts) {
    struct Case {
        uint32_t alignment;
        uint32_t writtenAlignment;
        size_t chunkAt, dataAt, length;
    } cases[] = {{4, 4, 20, 36, 41}, {16, 16, 32, 48, 53}, {2, 4, 20, 36, 41}};
    // A container header takes 20 bytes and a chunk header 16. With alignment 4 the chunk sits at
    // 20 and its data at 36, ending at 41; with 16 they move to 32 and 48, ending at 53. Alignment
    // 2 is raised to 4, so its file equals the first case.
    for (const Case& c : cases) {
        Bytes expected;
        PutText(expected, "KZFF", 4);
        Put32(expected, static_cast<uint32_t>(c.length));
        // The container carries the same alignment as its chunk, because it takes on the strictest
        // one found below it.
        Put32(expected, c.writtenAlignment);
        Put32(expected, 0);
        PutText(expected, "TEST", 4);
        PadTo(expected, c.chunkAt);
        PutText(expected, "DATA", 4);
        Put32(expected, 5);
        Put32(expected, c.writtenAlignment);
        Put32(expected, 0);
        PadTo(expected, c.dataAt);
        PutText(expected, "abcde", 5);
        Bytes written = OneChunkFile(c.alignment);
        EXPECT_EQ(written.size(), expected.size()) << c.alignment;
        EXPECT_EQ(written, expected) << c.alignment;
    }
}

TEST_F(EngineTest, KzffSiblingsNestingAndEmptyContainers) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("ROOT"));
    KZFFNode* first = KZFF_CreateChunk(KZFF_FourCC("ONE_"));
    KZFF_SetChunkData(first, "123456", 6, 4);
    KZFFNode* second = KZFF_CreateChunk(KZFF_FourCC("TWO_"));
    KZFF_SetChunkData(second, "z", 1, 4);
    KZFFNode* nested = KZFF_CreateContainer(KZFF_FourCC("NEST"));
    KZFFNode* inner = KZFF_CreateChunk(KZFF_FourCC("IN__"));
    KZFF_SetChunkData(inner, "0123456789abcdef", 16, 16);
    KZFF_AddChild(nested, inner);
    KZFF_AddChild(root, first);
    KZFF_AddChild(root, second);
    KZFF_AddChild(root, nested);
    Bytes bytes = WriteAndRead(root);
    // Root alignment 16 from the nested chunk: first child at 32, its data at 48..54;
    // the second header at 56 (rounded to 4), its data at 72..73; the nested
    // container at 80 (its own alignment), its chunk at 112 and data at 128..144.
    EXPECT_EQ(first->headerOffset, 32u);
    // The next offset counts from the node's own header, not from the file: 32 + 24 = 56 is where
    // the second header starts. Zero marks the last sibling.
    EXPECT_EQ(first->nextOffset, 24u);
    EXPECT_EQ(second->headerOffset, 56u);
    EXPECT_EQ(second->nextOffset, 24u);
    EXPECT_EQ(nested->headerOffset, 80u);
    EXPECT_EQ(nested->nextOffset, 0u);
    // Counted from the nested container's own start: 144 - 80 = 64.
    EXPECT_EQ(nested->length, 64u);
    EXPECT_EQ(root->length, 144u);
    ASSERT_EQ(bytes.size(), 144u);

    KZFF_ClearError();
    const uint8_t* image = bytes.data();
    const uint8_t* child = Chunk_FirstChild(image);
    ASSERT_EQ(child, image + 32);
    EXPECT_EQ(std::memcmp(Chunk_GetData(image, child), "123456", 6), 0);
    child = Chunk_Next(image, child);
    EXPECT_EQ(KZFF_GetId(child), KZFF_FourCC("TWO_"));
    child = Chunk_Next(image, child);
    EXPECT_EQ(KZFF_GetForm(child), KZFF_FourCC("NEST"));
    // The nested container is now passed as the base, since the offsets inside it count from its
    // own header: chunk at 80 + 32 = 112, data at 80 + 48 = 128.
    const uint8_t* innerChunk = Chunk_FirstChild(child);
    uint32_t length = 0, alignment = 0;
    KZFF_GetChunkInfo(innerChunk, &length, &alignment);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(alignment, 16u);
    EXPECT_EQ(innerChunk, image + 112);
    EXPECT_EQ(Chunk_GetData(child, innerChunk), image + 128);
    EXPECT_EQ(Chunk_Next(image, child), nullptr);
    EXPECT_EQ(KZFF_GetError(), 0);

    // KZFF_Parse of the written file gives the same tree.
    KZFFNode* parsed = KZFF_Parse(bytes.data(), bytes.size());
    ASSERT_NE(parsed, nullptr);
    // Writing the parsed tree again must give identical bytes, which checks structure, alignment
    // and data in one comparison.
    Bytes again = WriteAndRead(parsed);
    EXPECT_EQ(again, bytes);
    KZFF_Free(parsed);

    // Empty containers: 20 rounded up to the alignment, and no first child.
    KZFFNode* empty = KZFF_CreateContainer(KZFF_FourCC("NONE"));
    EXPECT_EQ(KZFF_ComputeAlignment(empty), 4u);
    EXPECT_EQ(KZFF_Layout(empty, 0), 20u);
    empty->alignment = 16;
    EXPECT_EQ(KZFF_Layout(empty, 0), 32u);
    Bytes emptyBytes = WriteAndRead(empty);
    EXPECT_EQ(emptyBytes.size(), 20u);
    EXPECT_EQ(Chunk_FirstChild(emptyBytes.data()), nullptr);
    KZFF_Free(empty);
    // Taken out of the root first; otherwise freeing the root would free the nested container a
    // second time.
    KZFF_RemoveChild(nested);
    KZFF_Free(nested);
    KZFF_Free(root);
    EXPECT_EQ(KZFF_GetId(nullptr), 0u);
    EXPECT_EQ(KZFF_GetForm(nullptr), 0u);
}

// A container of alignment containerAlign with one chunk described by the words.
Bytes Image(uint32_t containerLength, uint32_t containerAlign, uint32_t chunkLength, uint32_t chunkAlign,
            uint32_t chunkNext, size_t total) {
    Bytes bytes;
    PutText(bytes, "KZFF", 4);
    Put32(bytes, containerLength);
    Put32(bytes, containerAlign);
    Put32(bytes, 0);
    PutText(bytes, "TEST", 4);
    PutText(bytes, "DATA", 4);
    Put32(bytes, chunkLength);
    Put32(bytes, chunkAlign);
    Put32(bytes, chunkNext);
    // Usually this adds zero bytes as the chunk's data. The headers take 36 bytes, so a total of
    // 30 cuts the chunk header off instead. The total is separate from containerLength so that the
    // two can disagree.
    PadTo(bytes, total);
    return bytes;
}

TEST_F(EngineTest, KzffReaderChecks) {
    // A null data pointer and an error are separate results: a zero-length chunk has no data but
    // is valid. The good image needs 20 + 16 + 5 = 41 bytes, so a container length of 40 is one
    // short. The huge length tests for overflow: 36 + 0xFFFFFFF0 wraps to 20 in 32 bits and would
    // seem to fit.
    struct Case {
        const char* what;
        Bytes image;
        bool dataNull;
        int error;
    } cases[] = {
        {"good", Image(41, 4, 5, 4, 0, 41), false, 0},
        {"zero-length chunk", Image(36, 4, 0, 4, 0, 41), true, 0},
        {"chunk alignment above the container's", Image(48, 4, 5, 8, 0, 48), true, 1},
        {"chunk alignment 3", Image(41, 4, 5, 3, 0, 41), true, 1},
        {"data past the container", Image(40, 4, 5, 4, 0, 41), true, 1},
        {"huge data length", Image(41, 4, 0xFFFFFFF0u, 4, 0, 41), true, 1},
    };
    for (const Case& c : cases) {
        // The error flag stays set until cleared, so each case has to start from zero.
        KZFF_ClearError();
        const uint8_t* image = c.image.data();
        const uint8_t* chunk = Chunk_FirstChild(image);
        // Finding the first child succeeds even for a bad chunk; the chunk's own values are
        // checked when its data is asked for.
        ASSERT_EQ(chunk, image + 20) << c.what;
        EXPECT_EQ(Chunk_GetData(image, chunk) == nullptr, c.dataNull) << c.what;
        EXPECT_EQ(KZFF_GetError(), c.error) << c.what;
    }
    KZFF_ClearError();
}

TEST_F(EngineTest, KzffMalformedImagesAreRefused) {
    // The next offsets are taken from the chunk at 20. 0xFFFFFFEC is -20 in 32 bits and leads back
    // to the container's start, 4 lands inside the 16-byte chunk header, and 64 leads to 84, past
    // the length of 41.
    struct Case {
        const char* what;
        Bytes image;
    } cases[] = {
        {"alignment 0", Image(41, 0, 5, 4, 0, 41)},
        {"alignment 3", Image(41, 3, 5, 4, 0, 41)},
        {"next past the length", Image(41, 4, 5, 4, 64, 41)},
        {"next pointing backwards", Image(41, 4, 5, 4, 0xFFFFFFECu, 41)},
        {"next inside its own header", Image(41, 4, 5, 4, 4, 41)},
        {"data past the container", Image(40, 4, 5, 4, 0, 41)},
        {"length past the image", Image(400, 4, 5, 4, 0, 41)},
        {"chunk header cut off", Image(30, 4, 0, 4, 0, 30)},
    };
    for (const Case& c : cases) {
        // Without this, the flag left by the previous case would make the parse fail by itself and
        // hide an image that was wrongly accepted.
        KZFF_ClearError();
        SCOPED_TRACE(c.what);
        EXPECT_FATAL(KZFF_Parse(c.image.data(), c.image.size()), "Error in KZF file.");
    }
    KZFF_ClearError();
    Bytes notKzff = {'K', 'Z', 'F', 'X', 0, 0, 0, 0};
    // Data that does not begin with the KZFF tag, or is too short to hold it, gives null and no
    // fatal error.
    EXPECT_EQ(KZFF_Parse(notKzff.data(), notKzff.size()), nullptr);
    EXPECT_EQ(KZFF_Parse(notKzff.data(), 2), nullptr);
    // A flag left set by an earlier read is an error too.
    Bytes good = Image(41, 4, 5, 4, 0, 41);
    // Container alignment 3 raises the error flag; the returned pointer is not needed.
    Chunk_FirstChild(Image(41, 3, 5, 4, 0, 41).data());
    EXPECT_FATAL(KZFF_Parse(good.data(), good.size()), "Error in KZF file.");
    KZFF_ClearError();
    // The same bytes parse once the flag is cleared, so the failure above came from the flag
    // alone.
    KZFFNode* tree = KZFF_Parse(good.data(), good.size());
    ASSERT_NE(tree, nullptr);
    KZFF_Free(tree);
}

TEST_F(EngineTest, KzffDeepNestingIsRefused) {
    // 100 containers, each the only child of the one before.
    const int depth = 100;
    Bytes bytes;
    for (int i = 0; i < depth; i++) {
        PutText(bytes, "KZFF", 4);
        // The lengths run from 2000 for the outermost container down to 20 for the innermost, each
        // covering everything inside it. Nothing but the depth is left to refuse.
        Put32(bytes, static_cast<uint32_t>(20 * (depth - i)));
        Put32(bytes, 4);
        Put32(bytes, 0);
        PutText(bytes, "DEEP", 4);
    }
    EXPECT_FATAL(KZFF_Parse(bytes.data(), bytes.size()), "Error in KZF file.");
    KZFF_ClearError();
}

}  // namespace

namespace {

TEST_F(EngineTest, KzffEmptyLastChunkKeepsTheStatedLength) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
    KZFFNode* chunk = KZFF_CreateChunk(KZFF_FourCC("NONE"));
    KZFF_SetChunkData(chunk, nullptr, 0, 16);
    KZFF_AddChild(root, chunk);
    Bytes bytes = WriteAndRead(root);
    KZFF_Free(root);
    // Header at 32, data offset 48: the length counts to 48 and the file holds 48 bytes.
    ASSERT_EQ(bytes.size(), 48u);
    // The length word follows the four-byte tag. It has to match the file size, as the parser
    // refuses a container whose length goes past the image.
    EXPECT_EQ(KZFF_Read32(bytes.data() + 4), 48u);
    KZFFNode* parsed = KZFF_Parse(bytes.data(), bytes.size());
    ASSERT_NE(parsed, nullptr);
    KZFF_Free(parsed);
}

TEST_F(EngineTest, KzffWriteFileReportsAFileThatCannotBeOpened) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
    EXPECT_EQ(KZFF_WriteFile(root, "RAM:folder/"), 0);  // a folder name opens no file
    EXPECT_EQ(File_Exists("RAM:folder/"), 0);
    KZFF_Free(root);
}

// Alignments that no power of two in 32 bits can serve (rounding a
// non-power above 2^31 up used to wrap to 0 and loop for ever) and 2^31
// itself, whose data would start past 4 GiB: the writer refuses the tree
// and writes nothing.
TEST_F(EngineTest, KzffWriteFileRefusesAlignmentsBeyondTheFormat) {
    static const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    for (uint32_t alignment : {0x80000001u, 0xC0000000u, 0xFFFFFFFFu, 0x80000000u}) {
        KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
        KZFFNode* chunk = KZFF_CreateChunk(KZFF_FourCC("BODY"));
        KZFF_SetChunkData(chunk, data, sizeof(data), alignment);
        KZFF_AddChild(root, chunk);
        EXPECT_EQ(KZFF_WriteFile(root, "RAM:huge.kzf"), 0) << std::hex << alignment;
        // Larger alignments end up at 2^31, the highest power of two in 32 bits. With the chunk
        // header at 0x80000000, the next multiple for its data is 0x100000000, which a 32-bit
        // offset cannot hold.
        EXPECT_EQ(chunk->alignment, 0x80000000u) << std::hex << alignment;
        // The refusal has to come before the file is opened, or an empty file would remain.
        EXPECT_EQ(File_Exists("RAM:huge.kzf"), 0) << std::hex << alignment;
        KZFF_Free(root);
    }
}

}  // namespace
