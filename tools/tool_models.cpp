// tessavoor-tool makemesh, makeanim, makemtp: mesh, shadow-volume, animation
// and package files from text descriptions (documented in data/README.txt).
// A description is one directive a line, words separated by blanks, '#'
// starting a comment; a fault names the file and line.
#include <array>
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/kzff.h"
#include "render/animwriter.h"
#include "render/mesh.h"
#include "render/meshwriter.h"
#include "render/mtpwriter.h"
#include "tools/tool.h"

namespace {

// ---------------------------------------------------------------------------
// Descriptions

struct DescLine {
    // Counted from 1 over all lines of the file, blank and comment lines included, so that
    // messages point at the right place.
    int number;
    // The directive comes first, then its values. Desc_Load drops lines without words, so words[0]
    // can be read without a check.
    std::vector<std::string> words;
};

// A description split into words. The parsers walk its lines in order and use the path and the
// failed flag through Desc_Error.
struct Desc {
    std::string path;
    std::vector<DescLine> lines;
    // Set at the first fault and never cleared. Parsers test it to stop, and commands test it
    // before they write any output.
    bool failed = false;
};

// Splits the file into lines and words and does not judge their meaning, so it fails only when the
// file can't be read. An empty file loads as a description without lines, and the commands decide
// whether that is enough.
bool Desc_Load(const char* path, Desc* desc) {
    size_t size = 0;
    void* data = File_Load(path, &size);
    if (data == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: cannot read '%s'\n", path);
        return false;
    }
    desc->path = path;
    // Copied with its explicit size, so the text needs no terminator and the file's buffer can be
    // released at once.
    std::string text(static_cast<const char*>(data), size);
    File_Free(data);
    size_t start = 0;
    int number = 0;
    // The test is <= so that a last line without a newline is still read. For "a\n" the loop runs
    // twice: the second pass starts at 2, the end of the text, finds an empty line and adds
    // nothing.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        number++;
        // A '#' cuts the line wherever it stands, even inside a word: "box#1" leaves "box". Names
        // can therefore not contain it.
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        DescLine entry{number, {}};
        size_t at = 0;
        while (at < line.size()) {
            // A carriage return counts as a blank, so files with CR LF line ends don't get a stray
            // character on their last word.
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
                at++;
            }
            size_t wordEnd = at;
            while (wordEnd < line.size() && line[wordEnd] != ' ' && line[wordEnd] != '\t' && line[wordEnd] != '\r') {
                wordEnd++;
            }
            // Trailing blanks leave an empty word at the end of the line, which must not be
            // stored, or value counts would be one too high.
            if (wordEnd > at) {
                entry.words.push_back(line.substr(at, wordEnd - at));
            }
            at = wordEnd;
        }
        if (!entry.words.empty()) {
            desc->lines.push_back(entry);
        }
        start = end + 1;
    }
    return true;
}

// The two arguments DESC OUT and the description read; 0 when ready, else the exit status.
int Desc_Open(int argc, char** argv, const char* command, const char* out, Desc* desc) {
    // Here argc counts only the arguments after the command name, so DESC is argv[0] and OUT is
    // argv[1], and the commands can use argv[1] once this has returned 0.
    if (argc != 2) {
        return Tool_UsageError(command);
    }
    return Desc_Load(argv[0], desc) ? 0 : 1;
}

// Lets the compiler check the arguments against the format, which is parameter 3, with the values
// starting at parameter 4.
void Desc_Error(Desc* desc, const DescLine& line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Desc_Error(Desc* desc, const DescLine& line, const char* format, ...) {
    // Only the first fault is printed. The number readers return a stand-by value after a fault
    // and parsing may go on to the end of the line, so later messages would often be mere
    // consequences.
    if (desc->failed) {
        return;
    }
    std::fprintf(stderr, "%s:%d: ", desc->path.c_str(), line.number);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    desc->failed = true;
}

// The line has between min and max words after the directive.
bool Desc_Count(Desc* desc, const DescLine& line, size_t min, size_t max) {
    // The directive itself is not counted. Lines always hold at least one word, so the subtraction
    // can't wrap below zero.
    size_t n = line.words.size() - 1;
    if (n < min || n > max) {
        Desc_Error(desc, line, "'%s' takes %zu to %zu values, %zu given", line.words[0].c_str(), min, max, n);
        return false;
    }
    return true;
}

// Reads the word at index, counted with the directive as 0. The whole word must be a finite
// number: "1.5x", "inf" and "nan" are refused. A fault gives 0.0 and marks the description failed,
// so callers may read several values and check once. The index must exist, which Desc_Count makes
// sure of.
double Desc_Number(Desc* desc, const DescLine& line, size_t index) {
    const char* text = line.words[index].c_str();
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        Desc_Error(desc, line, "'%s' is not a number", text);
        return 0.0;
    }
    return value;
}

// Like Desc_Number, but for whole numbers in an inclusive range. A fault returns min, which is in
// range, so the casts at the call sites still get a fitting value.
long long Desc_Integer(Desc* desc, const DescLine& line, size_t index, long long min, long long max) {
    const char* text = line.words[index].c_str();
    char* end = nullptr;
    // Base 0 takes the C prefixes: "0x10" is 16 and "010" is 8, not ten. A number too long for the
    // type comes back as the type's limit, which the callers' narrower ranges then refuse.
    long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0' || value < min || value > max) {
        Desc_Error(desc, line, "'%s' is not a whole number in %lld..%lld", text, min, max);
        return min;
    }
    return value;
}

float Desc_Float(Desc* desc, const DescLine& line, size_t index) {
    return static_cast<float>(Desc_Number(desc, line, index));
}

// ---------------------------------------------------------------------------
// Little-endian byte buffers

struct Bytes {
    // Grows by appending only, so its size is also the offset of the next value; AnimDesc_Chain
    // relies on this to find where a record starts.
    std::vector<uint8_t> data;
    // Keeps the low 8 bits and drops the rest, which lets U16 and U32 pass their whole value down
    // without masking.
    void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    // The low byte goes first: 0x1234 is stored as 34 12. U32 does the same with its two halves.
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    // Keeps the low 32 bits, so -1 and 4294967295 store the same four bytes. That is why several
    // directives accept both the signed and the unsigned range for one word.
    void I32(int64_t v) { U32(static_cast<uint32_t>(v)); }
    // Stores the bit pattern, not the rounded value: 1.0 becomes 00 00 80 3F.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Zero(size_t n) { data.insert(data.end(), n, 0); }
    // Writes exactly field bytes: longer text is cut and shorter text is filled with zeros. Text
    // that fills the field gets no closing zero, so callers that need one limit the length
    // beforehand.
    void Text(const std::string& text, size_t field) {
        for (size_t i = 0; i < field; i++) {
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        }
    }
    void PadTo4() {
        while (data.size() % 4 != 0) {
            U8(0);
        }
    }
};

// The chunks of one KZFF file, written in the order added.
struct ChunkFile {
    // A list rather than a map, since order matters and an id may occur more than once, as the two
    // collision sets and repeated 'txan' lines do.
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    // The reference points into the vector and may go stale at the next Add. Finish one chunk
    // before adding another, as the writers here do.
    Bytes& Add(uint32_t id) {
        chunks.emplace_back(id, Bytes{});
        return chunks.back().second;
    }
};

