// tessavoor-tool kzff: the chunk tree of a KZFF file.
#include <cstdio>
#include <string>

#include "core/file.h"
#include "core/kzff.h"
#include "core/pc_error.h"
#include "tools/tool.h"

static std::string Tool_FourCC(uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; i++) {
        char c = static_cast<char>(code >> (8 * i));
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

/*
Tool_PrintContainer: one line per node, indented by depth: the id (and form),
the header offset from the file's start, the length, the alignment and, for
chunks, the data offset.
*/
static void Tool_PrintContainer(const uint8_t* image, const uint8_t* container, int depth) {
    std::printf("%*sKZFF %s  offset %zu  length %u  align %u\n", depth * 2, "",
                Tool_FourCC(KZFF_GetForm(container)).c_str(), static_cast<size_t>(container - image),
                KZFF_Read32(container + 4), KZFF_Read32(container + 8));
    for (const uint8_t* child = Chunk_FirstChild(container); child != nullptr; child = Chunk_Next(container, child)) {
        if (KZFF_GetId(child) == KZFF_ID) {
            Tool_PrintContainer(image, child, depth + 1);
            continue;
        }
        uint32_t length, alignment;
        KZFF_GetChunkInfo(child, &length, &alignment);
        const uint8_t* data = Chunk_GetData(container, child);
        std::printf("%*s%s  offset %zu  length %u  align %u", (depth + 1) * 2, "", Tool_FourCC(KZFF_GetId(child)).c_str(),
                    static_cast<size_t>(child - image), length, alignment);
        if (data != nullptr) {
            std::printf("  data %zu", static_cast<size_t>(data - image));
        }
        std::printf("\n");
    }
}

int Tool_Kzff(int argc, char** argv) {
    if (argc != 1) {
        return Tool_UsageError("kzff");
    }
    size_t size = 0;
    void* data = File_Load(argv[0], &size);
    if (data == nullptr) {
        std::fprintf(stderr, "tessavoor-tool kzff: cannot read '%s'\n", argv[0]);
        return 1;
    }
    // The parser checks the whole image first and ends with the engine's message when it is malformed.
    KZFF_ClearError();
    KZFFNode* tree = KZFF_Parse(data, size);
    if (tree == nullptr) {
        PC_Fatal("Error in KZF file.");
    }
    KZFF_Free(tree);
    Tool_PrintContainer(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data), 0);
    File_Free(data);
    return 0;
}