// The chunks through the mesh writer (a mesh with its header, a shadow volume without).
int ChunkFile_Write(const ChunkFile& file, const MeshHeader* header, const char* path) {
    std::vector<MeshWriterChunk> chunks;
    for (const auto& [id, bytes] : file.chunks) {
        // The records only point at the bytes held in file, which must stay unchanged until the
        // writer returns.
        chunks.push_back(MeshWriterChunk{id, bytes.data.data(), static_cast<uint32_t>(bytes.data.size())});
    }
    if (!MeshWriter_Write(header, chunks.data(), static_cast<uint32_t>(chunks.size()), path)) {
        std::fprintf(stderr, "tessavoor-tool: cannot write '%s'\n", path);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Meshes

struct Vertex {
    // Filled by MeshDesc_Vertex according to the mesh kind; fields that the kind does not use stay
    // zero. For a skinned mesh the position is relative to the bone's rest position.
    float position[3];
    float normal[3];
    float uv[2];
    float lightmapUv[2];
    float weight;
    uint32_t bone;
};

// An extra pull of a bone on a vertex, besides the bone and weight in the vertex itself. It is
// written after the vertices in the same chunk.
struct Influence {
    uint32_t vertex, bone;
    float weight;
};

struct Group {
    // firstFace and faceCount count triangles, while the file wants the start as an index into the
    // vertex numbers, so the writer multiplies it by three. A slot or layerSlot of 65535 is what
    // -1 or a missing layer is stored as.
    uint32_t slot, firstFace, faceCount, flags, layerSlot, layerBlend, lightmap, transparency;
};

struct Bone {
    // The only link between bones. The list is in breadth-first order, so the parents follow from
    // these counts, and reordering bones changes the skeleton.
    uint32_t children;
    // Relative to the parent bone, so a rest position is the sum of the offsets along the way to
    // the root.
    float offset[3];
    std::string name;
};

struct ShadowSectionDesc {
    // The first values index the mesh-wide shadow lists. The vertex numbers inside faces and edges
    // count from the section's own firstVertex, so each section can be described on its own.
    uint32_t firstFace, firstVertex, firstEdge, faceCount, vertexCount, edgeCount;
    int32_t bone;
};

// Everything one 'makemesh' description can say. MeshDesc_Parse fills it; the compute, check and
// write functions then read it, so the writers need no access to the text.
struct MeshDesc {
    // Stays -1 until a 'kind' line is read, which is how a missing kind is noticed.
    int32_t kind = -1;  // -2: shadow volume
    float version = MESH_VERSION;
    // Tells a sphere given in the description from the zero default, so that Mesh_ComputeSphere
    // does not replace it.
    bool haveSphere = false;
    float sphere[4] = {0, 0, 0, 0};
    float scale = 1.0f;
    std::vector<Vertex> vertices;
    std::vector<Influence> influences;
    std::vector<uint32_t> faces;  // three per triangle
    std::vector<Group> groups;
    std::vector<std::pair<uint32_t, uint32_t>> lightmaps;
    std::vector<Bone> bones;
    // Sized from the start, so a target number can index it directly. It is therefore never empty,
    // and haveMorph has to say whether anything was put in.
    std::vector<std::vector<std::pair<uint32_t, std::array<float, 3>>>> morphs =
        std::vector<std::vector<std::pair<uint32_t, std::array<float, 3>>>>(MESH_MORPH_TARGETS);
    bool haveMorph = false;
    std::vector<std::array<float, 7>> glows;
    std::vector<std::vector<int64_t>> textureAnims;
    std::vector<std::array<float, 4>> magicVertices;
    struct MagicDef {
        std::string name;
        float values[9];  // position, first axis, second axis
        // Kept as 64-bit values so that both signed and unsigned 32-bit notation fits; I32 later
        // keeps the low 32 bits.
        int64_t word, attachWord;
    };
    std::vector<MagicDef> magicDefs;
    // Portals: an id and a convex polygon (object space), written as a fan.
    struct PortalDef {
        int64_t id;
        std::vector<std::array<float, 3>> points;
    };
    std::vector<PortalDef> portals;
    bool collision = false;
    // Used only when a 'collision' line was given, and then as the one surface shared by all
    // collision triangles.
    uint32_t collisionMaterial = 0;
    int32_t collisionClass = -1;
    // Shadow volumes.
    std::vector<ShadowSectionDesc> sections;
    std::vector<std::array<float, 3>> shadowVertices;
    std::vector<std::array<uint32_t, 3>> shadowFaces;
    std::vector<std::array<float, 3>> shadowNormals;
    std::vector<std::pair<uint32_t, uint32_t>> shadowEdges;
};

// Returns -1 for an unknown name, the same value as a kind not yet set; the parser reports it on
// the spot.
int32_t Mesh_KindByName(const std::string& name) {
    if (name == "rigid") return MESH_KIND_RIGID;
    if (name == "skinned") return MESH_KIND_SKINNED;
    if (name == "lightmapped") return MESH_KIND_LIGHTMAPPED;
    if (name == "shadow") return -2;
    return -1;
}

// The number and meaning of the values depend on the kind, so 'kind' must come before any vertex.
// A vertex's number is its place in the list, starting at 0, and faces and influences refer to it
// by that number.
void MeshDesc_Vertex(Desc* d, const DescLine& l, MeshDesc* m) {
    Vertex v{};
    if (m->kind == MESH_KIND_RIGID && Desc_Count(d, l, 8, 8)) {
        for (int i = 0; i < 3; i++) {
            v.position[i] = Desc_Float(d, l, 1 + i);
            v.normal[i] = Desc_Float(d, l, 4 + i);
        }
        v.uv[0] = Desc_Float(d, l, 7);
        v.uv[1] = Desc_Float(d, l, 8);
    } else if (m->kind == MESH_KIND_SKINNED && Desc_Count(d, l, 9, 10)) {
        for (int i = 0; i < 3; i++) {
            v.position[i] = Desc_Float(d, l, 1 + i);
            v.normal[i] = Desc_Float(d, l, 4 + i);
        }
        v.uv[0] = Desc_Float(d, l, 7);
        v.uv[1] = Desc_Float(d, l, 8);
        v.bone = static_cast<uint32_t>(Desc_Integer(d, l, 9, 0, 65535));
        // A weight left out means the vertex hangs fully on its bone.
        v.weight = l.words.size() > 10 ? Desc_Float(d, l, 10) : 1.0f;
    } else if (m->kind == MESH_KIND_LIGHTMAPPED && Desc_Count(d, l, 7, 7)) {
        for (int i = 0; i < 3; i++) {
            v.position[i] = Desc_Float(d, l, 1 + i);
        }
        v.uv[0] = Desc_Float(d, l, 4);
        v.uv[1] = Desc_Float(d, l, 5);
        v.lightmapUv[0] = Desc_Float(d, l, 6);
        v.lightmapUv[1] = Desc_Float(d, l, 7);
    } else if (m->kind < 0) {
        Desc_Error(d, l, "'vertex' needs a 'kind' of rigid, skinned or lightmapped first");
    }
    // Also reached after a fault. The entry then does no harm, as the failed flag stops the parse
    // before anything is written.
    m->vertices.push_back(v);
}

void MeshDesc_Group(Desc* d, const DescLine& l, MeshDesc* m) {
    if (!Desc_Count(d, l, 3, 11)) {
        return;
    }
    Group g{};
    // A slot of -1 is stored as 65535 by the mask, since the file keeps it in 16 bits.
    g.slot = static_cast<uint32_t>(Desc_Integer(d, l, 1, -1, 65535)) & 0xFFFFu;
    // 21845 is 65535 / 3, so the first index, three times this value, still fits the 16 bits it
    // gets in the group record.
    g.firstFace = static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 21845));
    g.faceCount = static_cast<uint32_t>(Desc_Integer(d, l, 3, 0, 21845));
    // 65535 stands unless a 'layer' option replaces it, because a zero here would name slot 0.
    g.layerSlot = 0xFFFF;
    // Options may come in any order. Each branch takes its values with ++i, so the loop's own step
    // lands on the next option word.
    for (size_t i = 4; i < l.words.size(); i++) {
        const std::string& option = l.words[i];
        if (option == "flags" && i + 1 < l.words.size()) {
            g.flags = static_cast<uint32_t>(Desc_Integer(d, l, ++i, 0, 255));
        } else if (option == "lightmap" && i + 1 < l.words.size()) {
            g.lightmap = static_cast<uint32_t>(Desc_Integer(d, l, ++i, 0, 65535));
        } else if (option == "transparency" && i + 1 < l.words.size()) {
            g.transparency = static_cast<uint32_t>(Desc_Integer(d, l, ++i, 0, 255));
        } else if (option == "layer" && i + 2 < l.words.size()) {
            g.layerSlot = static_cast<uint32_t>(Desc_Integer(d, l, ++i, 0, 65535));
            g.layerBlend = static_cast<uint32_t>(Desc_Integer(d, l, ++i, 0, 255));
        } else {
            // An option whose values are missing at the end of the line also ends up here, because
            // the branches above test for them first.
            Desc_Error(d, l, "unknown group option '%s'", option.c_str());
            return;
        }
    }
    m->groups.push_back(g);
}

// Handles the lines after 'kind shadow'. Vertices, faces and edges are appended to mesh-wide lists
// and counted in the latest section, so a section's items lie together and can't be added to once
// the next one starts.
void MeshDesc_Shadow(Desc* d, const DescLine& l, MeshDesc* m) {
    const std::string& w = l.words[0];
    if (w == "section" && Desc_Count(d, l, 0, 1)) {
        int32_t bone = l.words.size() > 1 ? static_cast<int32_t>(Desc_Integer(d, l, 1, -1, 65535)) : -1;
        // The section starts where the lists now end. After a first section of 8 vertices, 12
        // faces and 18 edges, the second begins at vertex 8, face 12 and edge 18, with counts of
        // zero.
        m->sections.push_back({static_cast<uint32_t>(m->shadowFaces.size()), static_cast<uint32_t>(m->shadowVertices.size()),
                               static_cast<uint32_t>(m->shadowEdges.size()), 0, 0, 0, bone});
        return;
    }
    if (m->sections.empty()) {
        Desc_Error(d, l, "'%s' needs a 'section' first", w.c_str());
        return;
    }
    ShadowSectionDesc& s = m->sections.back();
    if (w == "svertex" && Desc_Count(d, l, 3, 3)) {
        m->shadowVertices.push_back({Desc_Float(d, l, 1), Desc_Float(d, l, 2), Desc_Float(d, l, 3)});
        s.vertexCount++;
    } else if (w == "sface" && Desc_Count(d, l, 3, 3)) {
        // The numbers count from the section's first vertex. They are not compared with the vertex
        // count yet, because the vertices may follow later in the section; Shadow_Check does that
        // at the end.
        m->shadowFaces.push_back({static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 49)),
                                  static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 49)),
                                  static_cast<uint32_t>(Desc_Integer(d, l, 3, 0, 49))});
        s.faceCount++;
    } else if (w == "edge" && Desc_Count(d, l, 2, 2)) {
        m->shadowEdges.push_back({static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 49)),
                                  static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 49))});
        s.edgeCount++;
        // The limit is needed because each face stores its edges as single bits of a 32-bit mask,
        // one per edge of the section.
        if (s.edgeCount > SHADOW_MAX_SECTION_EDGES) {
            Desc_Error(d, l, "a section has at most %d edges", SHADOW_MAX_SECTION_EDGES);
        }
    } else if (w != "svertex" && w != "sface" && w != "edge") {
        Desc_Error(d, l, "unknown directive '%s' in a shadow volume", w.c_str());
    }
}

// Turns the lines into a MeshDesc, stopping at the first fault. A branch is taken only if both the
// name and the value count fit, so a wrong count drops through to the last branch, which stays
// silent when a message is already out. The caller must test failed afterwards.
void MeshDesc_Parse(Desc* d, MeshDesc* m) {
    for (const DescLine& l : d->lines) {
        if (d->failed) {
            return;
        }
        const std::string& w = l.words[0];
        // Tested before the shadow branch, so that the 'kind' line itself is never passed to
        // MeshDesc_Shadow.
        if (w == "kind" && Desc_Count(d, l, 1, 1)) {
            m->kind = Mesh_KindByName(l.words[1]);
            if (m->kind == -1) {
                Desc_Error(d, l, "unknown kind '%s' (rigid, skinned, lightmapped or shadow)", l.words[1].c_str());
            }
        } else if (m->kind == -2) {
            // From here on a shadow volume has its own set of directives, and those for drawn
            // meshes are unknown to it.
            MeshDesc_Shadow(d, l, m);
        } else if (w == "version" && Desc_Count(d, l, 1, 1)) {
            m->version = Desc_Float(d, l, 1);
        } else if (w == "sphere" && Desc_Count(d, l, 4, 4)) {
            m->haveSphere = true;
            for (int i = 0; i < 4; i++) {
                m->sphere[i] = Desc_Float(d, l, 1 + i);
            }
        } else if (w == "scale" && Desc_Count(d, l, 1, 1)) {
            m->scale = Desc_Float(d, l, 1);
        } else if (w == "vertex") {
            MeshDesc_Vertex(d, l, m);
        } else if (w == "influence" && Desc_Count(d, l, 3, 3)) {
            m->influences.push_back({static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 65535)),
                                     static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 65535)), Desc_Float(d, l, 3)});
        } else if (w == "face" && Desc_Count(d, l, 3, 3)) {
            for (size_t i = 1; i <= 3; i++) {
                // Three vertex numbers per triangle go into one flat list, so triangle t uses
                // entries 3t to 3t + 2.
                m->faces.push_back(static_cast<uint32_t>(Desc_Integer(d, l, i, 0, 65535)));
            }
        } else if (w == "group") {
            MeshDesc_Group(d, l, m);
        } else if (w == "lightmap" && Desc_Count(d, l, 2, 2)) {
            m->lightmaps.push_back({static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 32767)),
                                    static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 32767))});
        } else if (w == "bone" && Desc_Count(d, l, 4, 64)) {
            // The name is the rest of the line, its words joined by single blanks ("lower
            // body"). Names are looked up over their first 16 characters, so a longer name
            // is stored cut there; two bones whose stored names agree could never be told apart.
            std::string name;
            // Words 1 to 4 are the child count and the offset, so the name starts at word 5. A
            // bone without a name is allowed.
            for (size_t i = 5; i < l.words.size(); i++) {
                name += (i > 5 ? " " : "") + l.words[i];
            }
            Bone b{static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 255)),
                   {Desc_Float(d, l, 2), Desc_Float(d, l, 3), Desc_Float(d, l, 4)},
                   name.substr(0, MESH_BONE_NAME_SIZE)};
            // Unnamed bones are left out of the comparison, as many of them may stand in one
            // skeleton.
            for (size_t k = 0; k < m->bones.size() && !b.name.empty(); k++) {
                if (m->bones[k].name == b.name) {
                    Desc_Error(d, l, "bone name '%s' matches bone %zu's over its first 16 characters", name.c_str(), k);
                }
            }
            m->bones.push_back(b);
        } else if ((w == "morph" || w == "wind") && Desc_Count(d, l, 5, 5)) {
            // "wind GROUP VERTEX W1 W2 W3" names the same table: a swaying model's wind groups.
            size_t target = static_cast<size_t>(Desc_Integer(d, l, 1, 0, MESH_MORPH_TARGETS - 1));
            m->morphs[target].push_back({static_cast<uint32_t>(Desc_Integer(d, l, 2, 0, 65535)),
                                         {Desc_Float(d, l, 3), Desc_Float(d, l, 4), Desc_Float(d, l, 5)}});
            // The table always has its full number of targets, so this flag alone decides whether
            // the chunk is written.
            m->haveMorph = true;
        } else if (w == "glow" && Desc_Count(d, l, 7, 7)) {
            std::array<float, 7> g;
            for (int i = 0; i < 7; i++) {
                g[static_cast<size_t>(i)] = Desc_Float(d, l, 1 + static_cast<size_t>(i));
            }
            m->glows.push_back(g);
        } else if (w == "txan" && Desc_Count(d, l, 2, 64)) {
            std::vector<int64_t> words;
            for (size_t i = 1; i < l.words.size(); i++) {
                // The range spans both signed and unsigned 32-bit notation, so a word can be given
                // as -1 or as 0xFFFFFFFF.
                words.push_back(Desc_Integer(d, l, i, INT32_MIN, UINT32_MAX));
            }
            m->textureAnims.push_back(words);
        } else if (w == "magic" && Desc_Count(d, l, 10, 12)) {
            MeshDesc::MagicDef def{l.words[1], {}, 0, 0};
            // The file's field has 16 bytes, so 15 characters leave room for the closing zero.
            if (def.name.size() > 15) {
                Desc_Error(d, l, "magic-object name '%s' is longer than 15 characters", def.name.c_str());
            }
            for (size_t i = 0; i < 9; i++) {
                def.values[i] = Desc_Float(d, l, 2 + i);
            }
            // Words 1 to 10 are the name and nine numbers. The two words after them are optional
            // and default to 0.
            def.word = l.words.size() > 11 ? Desc_Integer(d, l, 11, INT32_MIN, UINT32_MAX) : 0;
            def.attachWord = l.words.size() > 12 ? Desc_Integer(d, l, 12, INT32_MIN, UINT32_MAX) : 0;
            m->magicDefs.push_back(def);
        } else if (w == "collision" && Desc_Count(d, l, 0, 2)) {
            m->collision = true;
            m->collisionMaterial = l.words.size() > 1 ? static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 65535)) : 0;
            m->collisionClass = l.words.size() > 2 ? static_cast<int32_t>(Desc_Integer(d, l, 2, -32768, 32767)) : -1;
        } else if (w == "portal" && Desc_Count(d, l, 10, 3 * 32 + 1) && (l.words.size() - 2) % 3 == 0) {
            MeshDesc::PortalDef portal{Desc_Integer(d, l, 1, INT32_MIN, INT32_MAX), {}};
            for (size_t i = 2; i + 2 < l.words.size(); i += 3) {
                portal.points.push_back({Desc_Float(d, l, i), Desc_Float(d, l, i + 1), Desc_Float(d, l, i + 2)});
            }
            m->portals.push_back(portal);
        } else if (w == "mvtx" && Desc_Count(d, l, 4, 4)) {
            // The fourth value is a whole number kept in a float array. A float holds whole
            // numbers up to 65535 exactly, so nothing is lost when Mesh_WriteTables turns it back.
            m->magicVertices.push_back({Desc_Float(d, l, 1), Desc_Float(d, l, 2), Desc_Float(d, l, 3),
                                        static_cast<float>(Desc_Integer(d, l, 4, -1, 65535))});
        } else if (!d->failed) {
            Desc_Error(d, l, "unknown directive '%s' or wrong value count", w.c_str());
        }
    }
    // Also catches an empty description. No line is at fault, so the message carries only the
    // path.
    if (!d->failed && m->kind == -1) {
        std::fprintf(stderr, "%s: no 'kind' line\n", d->path.c_str());
        d->failed = true;
    }
}

/*
Mesh_ComputeSkinSphere: a skin's vertices are kept relative to their bones'
rest positions, so its sphere is measured in the rest pose: centred on the
root bone (the bone queries and the culling centre it there, wherever the
pose takes the root), its radius the farthest vertex from it.
*/
void Mesh_ComputeSkinSphere(MeshDesc* m) {
    // Needs at least one bone, which the caller has checked, as the root's child count is read
    // without a test.
    const size_t count = m->bones.size();
    std::vector<std::array<float, 3>> rest(count);
    size_t parent = 0;
    // How many children of the current parent have not been met yet. With child counts 2, 1, 0, 0,
    // bones 1 and 2 belong to bone 0; then the count is used up, the parent moves on to bone 1,
    // and bone 3 belongs to that.
    uint32_t remaining = m->bones[0].children;
    for (size_t i = 1; i < count; i++) {
        // Breadth-first: the next parent with children left owns bone i.
        while (remaining == 0 && parent + 1 < i) {
            remaining = m->bones[++parent].children;
        }
        for (int k = 0; k < 3; k++) rest[i][static_cast<size_t>(k)] = rest[parent][static_cast<size_t>(k)] + m->bones[i].offset[k];
        // The test keeps the unsigned count from wrapping when the child counts name fewer bones
        // than there are.
        if (remaining > 0) remaining--;
    }
    float radius = 0.0f;
    for (const Vertex& v : m->vertices) {
        // A vertex that names a bone past the list is measured as if it hung on the root, which
        // avoids reading beyond the rest positions.
        const size_t b = v.bone < count ? v.bone : 0;
        float d2 = 0.0f;
        for (int k = 0; k < 3; k++) {
            const float c = v.position[k] + rest[b][static_cast<size_t>(k)];
            d2 += c * c;
        }
        radius = std::fmax(radius, std::sqrt(d2));
    }
    m->sphere[0] = m->sphere[1] = m->sphere[2] = 0.0f;
    m->sphere[3] = radius;
}

// The bounding sphere of the vertices: the box centre and the farthest vertex.
void Mesh_ComputeSphere(MeshDesc* m) {
    // A sphere from the description wins. Without vertices the sphere stays at its zero default.
    if (m->haveSphere || m->vertices.empty()) {
        return;
    }
    if (m->kind == MESH_KIND_SKINNED && !m->bones.empty()) {
        Mesh_ComputeSkinSphere(m);
        return;
    }
    // The bounds start from a real vertex, so no artificial start value can end up in the box.
    float lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = hi[i] = m->vertices[0].position[i];
    }
    for (const Vertex& v : m->vertices) {
        for (int i = 0; i < 3; i++) {
            lo[i] = std::fmin(lo[i], v.position[i]);
            hi[i] = std::fmax(hi[i], v.position[i]);
        }
    }
    float radius = 0.0f;
    for (int i = 0; i < 3; i++) {
        // For x values from 0 to 4 the centre is at 2. The radius then comes from the distances
        // themselves, not from half the box diagonal, so it is no larger than this centre needs.
        m->sphere[i] = 0.5f * (lo[i] + hi[i]);
    }
    for (const Vertex& v : m->vertices) {
        float dx = v.position[0] - m->sphere[0], dy = v.position[1] - m->sphere[1], dz = v.position[2] - m->sphere[2];
        radius = std::fmax(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    m->sphere[3] = radius;
}

// The header words of the mesh: its counts, sphere, scale and kind.
MeshHeader Mesh_HeaderOf(const MeshDesc* m) {
    // Copies the sphere as it stands, so Mesh_ComputeSphere has to run first. Values not set here
    // stay zero.
    MeshHeader h{};
    h.version = m->version;
    h.kind = m->kind;
    for (int i = 0; i < 3; i++) {
        h.sphereCentre[i] = m->sphere[i];
    }
    h.sphereRadius = m->sphere[3];
    h.triangleCount = static_cast<int32_t>(m->faces.size() / 3);
    h.vertexCount = static_cast<int32_t>(m->vertices.size());
    h.scale = m->scale;
    h.magicVertexCount = static_cast<int16_t>(m->magicVertices.size());
    h.attachmentCount = static_cast<int16_t>(m->magicDefs.size());
    h.portalCount = static_cast<int16_t>(m->portals.size());
    h.boneCount = static_cast<int16_t>(m->bones.size());
    h.glowCount = static_cast<int16_t>(m->glows.size());
    return h;
}

// Writes the chunks that describe the drawn triangles: the counts, the vertices, the indices, the
// groups and, for lightmapped meshes, the lightmaps. The record sizes depend on the kind, so a
// change to one branch must be matched in the others that test the same kind.
void Mesh_WriteGeometry(const MeshDesc* m, ChunkFile* file) {
    uint32_t triangles = static_cast<uint32_t>(m->faces.size() / 3);
    uint32_t vertexCount = static_cast<uint32_t>(m->vertices.size());
    std::vector<Group> groups = m->groups;
    // Without any 'group' line the whole mesh becomes one group on slot 0 with no layer; otherwise
    // no group record would refer to its triangles.
    if (groups.empty() && triangles > 0) {
        groups.push_back(Group{0, 0, triangles, 0, 0xFFFF, 0, 0, 0});
    }
    Bytes& d3dr = file->Add(MESHCHUNK_D3DR);
    d3dr.Zero(4);
    if (m->kind == MESH_KIND_LIGHTMAPPED) {
        d3dr.Zero(4);
        d3dr.U32(triangles);
        d3dr.U32(static_cast<uint32_t>(groups.size()));
        d3dr.U32(vertexCount);
        // Fills the record to its fixed 44 bytes; 20 are written above. The other kinds are filled
        // the same way, a skin to 40 bytes and a rigid mesh to 36.
        d3dr.Zero(0x2C - 0x14);
    } else if (m->kind == MESH_KIND_SKINNED) {
        d3dr.U32(triangles);
        d3dr.U32(static_cast<uint32_t>(groups.size()));
        // A skin has one count more than the other kinds, since its vertex chunk also carries the
        // influences.
        d3dr.U32(static_cast<uint32_t>(m->influences.size()));
        d3dr.U32(vertexCount);
        d3dr.Zero(0x28 - 0x14);
    } else {
        d3dr.U32(triangles);
        d3dr.U32(static_cast<uint32_t>(groups.size()));
        d3dr.U32(vertexCount);
        d3dr.Zero(0x24 - 0x10);
    }
    Bytes& vrtx = file->Add(MESHCHUNK_VRTX);
    for (uint32_t i = 0; i < vertexCount; i++) {
        const Vertex& v = m->vertices[i];
        for (float p : v.position) vrtx.F32(p);
        // Lightmapped vertices have no normal, so a vertex takes 28 bytes there, 32 in a rigid
        // mesh and 40 in a skin.
        if (m->kind != MESH_KIND_LIGHTMAPPED) {
            for (float n : v.normal) vrtx.F32(n);
        }
        vrtx.F32(v.uv[0]);
        vrtx.F32(v.uv[1]);
        if (m->kind == MESH_KIND_LIGHTMAPPED) {
            vrtx.F32(v.lightmapUv[0]);
            vrtx.F32(v.lightmapUv[1]);
        } else if (m->kind == MESH_KIND_SKINNED) {
            vrtx.F32(v.weight);
            // A skin's record names the vertex it belongs to. Here that is the vertex itself; in
            // an influence record it is the vertex being pulled.
            vrtx.U16(i);
            vrtx.U16(v.bone);
        }
    }
    for (const Influence& f : m->influences) {
        // The space of position, normal and texture coordinates stays zero, so an influence has
        // the same 40 bytes as a skin's vertex and can follow in the same array.
        vrtx.Zero(32);
        vrtx.F32(f.weight);
        vrtx.U16(f.vertex);
        vrtx.U16(f.bone);
    }
    Bytes& face = file->Add(MESHCHUNK_FACE);
    for (uint32_t index : m->faces) {
        face.U16(index);
    }
    Bytes& rend = file->Add(MESHCHUNK_REND);
    for (const Group& g : groups) {
        // The group's vertex range and centre from the vertices its triangles use.
        uint32_t lo = 0xFFFF, hi = 0;
        float centre[3] = {0, 0, 0};
        // The second test ends the loop at the last complete triangle, so a group that claims more
        // faces than exist does not read past the list.
        for (uint32_t t = g.firstFace; t < g.firstFace + g.faceCount && 3 * t + 2 < m->faces.size(); t++) {
            for (int k = 0; k < 3; k++) {
                uint32_t v = m->faces[3 * t + static_cast<uint32_t>(k)];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
        }
        if (lo > hi) {
            lo = hi = 0;
        }
        // The range is continuous. Triangles that use only vertices 4, 5 and 7 give low 4, high 7
        // and 4 used, so vertex 6 is in the range and also counts towards the centre.
        uint32_t used = g.faceCount > 0 ? hi - lo + 1 : 0;
        for (uint32_t v = lo; v < lo + used && v < vertexCount; v++) {
            for (int i = 0; i < 3; i++) {
                // Each vertex is divided before it is added, so the sum is already the average and
                // needs no final step.
                centre[i] += m->vertices[v].position[i] / static_cast<float>(used);
            }
        }
        rend.U8(g.flags);
        rend.U16(0);
        // Lightmapped groups always store zero here, whatever the description says.
        rend.U8(m->kind == MESH_KIND_LIGHTMAPPED ? 0 : g.transparency);
        for (float c : centre) rend.F32(c);
        // Turned from triangles into indices: a group that starts at face 10 begins at index 30.
        rend.U16(3 * g.firstFace);
        rend.U16(g.faceCount);
        rend.U16(lo);
        rend.U16(used);
        rend.U16(g.slot);
        if (m->kind == MESH_KIND_LIGHTMAPPED) {
            // The end of the record depends on the kind: with only the lightmap number it has 28
            // bytes, with the layer values 32.
            rend.U16(g.lightmap);
        } else {
            rend.U16(0);
            rend.U16(g.layerSlot);
            rend.U8(g.layerBlend);
            rend.U8(0);
        }
    }
    if (m->kind == MESH_KIND_LIGHTMAPPED) {
        Bytes& ltmp = file->Add(MESHCHUNK_LTMP);
        for (const auto& [w, h] : m->lightmaps) {
            ltmp.U16(w);
            ltmp.U16(h);
            ltmp.Zero(4);
        }
    }
}

// One node of a sphere tree under construction.
struct SphereNode {
    // Nodes are linked by their numbers in the node list, not by pointers, so the list may grow
    // while the tree is built and the links can be written out directly.
    float centre[3];
    float radius;
    uint32_t first, count;  // the node's triangles (leaves only; 0 for inner nodes)
    uint32_t firstChild, nextSibling;
};

// Puts a sphere around the box of the given triangles. The range refers to the reordered list of
// triangle numbers, not to the mesh's own order. It must not be empty, because the infinite start
// values would then go into the centre.
void Sphere_Bound(const MeshDesc* m, const std::vector<uint32_t>& triangles, uint32_t first, uint32_t count,
                  SphereNode* node) {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t t = first; t < first + count; t++) {
        for (int k = 0; k < 3; k++) {
            const float* p = m->vertices[m->faces[3 * triangles[t] + static_cast<uint32_t>(k)]].position;
            for (int i = 0; i < 3; i++) {
                lo[i] = std::fmin(lo[i], p[i]);
                hi[i] = std::fmax(hi[i], p[i]);
            }
        }
    }
    float radius = 0.0f;
    for (int i = 0; i < 3; i++) {
        node->centre[i] = 0.5f * (lo[i] + hi[i]);
    }
    for (uint32_t t = first; t < first + count; t++) {
        for (int k = 0; k < 3; k++) {
            const float* p = m->vertices[m->faces[3 * triangles[t] + static_cast<uint32_t>(k)]].position;
            float dx = p[0] - node->centre[0], dy = p[1] - node->centre[1], dz = p[2] - node->centre[2];
            radius = std::fmax(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    node->radius = radius;
}

/*
Sphere_Build: the node over triangles[first, first + count): a leaf of at most
four triangles, else two children over the halves of the triangles sorted by
their centres along the node's longest axis. Halving keeps the tree's depth
near log2 of the triangle count, far inside the readers' 99 levels.
*/
uint32_t Sphere_Build(const MeshDesc* m, std::vector<uint32_t>* triangles, uint32_t first, uint32_t count,
                      std::vector<SphereNode>* nodes) {
    // The place is taken before the children are built, so the parent comes before them and the
    // root gets number 0. The node is filled in a local copy and stored by its number, because the
    // recursion may move the list's memory.
    uint32_t index = static_cast<uint32_t>(nodes->size());
    nodes->push_back(SphereNode{});
    SphereNode node{};
    Sphere_Bound(m, *triangles, first, count, &node);
    if (count <= 4) {
        // The range stays right after the tree is finished: later sorting touches only other
        // ranges, as each call sorts nothing outside its own.
        node.first = first;
        node.count = count;
        (*nodes)[index] = node;
        return index;
    }
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    auto centre = [&](uint32_t t, int axis) {
        float sum = 0.0f;
        for (int k = 0; k < 3; k++) sum += m->vertices[m->faces[3 * t + static_cast<uint32_t>(k)]].position[axis];
        return sum / 3.0f;
    };
    // Measures the spread of the triangles' centres, not of their corners, because the centres are
    // what the sort below uses.
    for (uint32_t t = first; t < first + count; t++) {
        for (int i = 0; i < 3; i++) {
            lo[i] = std::fmin(lo[i], centre((*triangles)[t], i));
            hi[i] = std::fmax(hi[i], centre((*triangles)[t], i));
        }
    }
    int axis = 0;
    for (int i = 1; i < 3; i++) {
        // The strict comparison keeps the earlier axis when two are equally long, so the result
        // does not depend on chance.
        if (hi[i] - lo[i] > hi[axis] - lo[axis]) axis = i;
    }
    // A stable sort keeps triangles with equal centres in their previous order, so the same
    // description gives the same tree.
    std::stable_sort(triangles->begin() + first, triangles->begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return centre(a, axis) < centre(b, axis); });
    // Ten triangles split into 5 and 5, and each 5 into 2 and 3, which are leaves: seven nodes in
    // all. With an odd count the right half gets the extra one, and neither half can be empty as
    // count is above four.
    uint32_t half = count / 2;
    uint32_t left = Sphere_Build(m, triangles, first, half, nodes);
    uint32_t right = Sphere_Build(m, triangles, first + half, count - half, nodes);
    (*nodes)[left].nextSibling = right;
    // Only the left child is stored in the parent. The right one is reached through the left one's
    // sibling link.
    node.firstChild = left;
    (*nodes)[index] = node;
    return index;
}

/*
Collision_Write: two collision sets (CMSH records) over the render triangles,
each with its CFCE triangles (sphere-tree order), CVTX vertices, CMAT
surfaces and CSPH sphere tree. Layouts: a CMSH record is triangle count,
vertex count, a free word, node count and four zero slots; a triangle three
u16 vertex numbers, a u16 surface, a u16 lightmap index (65535: none) and a
free u16; a vertex x, y, z, u, v (a skin's: x, y, z, its bone, a free
word); a surface its class (i16, -1 ordinary) and
material id (u16); a node centre, radius, first triangle, triangle count,
first child and next sibling (u16; 0 = none, node 0 the root).
*/
void Collision_Write(const MeshDesc* m, ChunkFile* file) {
    uint32_t triangleCount = static_cast<uint32_t>(m->faces.size() / 3);
    std::vector<uint32_t> triangles(triangleCount);
    // Starts in the order of the description; Sphere_Build then reorders this list, not the mesh's
    // faces, so the drawn groups are not affected.
    for (uint32_t t = 0; t < triangleCount; t++) triangles[t] = t;
    std::vector<SphereNode> nodes;
    // A mesh without triangles gets records with zero counts and an empty tree, since a node can't
    // be measured over nothing.
    if (triangleCount > 0) {
        Sphere_Build(m, &triangles, 0, triangleCount, &nodes);
    }
    Bytes& table = file->Add(MESHCHUNK_CMSH);
    // All records of the table come first in one chunk, and the chunks of each set follow in the
    // same order. Both sets get equal contents.
    for (int set = 0; set < MESH_COLLISION_SETS; set++) {
        table.U32(triangleCount);
        table.U32(static_cast<uint32_t>(m->vertices.size()));
        table.U32(0);
        table.U32(static_cast<uint32_t>(nodes.size()));
        table.Zero(16);
    }
    for (int set = 0; set < MESH_COLLISION_SETS; set++) {
        Bytes& vertices = file->Add(MESHCHUNK_CVTX);
        for (const Vertex& v : m->vertices) {
            for (float p : v.position) vertices.F32(p);
            if (m->kind == MESH_KIND_SKINNED) {
                // A skin's collision vertex: in its bone's frame, then the bone and a free word.
                vertices.U32(v.bone);
                // Together with the bone this takes the place of the two texture coordinates, so a
                // vertex has 20 bytes for each kind.
                vertices.U32(0);
                continue;
            }
            // Only lightmapped meshes have values here; for a rigid mesh both are zero.
            vertices.F32(v.lightmapUv[0]);
            vertices.F32(v.lightmapUv[1]);
        }
        Bytes& faces = file->Add(MESHCHUNK_CFCE);
        // The tree's leaves name triangles by their place in this chunk, so the faces must be
        // written in the order that Sphere_Build left behind.
        for (uint32_t t : triangles) {
            for (int k = 0; k < 3; k++) faces.U16(m->faces[3 * t + static_cast<uint32_t>(k)]);
            // Surface 0 is the single one written to the surface chunk below.
            faces.U16(0);
            faces.U16(0xFFFF);
            faces.U16(0);
        }
        Bytes& surfaces = file->Add(MESHCHUNK_CMAT);
        // A class of -1 becomes 65535 in 16 bits, which reads back as -1 when taken as signed.
        surfaces.U16(static_cast<uint32_t>(m->collisionClass));
        surfaces.U16(m->collisionMaterial);
        Bytes& tree = file->Add(MESHCHUNK_CSPH);
        for (const SphereNode& n : nodes) {
            for (float c : n.centre) tree.F32(c);
            tree.F32(n.radius);
            tree.U16(n.first);
            tree.U16(n.count);
            tree.U16(n.firstChild);
            tree.U16(n.nextSibling);
        }
    }
}

// Writes the optional chunks, each only if the description filled it, so a plain mesh carries none
// of them.
void Mesh_WriteTables(const MeshDesc* m, ChunkFile* file) {
    if (!m->bones.empty()) {
        Bytes& hier = file->Add(MESHCHUNK_HIER);
        for (const Bone& b : m->bones) hier.U8(b.children);
        // The child counts take one byte each, so the offsets would start at an odd place: five
        // bones take 5 bytes and are filled up to 8.
        hier.PadTo4();
        for (const Bone& b : m->bones) {
            for (float o : b.offset) hier.F32(o);
        }
        bool named = false;
        for (const Bone& b : m->bones) named = named || !b.name.empty();
        // One named bone is enough to write the names of all. Unnamed ones get an empty field, so
        // a name's place still matches its bone's number.
        if (named) {
            Bytes& bnam = file->Add(MESHCHUNK_BNAM);
            for (const Bone& b : m->bones) bnam.Text(b.name, MESH_BONE_NAME_SIZE);
        }
    }
    if (m->haveMorph) {
        Bytes& mrph = file->Add(MESHCHUNK_MRPH);
        // The counts of all targets come first, empty ones included, and then the moves of one
        // target after the other; the counts are what separates them.
        for (const auto& target : m->morphs) mrph.U32(static_cast<uint32_t>(target.size()));
        for (const auto& target : m->morphs) {
            for (const auto& [vertex, move] : target) {
                mrph.U32(vertex);
                for (float f : move) mrph.F32(f);
            }
        }
    }
    if (!m->glows.empty()) {
        Bytes& glow = file->Add(MESHCHUNK_GLOW);
        for (const auto& g : m->glows) {
            for (float f : g) glow.F32(f);
            // A free word after the seven values fills the record to 32 bytes.
            glow.Zero(4);
        }
    }
    for (const auto& words : m->textureAnims) {
        // One chunk for each 'txan' line, so each keeps its own length.
        Bytes& txan = file->Add(MESHCHUNK_TXAN);
        for (int64_t w : words) txan.I32(w);
    }
    if (!m->magicDefs.empty()) {
        // A magic-object definition: name (16 bytes), position, first and
        // second axis (3 floats each), the creation word, the attach word,
        // 12 bytes free.
        Bytes& atta = file->Add(MESHCHUNK_ATTA);
        for (const auto& def : m->magicDefs) {
            atta.Text(def.name, 16);
            for (float v : def.values) atta.F32(v);
            atta.I32(def.word);
            atta.I32(def.attachWord);
            // The name, nine floats and two words take 60 bytes, and the rest fills the record to
            // its fixed size.
            atta.Zero(MESH_ATTACHMENT_SIZE - 60);
        }
    }
    if (m->collision) {
        Collision_Write(m, file);
    }
    if (!m->portals.empty()) {
        // PORT: first vertex, vertex count, first triangle, triangle count,
        // id; PTFC: triangles of three mesh-wide PTVX indices; PTVX: x, y, z.
        Bytes port, ptfc, ptvx;
        // Running totals over the portals written so far. They turn a portal's own numbering into
        // the mesh-wide one and must be raised only after its triangles are written.
        uint32_t vertices = 0, triangles = 0;
        for (const auto& portal : m->portals) {
            const uint32_t n = static_cast<uint32_t>(portal.points.size());
            for (uint32_t w : {vertices, n, triangles, n - 2}) port.U32(w);
            port.I32(portal.id);
            // All triangles share the portal's first point, which covers a convex polygon of n
            // points with n - 2 triangles. A second portal of four points after a first one of
            // four gives 4 5 6 and 4 6 7. The parser allows no fewer than three points.
            for (uint32_t k = 1; k + 1 < n; k++) {
                for (uint32_t w : {vertices, vertices + k, vertices + k + 1}) ptfc.U32(w);
            }
            for (const auto& p : portal.points) {
                for (float f : p) ptvx.F32(f);
            }
            vertices += n;
            triangles += n - 2;
        }
        // The three chunks grow side by side, so they are built apart and added at the end;
        // references from Add would not outlast the next Add.
        file->Add(MESHCHUNK_PORT) = port;
        file->Add(MESHCHUNK_PTFC) = ptfc;
        file->Add(MESHCHUNK_PTVX) = ptvx;
    }
    if (!m->magicVertices.empty()) {
        Bytes& mvtx = file->Add(MESHCHUNK_MVTX);
        for (const auto& v : m->magicVertices) {
            mvtx.F32(v[0]);
            mvtx.F32(v[1]);
            mvtx.F32(v[2]);
            mvtx.I32(static_cast<int64_t>(v[3]));
        }
    }
}

// A face's edge mask: bit j when edge j of its section joins two of its vertices.
uint32_t Shadow_EdgeMask(const MeshDesc* m, const ShadowSectionDesc& s, const std::array<uint32_t, 3>& f) {
    // For face 0 1 2 and the edges 0-1, 1-3 and 2-0, bits 0 and 2 are set, which gives 5. The
    // direction of the edge does not matter. The shift needs the edge's number to stay below 32.
    uint32_t mask = 0;
    for (uint32_t j = 0; j < s.edgeCount; j++) {
        auto [a, b] = m->shadowEdges[s.firstEdge + j];
        bool hasA = a == f[0] || a == f[1] || a == f[2];
        bool hasB = b == f[0] || b == f[1] || b == f[2];
        if (hasA && hasB && a != b) {
            mask |= 1u << j;
        }
    }
    return mask;
}

// Writes the sections, faces, vertices and edges of a shadow volume. Vertex numbers are used here
// without a test, so Shadow_Check must have passed first.
void Shadow_Write(const MeshDesc* m, ChunkFile* file) {
    Bytes& smes = file->Add(MESHCHUNK_SMES);
    for (const ShadowSectionDesc& s : m->sections) {
        smes.U32(s.firstFace);
        smes.U32(s.firstVertex);
        smes.U32(s.firstEdge);
        smes.U32(s.faceCount);
        smes.U32(s.vertexCount);
        smes.U32(s.edgeCount);
        smes.I32(s.bone);
    }
    Bytes& sfac = file->Add(MESHCHUNK_SFAC);
    for (const ShadowSectionDesc& s : m->sections) {
        for (uint32_t i = 0; i < s.faceCount; i++) {
            // The face is found by the section's first face and its corners by the section's first
            // vertex; the numbers written below stay relative to the section.
            const auto& f = m->shadowFaces[s.firstFace + i];
            const auto& p0 = m->shadowVertices[s.firstVertex + f[0]];
            const auto& p1 = m->shadowVertices[s.firstVertex + f[1]];
            const auto& p2 = m->shadowVertices[s.firstVertex + f[2]];
            // Faces turn clockwise seen from outside, as render faces do, so
            // the outward normal is (p2 - p0) x (p1 - p0); they are written
            // as described.
            float u[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            float v[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            // For corners (0,0,0), (0,1,0) and (1,0,0) this gives (0,0,1), pointing at the viewer
            // who sees them run clockwise.
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (uint32_t k : f) sfac.U32(k);
            sfac.U32(Shadow_EdgeMask(m, s, f));
            // A face without area has no direction, so its normal is written as zero and a
            // division by zero is avoided.
            for (float c : n) sfac.F32(length > 0.0f ? c / length : 0.0f);
        }
    }
    Bytes& svtx = file->Add(MESHCHUNK_SVTX);
    for (const auto& p : m->shadowVertices) {
        for (float c : p) svtx.F32(c);
    }
    Bytes& edge = file->Add(MESHCHUNK_EDGE);
    for (const auto& [a, b] : m->shadowEdges) {
        edge.U32(a);
        edge.U32(b);
    }
}

/*
Shadow_CheckClosed: the loader takes only closed sections whose edges give
the whole silhouette (a volume left open lets the stencil counts through):
each side is crossed as often one way as the other by the faces that hold
it, and a side that is not one of the section's edges is held by faces of
one normal in pairs (the diagonal of a flat quad), so it is never a
silhouette edge.
*/
bool Shadow_CheckClosed(Desc* d, const MeshDesc* m, const ShadowSectionDesc& s, size_t section) {
    // The same normal as in Shadow_Write, so the faces are judged by the direction that will be
    // written. A change to one has to be made in the other.
    auto normal = [m, &s](uint32_t f) {
        const auto& face = m->shadowFaces[s.firstFace + f];
        const auto& p0 = m->shadowVertices[s.firstVertex + face[0]];
        const auto& p1 = m->shadowVertices[s.firstVertex + face[1]];
        const auto& p2 = m->shadowVertices[s.firstVertex + face[2]];
        const float u[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float v[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) c = length > 0.0f ? c / length : 0.0f;
        return n;
    };
    // Per side (low, high vertex): crossings low-to-high less high-to-low, and its faces.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, std::vector<uint32_t>>> sides;
    for (uint32_t f = 0; f < s.faceCount; f++) {
        const auto& face = m->shadowFaces[s.firstFace + f];
        for (int k = 0; k < 3; k++) {
            const uint32_t from = face[static_cast<size_t>(k)], to = face[static_cast<size_t>((k + 1) % 3)];
            // A face that names a vertex twice has a side without length, which separates nothing
            // and is left out.
            if (from == to) continue;
            auto& side = sides[{std::min(from, to), std::max(from, to)}];
            // The key ignores direction and the sign keeps it. If one face runs from 2 to 5 and
            // its neighbour from 5 to 2, side 2-5 sums to zero; two faces that both run 2 to 5
            // give 2 and are refused.
            side.first += from < to ? 1 : -1;
            side.second.push_back(f);
        }
    }
    for (const auto& [key, side] : sides) {
        if (side.first != 0) {
            std::fprintf(stderr, "%s: section %zu is not closed: side %u-%u is crossed %d more times one way\n",
                         d->path.c_str(), section, key.first, key.second, std::abs(side.first));
            return false;
        }
        bool edge = false;
        for (uint32_t j = 0; j < s.edgeCount; j++) {
            auto [a, b] = m->shadowEdges[s.firstEdge + j];
            // An edge may be given in either direction, so it is ordered the same way as the key
            // before the comparison.
            edge = edge || (std::min(a, b) == key.first && std::max(a, b) == key.second);
        }
        // A listed edge may join faces of different directions, so the test of the normals does
        // not concern it.
        if (edge) continue;
        for (uint32_t f : side.second) {
            // Counts the faces on this side with the same normal, the face itself included. On a
            // flat quad's diagonal both faces count 2 and pass. If a box's corner edge is not
            // listed, each face there counts only itself, and the odd 1 is refused.
            int same = 0;
            const auto nf = normal(f);
            for (uint32_t g : side.second) {
                const auto ng = normal(g);
                // The normals have length 1, so the sum is the cosine of the angle between them,
                // and the limit allows for rounding.
                same += nf[0] * ng[0] + nf[1] * ng[1] + nf[2] * ng[2] >= SHADOW_SAME_NORMAL ? 1 : 0;
            }
            if (same % 2 != 0) {
                std::fprintf(stderr,
                             "%s: section %zu face %u: side %u-%u is not one of the section's edges and the face has "
                             "no partner of its normal there\n",
                             d->path.c_str(), section, f, key.first, key.second);
                return false;
            }
        }
    }
    return true;
}

// Checks the sections in order and stops at the first fault. This runs after the whole description
// is read, when each section's final vertex count is known.
bool Shadow_Check(Desc* d, const MeshDesc* m) {
    for (size_t i = 0; i < m->sections.size(); i++) {
        const ShadowSectionDesc& s = m->sections[i];
        if (s.vertexCount > static_cast<uint32_t>(SHADOW_MAX_SECTION_VERTICES)) {
            std::fprintf(stderr, "%s: section %zu has %u vertices (at most %d)\n", d->path.c_str(), i, s.vertexCount,
                         SHADOW_MAX_SECTION_VERTICES);
            return false;
        }
        for (uint32_t f = 0; f < s.faceCount; f++) {
            // Must pass before Shadow_CheckClosed runs, because that function reads the vertices
            // by these numbers.
            for (uint32_t k : m->shadowFaces[s.firstFace + f]) {
                if (k >= s.vertexCount) {
                    std::fprintf(stderr, "%s: section %zu face %u names vertex %u of %u\n", d->path.c_str(), i, f, k,
                                 s.vertexCount);
                    return false;
                }
            }
        }
        if (!Shadow_CheckClosed(d, m, s, i)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads the description, works out what it leaves open and writes the file. Returns 0 on success,
// 1 for a faulty description or a file that can't be written, and the usage status for wrong
// arguments. Nothing is written unless the description is whole.
int Tool_MakeMesh(int argc, char** argv) {
    Desc desc;
    MeshDesc mesh;
    if (int status = Desc_Open(argc, argv, "makemesh", "OUT.mef", &desc)) {
        return status;
    }
    MeshDesc_Parse(&desc, &mesh);
    if (desc.failed) {
        return 1;
    }
    ChunkFile file;
    // A shadow volume takes a separate path: it has no sphere and no header, which the null
    // pointer tells the writer.
    if (mesh.kind == -2) {
        if (!Shadow_Check(&desc, &mesh)) {
            return 1;
        }
        Shadow_Write(&mesh, &file);
        int result = ChunkFile_Write(file, nullptr, argv[1]);
        if (result == 0) {
            std::printf("shadow %zu sections %zu faces %zu vertices %zu edges\n", mesh.sections.size(),
                        mesh.shadowFaces.size(), mesh.shadowVertices.size(), mesh.shadowEdges.size());
        }
        return result;
    }
    // Has to come before Mesh_HeaderOf, which copies the sphere into the header.
    Mesh_ComputeSphere(&mesh);
    MeshHeader header = Mesh_HeaderOf(&mesh);
    Mesh_WriteGeometry(&mesh, &file);
    Mesh_WriteTables(&mesh, &file);
    int result = ChunkFile_Write(file, &header, argv[1]);
    if (result == 0) {
        std::printf("mesh %d %zu vertices %zu triangles %zu bones\n", mesh.kind, mesh.vertices.size(),
                    mesh.faces.size() / 3, mesh.bones.size());
    }
    return result;
}

// ---------------------------------------------------------------------------
// Animations

namespace {

// Starts a timed record: kind, index, length in words, time.
void AnimDesc_Header(Bytes* events, uint32_t kind, uint32_t index, uint32_t words, int64_t time) {
    // These 8 bytes count in the length: a root key has 2 words here, 1 link word and 3 floats,
    // which makes the 6 its caller passes. Whoever changes a record's contents must change that
    // number too.
    events->U8(kind);
    events->U8(index);
    events->U16(words);
    events->I32(time);
}

// A key's link word: the previous key of the same chain (-1 the root, else
// its bone) points at this one, by its word index.
void AnimDesc_Chain(Bytes* events, std::map<int, size_t>* chain, int owner) {
    // Taken before the record is written, so this must be called ahead of AnimDesc_Header. It only
    // notes where the record will start.
    size_t at = events->data.size();
    auto previous = chain->find(owner);
    if (previous != chain->end()) {
        // Links count words, not bytes, which works because the records are whole words long. With
        // root keys at bytes 0 and 24, the first one's link becomes 6.
        uint32_t link = static_cast<uint32_t>(at / 4);
        // Offset 8 is the word after the two header words, which the key wrote as zero. It is
        // overwritten in place, low byte first; the last key of a chain keeps its zero.
        for (int k = 0; k < 4; k++) events->data[previous->second + 8 + static_cast<size_t>(k)] = static_cast<uint8_t>(link >> (8 * k));
    }
    (*chain)[owner] = at;
}

/*
AnimDesc_Record: the timed records of an animation description.
  root TIME X Y Z                 root-offset key
  key BONE TIME X Y Z W           rotation key (its control rotations the key's own)
  trigger TIME BONE KEY X Y Z     trigger (bone -1: the object's origin)
  place ATT TIME WORD X Y Z [QX QY QZ QW]   attachment transform (identity rotation unless given)
  end                             end of the stream
Returns false for any other directive.
*/
bool AnimDesc_Record(Desc* d, const DescLine& l, Bytes* events, std::map<int, size_t>* chain, uint32_t* count) {
    const std::string& w = l.words[0];
    if (w == "root" && Desc_Count(d, l, 4, 4)) {
        // All root keys share the chain -1, which can't clash with a bone's number, as those start
        // at 0.
        AnimDesc_Chain(events, chain, -1);
        AnimDesc_Header(events, 3, 0, 6, Desc_Integer(d, l, 1, INT32_MIN, INT32_MAX));
        events->U32(0);
        for (size_t i = 2; i <= 4; i++) events->F32(Desc_Float(d, l, i));
    } else if (w == "key" && Desc_Count(d, l, 6, 6)) {
        int bone = static_cast<int>(Desc_Integer(d, l, 1, 0, 255));
        AnimDesc_Chain(events, chain, bone);
        AnimDesc_Header(events, 4, static_cast<uint32_t>(bone), 18, Desc_Integer(d, l, 2, INT32_MIN, INT32_MAX));
        events->U32(0);
        // Writes the same four values three times, for the key and its two control rotations, each
        // followed by a free word. With the header and the link this makes the 18 words given
        // above.
        for (int copy = 0; copy < 3; copy++) {
            for (size_t i = 3; i <= 6; i++) events->F32(Desc_Float(d, l, i));
            events->U32(0);
        }
    } else if (w == "trigger" && Desc_Count(d, l, 6, 6)) {
        AnimDesc_Header(events, 6, 0, 8, Desc_Integer(d, l, 1, INT32_MIN, INT32_MAX));
        events->U32(0);
        events->I32(Desc_Integer(d, l, 2, -1, 255));
        events->U16(static_cast<uint32_t>(Desc_Integer(d, l, 3, INT16_MIN, INT16_MAX)));
        events->U16(0);
        for (size_t i = 4; i <= 6; i++) events->F32(Desc_Float(d, l, i));
    } else if (w == "place") {
        // Desc_Count checks only a range, and here 7, 8 or 9 values would be wrong too. The fault
        // still returns true, since the directive itself is known.
        if (l.words.size() != 7 && l.words.size() != 11) {
            Desc_Error(d, l, "'place' takes 6 values, or 10 with a rotation, %zu given", l.words.size() - 1);
            return true;
        }
        AnimDesc_Header(events, 1, static_cast<uint32_t>(Desc_Integer(d, l, 1, 0, 255)), 17,
                        Desc_Integer(d, l, 2, INT32_MIN, INT32_MAX));
        events->U32(0);
        events->I32(Desc_Integer(d, l, 3, INT32_MIN, INT32_MAX));
        // The rotation (identity unless a quaternion X Y Z W follows the position),
        // its axes one after the other as the attachment's frame keeps them.
        float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (l.words.size() == 11) {
            for (size_t i = 0; i < 4; i++) q[i] = Desc_Float(d, l, 7 + i);
            // Anything but a unit quaternion would scale or shear the part.
            const double norm = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] +
                                          double(q[3]) * q[3]);
            // Allows a length from 0.999 to 1.001 for rounded input. Written as a negation, so
            // that a length that is not a number is refused as well.
            if (!(std::fabs(norm - 1.0) <= 1e-3)) {
                Desc_Error(d, l, "'place' rotation is not a unit quaternion (length %g)", norm);
                return true;
            }
        }
        const float x = q[0], y = q[1], z = q[2], qw = q[3];
        // Stored row by row, while the loop below writes column by column. A quarter turn about z,
        // 0 0 0.7071 0.7071, gives the rows 0 -1 0, 1 0 0 and 0 0 1, and the first axis written is
        // 0 1 0.
        const float m[9] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - z * qw), 2.0f * (x * z + y * qw),
                            2.0f * (x * y + z * qw), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - x * qw),
                            2.0f * (x * z - y * qw), 2.0f * (y * z + x * qw), 1.0f - 2.0f * (x * x + y * y)};
        for (int axis = 0; axis < 3; axis++) {
            for (int row = 0; row < 3; row++) events->F32(m[3 * row + axis]);
        }
        events->U32(0);
        for (size_t i = 4; i <= 6; i++) events->F32(Desc_Float(d, l, i));
    } else if (w == "end" && Desc_Count(d, l, 0, 0)) {
        AnimDesc_Header(events, 255, 0, 2, 0);
    } else {
        // Reached for a wrong value count as well; that is already reported, and the caller's last
        // branch then adds no second message.
        return false;
    }
    (*count)++;
    return true;
}

}  // namespace

// Collects the records of an animation while reading its lines, then hands them to the writer in
// one piece. Records keep the order of the description; nothing is sorted by time here. The status
// values are those of Tool_MakeMesh.
int Tool_MakeAnim(int argc, char** argv) {
    Desc d;
    if (int status = Desc_Open(argc, argv, "makeanim", "OUT.iff", &d)) {
        return status;
    }
    std::string name;
    int64_t loop = 0, length = 0;
    std::vector<Bone> bones;
    Bytes events, attachments;
    uint32_t eventCount = 0, attachmentCount = 0;
    // The byte offset of the latest key for each bone, with -1 for the root. It has to live
    // through the whole loop, as keys of one chain may stand far apart.
    std::map<int, size_t> keyChain;
    for (const DescLine& l : d.lines) {
        const std::string& w = l.words[0];
        if (w == "name" && Desc_Count(&d, l, 1, 1)) {
            name = l.words[1];
            if (name.size() > 31) {
                Desc_Error(&d, l, "animation name '%s' is longer than 31 characters", name.c_str());
            }
        } else if (w == "loop" && Desc_Count(&d, l, 1, 1)) {
            loop = Desc_Integer(&d, l, 1, 0, 1);
        } else if (w == "length" && Desc_Count(&d, l, 1, 1)) {
            length = Desc_Integer(&d, l, 1, 0, INT32_MAX);
        } else if (w == "bone" && Desc_Count(&d, l, 4, 4)) {
            // The child counts and offsets follow the same order as in a mesh description; no name
            // is taken here.
            bones.push_back({static_cast<uint32_t>(Desc_Integer(&d, l, 1, 0, 255)),
                             {Desc_Float(&d, l, 2), Desc_Float(&d, l, 3), Desc_Float(&d, l, 4)},
                             {}});
        } else if (w == "event" && Desc_Count(&d, l, 2, 62)) {
            // event TYPE LINK [WORD...]: a record of 3 + words words, its link at byte 8.
            size_t words = 3 + (l.words.size() - 3);
            events.U8(static_cast<uint32_t>(Desc_Integer(&d, l, 1, 0, 255)));
            events.U8(0);
            events.U16(static_cast<uint32_t>(words));
            events.U32(0);
            // Written just as given. Unlike the keys, these records take no part in the chains, so
            // the description must supply the right link.
            events.U32(static_cast<uint32_t>(Desc_Integer(&d, l, 2, 0, UINT32_MAX)));
            for (size_t i = 3; i < l.words.size(); i++) {
                events.I32(Desc_Integer(&d, l, i, INT32_MIN, UINT32_MAX));
            }
            eventCount++;
        } else if (AnimDesc_Record(&d, l, &events, &keyChain, &eventCount)) {
            // root, key, trigger, place or end: a timed record, its links filled in.
        } else if (w == "attachment" && Desc_Count(&d, l, 3, 3)) {
            // attachment NAME BONE WORD: a magic-object definition at the origin with
            // identity axes, hung on the bone (also its attach word), WORD at byte 76.
            if (l.words[1].size() > 15) {
                Desc_Error(&d, l, "attachment name '%s' is longer than 15 characters", l.words[1].c_str());
            }
            int64_t bone = Desc_Integer(&d, l, 2, -1, 255);
            // The fields add up to 80 bytes: 16 of name, 36 of floats, a zero word, the bone at
            // byte 56, 8 free bytes, the bone again at 68, 4 free bytes and WORD at 76. A change
            // in one must be balanced in the next.
            attachments.Text(l.words[1], 16);
            for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) attachments.F32(v);
            attachments.I32(0);
            attachments.I32(bone);
            attachments.Zero(8);
            attachments.I32(bone);
            attachments.Zero(4);
            attachments.U32(static_cast<uint32_t>(Desc_Integer(&d, l, 3, 0, UINT32_MAX)));
            attachmentCount++;
        } else if (w == "attach" && Desc_Count(&d, l, 2, 2)) {
            // attach BONE LINK: an 80-byte record, its bone in the first word, its link at byte 76.
            attachments.I32(Desc_Integer(&d, l, 1, -1, 255));
            // Fills bytes 4 to 75, so the record has the same 80 bytes as an 'attachment' and both
            // can stand in one list.
            attachments.Zero(72);
            attachments.U32(static_cast<uint32_t>(Desc_Integer(&d, l, 2, 0, UINT32_MAX)));
            attachmentCount++;
        } else if (!d.failed) {
            Desc_Error(&d, l, "unknown directive '%s' or wrong value count", w.c_str());
        }
        // Tested after each line, so a fault in the last line is caught as well.
        if (d.failed) {
            return 1;
        }
    }
    // Checked only here because both may stand anywhere in the description.
    if (name.empty() || bones.empty()) {
        std::fprintf(stderr, "%s: an animation needs a 'name' and at least one 'bone'\n", d.path.c_str());
        return 1;
    }
    // The writer takes child counts and offsets as two separate byte arrays, one byte and twelve
    // bytes a bone.
    std::vector<uint8_t> children, offsets;
    for (const Bone& b : bones) {
        children.push_back(static_cast<uint8_t>(b.children));
        for (float o : b.offset) {
            uint8_t word[4];
            Byte_WriteU32LE(word, std::bit_cast<uint32_t>(o));
            offsets.insert(offsets.end(), word, word + 4);
        }
    }
    // Holds only pointers into the name and the buffers above, so none of them may change or go
    // away before AnimWriter_Write returns.
    AnimWriterAnim anim{};
    anim.name = name.c_str();
    anim.loop = static_cast<int32_t>(loop);
    anim.length = static_cast<int32_t>(length);
    anim.bones = static_cast<int32_t>(bones.size());
    anim.children = children.data();
    anim.boneCount = static_cast<uint32_t>(bones.size());
    anim.offsets = offsets.data();
    anim.events = events.data.data();
    anim.eventsSize = static_cast<uint32_t>(events.data.size());
    anim.eventCount = eventCount;
    anim.attachments = attachments.data.data();
    anim.attachmentCount = attachmentCount;
    int result = 0;
    if (!AnimWriter_Write(&anim, argv[1])) {
        std::fprintf(stderr, "tessavoor-tool: cannot write '%s'\n", argv[1]);
        result = 1;
    }
    if (result == 0) {
        std::printf("anim %s %zu bones %u events %u attachments\n", name.c_str(), bones.size(), eventCount,
                    attachmentCount);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Packages

namespace {

struct PackageDesc {
    // Each list keeps the order of the description, and a line's place in its list is the number
    // by which other lines refer to it.
    std::vector<std::string> textures, palettes, meshes, shadows, anims, models;
    std::vector<std::pair<int64_t, int64_t>> gtt;
    // Has one entry for each model, added together with its name, so models[i] and inst[i] belong
    // together.
    std::vector<std::vector<int64_t>> inst;  // mesh index, then GTT indices
};

}  // namespace

// Reads the lists of a package, turns them into the writer's pointer and count pairs and writes
// the file. Indices between the lists are passed on as given; only their number range is checked
// here.
int Tool_MakeMtp(int argc, char** argv) {
    Desc d;
    if (int status = Desc_Open(argc, argv, "makemtp", "OUT.mtp", &d)) {
        return status;
    }
    PackageDesc p;
    for (const DescLine& l : d.lines) {
        const std::string& w = l.words[0];
        // The five directives that take a single name differ only in the list they fill, so they
        // share one branch. A null pointer means that the word is some other directive.
        std::vector<std::string>* list = w == "texture" ? &p.textures
                                         : w == "palette" ? &p.palettes
                                         : w == "mesh"    ? &p.meshes
                                         : w == "shadow"  ? &p.shadows
                                         : w == "anim"    ? &p.anims
                                                          : nullptr;
        if (list != nullptr && Desc_Count(&d, l, 1, 1)) {
            list->push_back(l.words[1]);
        } else if (w == "gtt" && Desc_Count(&d, l, 1, 2)) {
            // A palette left out is stored as -1, the same as giving -1.
            p.gtt.push_back({Desc_Integer(&d, l, 1, -1, INT32_MAX),
                             l.words.size() > 2 ? Desc_Integer(&d, l, 2, -1, INT32_MAX) : -1});
        } else if (w == "model" && Desc_Count(&d, l, 2, 256)) {
            // At least two values are required, so each model has a mesh index, which is read
            // below as the first element without a test.
            if (l.words[1].size() > 15) {
                Desc_Error(&d, l, "model name '%s' is longer than 15 characters", l.words[1].c_str());
            }
            p.models.push_back(l.words[1]);
            std::vector<int64_t> record;
            for (size_t i = 2; i < l.words.size(); i++) {
                record.push_back(Desc_Integer(&d, l, i, -1, INT32_MAX));
            }
            p.inst.push_back(record);
        } else if (list == nullptr && !d.failed) {
            Desc_Error(&d, l, "unknown directive '%s' or wrong value count", w.c_str());
        }
        if (d.failed) {
            return 1;
        }
    }
    // The name lists, the model records and the texture table as the writer takes them.
    auto pointers = [](const std::vector<std::string>& names) {
        // Only points at the characters held in p, so the lists of p must not change until the
        // package is written.
        std::vector<const char*> out;
        for (const std::string& n : names) out.push_back(n.c_str());
        return out;
    };
    std::vector<const char*> textures = pointers(p.textures), palettes = pointers(p.palettes),
                             meshes = pointers(p.meshes), shadows = pointers(p.shadows), anims = pointers(p.anims);
    // Filled completely before the model records are built, because those point into its elements.
    std::vector<std::vector<int32_t>> slots;
    std::vector<MtpWriterModel> models;
    for (size_t i = 0; i < p.models.size(); i++) {
        // Skips the first element, the mesh index, which goes into the model record separately. A
        // model without further values gets an empty list.
        slots.emplace_back(p.inst[i].begin() + 1, p.inst[i].end());
    }
    for (size_t i = 0; i < p.models.size(); i++) {
        models.push_back(MtpWriterModel{p.models[i].c_str(), static_cast<int32_t>(p.inst[i][0]), slots[i].data(),
                                        static_cast<uint32_t>(slots[i].size())});
    }
    std::vector<MtpWriterEntry> entries;
    for (const auto& [texture, palette] : p.gtt) {
        entries.push_back(MtpWriterEntry{static_cast<int32_t>(texture), static_cast<int32_t>(palette)});
    }
    // Each array stands next to its own count. Nothing is copied here, so the vectors above must
    // stay alive through the write.
    MtpWriterPackage package{textures.data(), static_cast<uint32_t>(textures.size()),
                             palettes.data(), static_cast<uint32_t>(palettes.size()),
                             meshes.data(),   static_cast<uint32_t>(meshes.size()),
                             shadows.data(),  static_cast<uint32_t>(shadows.size()),
                             anims.data(),    static_cast<uint32_t>(anims.size()),
                             models.data(),   static_cast<uint32_t>(models.size()),
                             entries.data(),  static_cast<uint32_t>(entries.size())};
    if (!MtpWriter_Write(&package, argv[1])) {
        std::fprintf(stderr, "tessavoor-tool makemtp: cannot write '%s'\n", argv[1]);
        return 1;
    }
    std::printf("package %zu textures %zu palettes %zu meshes %zu shadows %zu anims %zu models\n", p.textures.size(),
                p.palettes.size(), p.meshes.size(), p.shadows.size(), p.anims.size(), p.models.size());
    return 0;
}
