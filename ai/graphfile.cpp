// Graph files: a stream of typed values. The current form starts with the
// magic word and names every field by the hash of its name; the older form
// holds unnamed values in a fixed order. Also the Graph parameter type,
// through which an object file's graph loads and saves its graph file.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/graph.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "game/game.h"
#include "world/cubeworld.h"

void Graph_AllocNodes(Graph* graph, int32_t capacity);

namespace {

// The values a node or link record collects until the field that completes it.
struct GraphFilePending {
    int32_t nodeId;
    Vec3d position;
    float gamma;
    float radius;
    QMaterial* material;
    float light;
    int32_t onTerrain;
    int32_t link1;
    int32_t link2;
};

// One typed value as read: its type and its bytes within the stream.
struct GraphFileValue {
    uint8_t type;
    int32_t i;
    float f;
    Vec3d v;
    char text[GRAPHNODE_CRITERIA_TEXT];
};

using GraphFileReader = void (*)(Graph* graph, GraphFilePending* pending, const GraphFileValue* value);

struct GraphFileField {
    const char* name;
    uint8_t type;
    GraphFileReader read;
    uint32_t hash;  // filled at registration
};

// The bytes of a value of each type after its type byte (9 and 10 carry their own length).
constexpr int graphfile_valueBytes[11] = {1, 1, 2, 2, 4, 4, 4, 8, 24, -1, -1};

QMaterial* GraphFile_Material(int32_t index) {
    CubeWorld* world = Game_GetCurrentWorld();
    if (index < 0 || index >= CUBEWORLD_MATERIALS || world == nullptr) {
        return nullptr;
    }
    return CubeWorld_GetMaterial(world, index);
}

void GraphFile_ReadMaxNodes(Graph* graph, GraphFilePending*, const GraphFileValue* v) {
    // Links made so far name slots of the array that goes: they go with it.
    while (!List_IsEmpty(&graph->links)) {
        Graph_RemoveLink(reinterpret_cast<GraphLink*>(graph->links.head));
    }
    Graph_AllocNodes(graph, v->i);
}
void GraphFile_ReadNodeId(Graph*, GraphFilePending* p, const GraphFileValue* v) {
    *p = {};
    p->nodeId = v->i;
    p->link1 = p->link2 = -1;
}
void GraphFile_ReadPosition(Graph* graph, GraphFilePending* p, const GraphFileValue* v) {
    Vec3d position = v->v;
    if (!graph->relative) {
        position = {position.x + graph->position.x, position.y + graph->position.y, position.z + graph->position.z};
        if (graph->attach.position != nullptr) {
            const Vec3d& a = *graph->attach.position;
            Vec3d d{position.x - a.x, position.y - a.y, position.z - a.z};
            if (graph->attach.orientation != nullptr) {
                const float* m = graph->attach.orientation->m;
                d = {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
                     m[2] * d.x + m[5] * d.y + m[8] * d.z};
            }
            position = d;
        }
    }
    p->position = position;
}
void GraphFile_ReadGamma(Graph*, GraphFilePending* p, const GraphFileValue* v) { p->gamma = v->f; }
void GraphFile_ReadRadius(Graph*, GraphFilePending* p, const GraphFileValue* v) { p->radius = v->f; }
void GraphFile_ReadMaterial(Graph*, GraphFilePending* p, const GraphFileValue* v) {
    p->material = v->i == -1 ? nullptr : GraphFile_Material(v->i);
}
void GraphFile_ReadLight(Graph*, GraphFilePending* p, const GraphFileValue* v) { p->light = v->f > 0.0f ? v->f : 0.0f; }
void GraphFile_ReadOnTerrain(Graph*, GraphFilePending* p, const GraphFileValue* v) {
    p->onTerrain = v->i == -1 ? 0 : v->i;
}
void GraphFile_ReadCriteria(Graph* graph, GraphFilePending* p, const GraphFileValue* v) {
    Graph_CreateNode(v->text, graph, p->nodeId, &p->position, p->gamma, p->radius, p->material, p->light,
                     p->onTerrain);
}
void GraphFile_ReadLink1(Graph*, GraphFilePending* p, const GraphFileValue* v) {
    p->link1 = -1;
    p->link2 = -1;
    p->link1 = v->i;
}
void GraphFile_ReadLink2(Graph*, GraphFilePending* p, const GraphFileValue* v) { p->link2 = v->i; }
void GraphFile_ReadLinkType(Graph* graph, GraphFilePending* p, const GraphFileValue* v) {
    Graph_CreateLink(graph, p->link1, p->link2, v->i);
}

GraphFileField graphfile_fields[] = {
    {"nMaxNodes", GRAPHSTREAM_UINT32, GraphFile_ReadMaxNodes, 0},
    {"nNodeID", GRAPHSTREAM_UINT32, GraphFile_ReadNodeId, 0},
    {"tNodePosition", GRAPHSTREAM_VEC3D, GraphFile_ReadPosition, 0},
    {"vNodeGamma", GRAPHSTREAM_FLOAT, GraphFile_ReadGamma, 0},
    {"vNodeRadius", GRAPHSTREAM_FLOAT, GraphFile_ReadRadius, 0},
    {"nNodeMaterial", GRAPHSTREAM_UINT32, GraphFile_ReadMaterial, 0},
    {"vNodeLightValue", GRAPHSTREAM_FLOAT, GraphFile_ReadLight, 0},
    {"nNodeOnTerrain", GRAPHSTREAM_UINT32, GraphFile_ReadOnTerrain, 0},
    {"nNodeCriteria", GRAPHSTREAM_TEXT, GraphFile_ReadCriteria, 0},
    {"nLinkID1", GRAPHSTREAM_UINT32, GraphFile_ReadLink1, 0},
    {"nLinkID2", GRAPHSTREAM_UINT32, GraphFile_ReadLink2, 0},
    {"eLinkType", GRAPHSTREAM_UINT32, GraphFile_ReadLinkType, 0},
};

const GraphFileField* GraphFile_FindField(uint32_t hash) {
    for (const GraphFileField& f : graphfile_fields) {
        if (f.hash == hash) {
            return &f;
        }
    }
    return nullptr;
}

// --- Reading typed values ----------------------------------------------------------------

size_t GraphStream_Remaining(const GraphStream* s) { return s->position < s->size ? s->size - s->position : 0; }

/*
GraphStream_Skip: passes one typed value of whatever type its byte says.
A type above 10 passes nothing more; a value cut by the end of the file
ends there. False when the stream ended inside the value.
*/
bool GraphStream_Skip(GraphStream* s) {
    if (GraphStream_Remaining(s) < 1) {
        return false;
    }
    uint8_t type = s->data[s->position++];
    if (type > GRAPHSTREAM_BLOCK) {
        return true;
    }
    size_t n;
    if (type == GRAPHSTREAM_TEXT) {
        if (GraphStream_Remaining(s) < 1) return false;
        n = s->data[s->position++];
    } else if (type == GRAPHSTREAM_BLOCK) {
        if (GraphStream_Remaining(s) < 4) {
            s->position = s->size;
            return false;
        }
        n = Byte_ReadU32LE(s->data + s->position);
        s->position += 4;
    } else {
        n = size_t(graphfile_valueBytes[type]);
    }
    if (GraphStream_Remaining(s) < n) {
        s->position = s->size;
        return false;
    }
    s->position += n;
    return true;
}

/*
GraphStream_ReadValue: one typed value of a type the field reads (4, 5, 6,
8 or 9, or 0 for the field's type word). False when the stream ends inside
it. A text keeps at most 255 characters and is always terminated, whether
or not the file's text held its zero.
*/
bool GraphStream_ReadValue(GraphStream* s, GraphFileValue* out) {
    if (GraphStream_Remaining(s) < 1) {
        return false;
    }
    out->type = s->data[s->position];
    if (out->type > GRAPHSTREAM_TEXT || out->type == GRAPHSTREAM_INT64) {
        return GraphStream_Skip(s) && false;
    }
    size_t at = s->position + 1;
    if (out->type == GRAPHSTREAM_TEXT) {
        if (GraphStream_Remaining(s) < 2) {
            s->position = s->size;
            return false;
        }
        size_t n = s->data[at];
        if (GraphStream_Remaining(s) < 2 + n) {
            s->position = s->size;
            return false;
        }
        size_t keep = n < sizeof(out->text) - 1 ? n : sizeof(out->text) - 1;
        std::memcpy(out->text, s->data + at + 1, keep);
        out->text[keep] = '\0';
        s->position += 2 + n;
        return true;
    }
    size_t n = size_t(graphfile_valueBytes[out->type]);
    if (GraphStream_Remaining(s) < 1 + n) {
        s->position = s->size;
        return false;
    }
    const uint8_t* p = s->data + at;
    switch (out->type) {
        case GRAPHSTREAM_INT8: out->i = int8_t(p[0]); break;
        case GRAPHSTREAM_UINT8: out->i = p[0]; break;
        case GRAPHSTREAM_INT16: out->i = int16_t(Byte_ReadU16LE(p)); break;
        case GRAPHSTREAM_UINT16: out->i = Byte_ReadU16LE(p); break;
        case GRAPHSTREAM_INT32:
        case GRAPHSTREAM_UINT32: out->i = int32_t(Byte_ReadU32LE(p)); break;
        case GRAPHSTREAM_FLOAT: out->f = Byte_ReadF32LE(p); break;
        case GRAPHSTREAM_VEC3D:
            out->v = {Byte_ReadF64LE(p), Byte_ReadF64LE(p + 8), Byte_ReadF64LE(p + 16)};
            break;
        default: break;
    }
    s->position += 1 + n;
    return true;
}

// Reads a value that must have the given type; a value of another type is passed over.
bool GraphStream_Expect(GraphStream* s, uint8_t type, GraphFileValue* out) {
    if (GraphStream_Remaining(s) < 1) {
        return false;
    }
    if (s->data[s->position] != type) {
        GraphStream_Skip(s);
        return false;
    }
    return GraphStream_ReadValue(s, out);
}

/*
GraphFile_LoadCurrent: fields until the end of the file. An unknown name
passes its two values. A known field whose type word or value names a type
above 10 is fatal (the file is not a graph file any more); a value of
another type than the field reads is passed over, so that the stream stays
in step. A file cut inside a field ends the load there.
*/
void GraphFile_LoadCurrent(GraphStream* s, Graph* graph) {
    GraphFilePending pending{};
    pending.nodeId = -1;
    pending.link1 = pending.link2 = -1;
    GraphFileValue value{};
    while (GraphStream_Remaining(s) > 0) {
        if (GraphStream_Remaining(s) < 5) {
            break;
        }
        if (s->data[s->position] != GRAPHSTREAM_INT32) {
            // No field name here: pass the value and look again.
            uint8_t type = s->data[s->position];
            if (!GraphStream_Skip(s) || type > GRAPHSTREAM_BLOCK) break;
            continue;
        }
        uint32_t hash = Byte_ReadU32LE(s->data + s->position + 1);
        s->position += 5;
        const GraphFileField* field = GraphFile_FindField(hash);
        if (field == nullptr) {
            if (!GraphStream_Skip(s) || !GraphStream_Skip(s)) break;
            continue;
        }
        if (GraphStream_Remaining(s) < 2) break;
        uint8_t wordType = s->data[s->position];
        uint8_t declared = s->data[s->position + 1];
        s->position += 2;
        if (declared > GRAPHSTREAM_BLOCK) {
            PC_Fatal("Unknown GRAPHSTREAM_PARAMETERTYPE %d (field %s) in %s", declared, field->name, s->path);
        }
        if (GraphStream_Remaining(s) < 1) break;
        uint8_t actual = s->data[s->position];
        if (actual > GRAPHSTREAM_BLOCK) {
            PC_Fatal("Unknown GRAPHSTREAM_PARAMETERTYPE %d (field %s) in %s", actual, field->name, s->path);
        }
        if (wordType != GRAPHSTREAM_INT8 || declared != field->type || actual != field->type) {
            PC_Warning("Graph file %s: field %s has type %d, not %d; passed over", s->path, field->name, actual,
                       field->type);
            if (!GraphStream_Skip(s)) break;
            continue;
        }
        if (!GraphStream_ReadValue(s, &value)) break;
        field->read(graph, &pending, &value);
    }
}

/*
GraphFile_LoadOlder: counts, then nodes, then links, unnamed. A value out
of its place, or the end of the file, ends the load: what was whole is kept.
The counts are those of the nodes and links made.
*/
void GraphFile_LoadOlder(GraphStream* s, Graph* graph) {
    GraphFileValue nodes{}, capacity{}, links{};
    if (!GraphStream_Expect(s, GRAPHSTREAM_UINT32, &nodes) || !GraphStream_Expect(s, GRAPHSTREAM_UINT32, &capacity) ||
        !GraphStream_Expect(s, GRAPHSTREAM_UINT32, &links)) {
        PC_Warning("Graph file %s: no node and link counts", s->path);
        return;
    }
    while (!List_IsEmpty(&graph->links)) {
        Graph_RemoveLink(reinterpret_cast<GraphLink*>(graph->links.head));
    }
    Graph_AllocNodes(graph, capacity.i);
    Task_SendEventNoArg(&graph->task, Graph_InitData_Event);
    bool whole = true;
    for (int32_t i = 0; i < nodes.i && whole; i++) {
        GraphFileValue id{}, position{}, gamma{}, radius{}, skip{}, material{}, criteria{};
        material.i = -1;
        whole = GraphStream_Expect(s, GRAPHSTREAM_UINT32, &id) && GraphStream_Expect(s, GRAPHSTREAM_VEC3D, &position) &&
                GraphStream_Expect(s, GRAPHSTREAM_FLOAT, &gamma) && GraphStream_Expect(s, GRAPHSTREAM_FLOAT, &radius);
        if (whole && GraphStream_Remaining(s) > 0 && s->data[s->position] == GRAPHSTREAM_FLOAT) {
            whole = GraphStream_ReadValue(s, &skip);
        }
        if (whole && GraphStream_Remaining(s) > 0 && s->data[s->position] == GRAPHSTREAM_UINT32) {
            whole = GraphStream_ReadValue(s, &material);
        }
        whole = whole && GraphStream_Expect(s, GRAPHSTREAM_TEXT, &criteria);
        if (!whole) break;
        GraphNodeRecord* node = Graph_CreateNode(criteria.text, graph, id.i, &position.v, gamma.f, radius.f,
                                                 material.i == -1 ? nullptr : GraphFile_Material(material.i), 0.0f, 0);
        if (node != nullptr) {
            GraphNodeEvent event{node, s};
            Task_SendEvent(&graph->task, Graph_LoadNode_Event, &event);
        }
    }
    for (int32_t i = 0; i < links.i && whole; i++) {
        GraphFileValue a{}, b{}, type{};
        whole = GraphStream_Expect(s, GRAPHSTREAM_UINT32, &a) && GraphStream_Expect(s, GRAPHSTREAM_UINT32, &b) &&
                GraphStream_Expect(s, GRAPHSTREAM_UINT32, &type);
        if (whole) {
            Graph_CreateLink(graph, a.i, b.i, type.i);
        }
    }
    if (!whole) {
        PC_Warning("Graph file %s ends inside its records; the whole ones are kept", s->path);
    }
    Task_SendEvent(&graph->task, Graph_LoadGraph_Event, s);
}

// --- Writing ------------------------------------------------------------------------------------

void GraphStream_Put(GraphStream* s, const void* bytes, size_t n) {
    if (s->file != nullptr) {
        File_Write(s->file, bytes, n);
    }
}

// A field's head: its name hash as a type-4 value and its type as a type-0 value.
void GraphStream_PutHead(GraphStream* s, const char* name, uint8_t type) {
    uint8_t head[7];
    head[0] = GRAPHSTREAM_INT32;
    Byte_WriteU32LE(head + 1, GraphFile_Hash(name));
    head[5] = GRAPHSTREAM_INT8;
    head[6] = type;
    GraphStream_Put(s, head, sizeof(head));
}

// --- The Graph parameter type ---------------------------------------------------------------

/*
GraphParam_Print: the counts "%d, %d, %d" (nodes, capacity, links); writing
the graph into an object file also writes its graph file.
*/
void GraphParam_Print(void* value, void* context) {
    Graph* graph = static_cast<Graph*>(value);
    auto* ctx = static_cast<ParamPrintContext*>(context);
    if (ctx->output != nullptr && ctx->room > 0) {
        std::snprintf(ctx->output, size_t(ctx->room), "%d, %d, %d", graph->nodeCount, graph->capacity,
                      graph->linkCount);
    }
    char path[FILE_NAME_MAX];
    Graph_GetFilePath(graph, path, sizeof(path));
    Graph_SaveFile(path, graph);
}

/*
GraphParam_Read: three integers, of which the capacity is kept; the graph
then loads its graph file afresh.
*/
void GraphParam_Read(void* value, void* context) {
    Graph* graph = static_cast<Graph*>(value);
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 3);
    c->index++;
    int32_t capacity = ParamArgs_Int(c->index++, c->args);
    c->index++;
    graph->capacity = capacity < 0 ? 0 : (capacity > GRAPH_MAX_NODES ? GRAPH_MAX_NODES : capacity);
    graph->registerNodes = 0;
    graph->showNodeLinks = 0;
    graph->nodeCount = 0;
    graph->linkCount = 0;
    char path[FILE_NAME_MAX];
    Graph_GetFilePath(graph, path, sizeof(path));
    Graph_LoadFile(path, graph);
}

void GraphParam_Count(void*, void* context) { *static_cast<int32_t*>(context) = 3; }

}  // namespace

uint32_t GraphFile_Hash(const char* name) {
    uint32_t hash = 0;
    uint16_t weight = 1;
    for (const char* c = name; *c != '\0'; c++) {
        char ch = *c;
        if (ch >= 'a' && ch <= 'z') {
            ch = char(ch - 'a' + 'A');
        }
        hash += uint32_t(int32_t(int8_t(ch)) * int32_t(weight));
        weight = uint16_t(weight + 317);
    }
    return hash;
}

void GraphStream_WriteInt(GraphStream* s, const char* name, int32_t value) {
    GraphStream_PutHead(s, name, GRAPHSTREAM_UINT32);
    uint8_t v[5];
    v[0] = GRAPHSTREAM_UINT32;
    Byte_WriteU32LE(v + 1, uint32_t(value));
    GraphStream_Put(s, v, sizeof(v));
}

void GraphStream_WriteFloat(GraphStream* s, const char* name, float value) {
    GraphStream_PutHead(s, name, GRAPHSTREAM_FLOAT);
    uint8_t v[5];
    v[0] = GRAPHSTREAM_FLOAT;
    Byte_WriteF32LE(v + 1, value);
    GraphStream_Put(s, v, sizeof(v));
}

void GraphStream_WriteVec3d(GraphStream* s, const char* name, const Vec3d* value) {
    GraphStream_PutHead(s, name, GRAPHSTREAM_VEC3D);
    uint8_t v[25];
    v[0] = GRAPHSTREAM_VEC3D;
    Byte_WriteF64LE(v + 1, value->x);
    Byte_WriteF64LE(v + 9, value->y);
    Byte_WriteF64LE(v + 17, value->z);
    GraphStream_Put(s, v, sizeof(v));
}

void GraphStream_WriteText(GraphStream* s, const char* name, const char* text) {
    GraphStream_PutHead(s, name, GRAPHSTREAM_TEXT);
    size_t n = strnlen(text, GRAPHNODE_CRITERIA_TEXT - 1);
    uint8_t v[2 + GRAPHNODE_CRITERIA_TEXT];
    v[0] = GRAPHSTREAM_TEXT;
    v[1] = uint8_t(n + 1);
    std::memcpy(v + 2, text, n);
    v[2 + n] = 0;
    GraphStream_Put(s, v, n + 3);
}

void Graph_GetFilePath(const Graph* graph, char* out, size_t size) {
    std::snprintf(out, size, "MISSION:graphs/graph%d.dat", LevelQTaskID_Find(const_cast<QTask*>(&graph->task)));
}

/*
Graph_LoadFile: the whole file is read into memory and parsed with every
read checked against its end. A missing file is fatal, as a level without
its graph cannot be played.
*/
void Graph_LoadFile(const char* path, Graph* graph) {
    size_t size = 0;
    void* data = File_Load(path, &size);
    if (data == nullptr) {
        PC_Fatal("Unable to open %s for reading", path);
    }
    // The file's bytes go back however the load ends, a fatal report included.
    struct Holder {
        void* data;
        ~Holder() { File_Free(data); }
    } holder{data};
    Graph_LoadBytes(static_cast<const uint8_t*>(data), size, path, graph);
}

// The two forms, told apart by the magic word.
void Graph_LoadBytes(const uint8_t* data, size_t size, const char* name, Graph* graph) {
    GraphStream stream{data, size, 0, nullptr, name};
    if (size >= 4 && Byte_ReadU32LE(stream.data) == GRAPHFILE_MAGIC) {
        stream.position = 4;
        GraphFile_LoadCurrent(&stream, graph);
    } else {
        GraphFile_LoadOlder(&stream, graph);
    }
}

/*
Graph_SaveFile: the current form, nodes in ascending id, links in the order
of the link list. A file that cannot be opened is left unwritten.
*/
void Graph_SaveFile(const char* path, Graph* graph) {
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        return;
    }
    GraphStream s{nullptr, 0, 0, file, path};
    uint8_t magic[4];
    Byte_WriteU32LE(magic, GRAPHFILE_MAGIC);
    GraphStream_Put(&s, magic, sizeof(magic));
    GraphStream_WriteInt(&s, "nMaxNodes", graph->capacity);
    Task_SendEvent(&graph->task, Graph_SaveGraph_Event, &s);
    CubeWorld* world = Game_GetCurrentWorld();
    for (int32_t id = 0; id < graph->capacity; id++) {
        GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr) continue;
        int32_t material = -1;
        if (node->material != nullptr) {
            for (int i = 0; i < CUBEWORLD_MATERIALS && world != nullptr; i++) {
                if (world->materials[i] == node->material) {
                    material = i;
                    break;
                }
            }
            if (material < 0) {
                File_Close(file);
                PC_Fatal("QMaterial not found (node %d of %s)", id, path);
            }
        }
        GraphStream_WriteInt(&s, "nNodeID", node->id);
        GraphStream_WriteVec3d(&s, "tNodePosition", &node->position);
        GraphStream_WriteFloat(&s, "vNodeGamma", node->gamma);
        GraphStream_WriteFloat(&s, "vNodeRadius", node->radius);
        GraphStream_WriteInt(&s, "nNodeMaterial", material);
        GraphStream_WriteFloat(&s, "vNodeLightValue", node->light);
        GraphStream_WriteInt(&s, "nNodeOnTerrain", node->onTerrain);
        GraphStream_WriteText(&s, "nNodeCriteria", node->criteriaText);
        GraphNodeEvent event{node, &s};
        Task_SendEvent(&graph->task, Graph_SaveNode_Event, &event);
    }
    LIST_FOREACH(n, &graph->links) {
        const GraphLink* link = reinterpret_cast<const GraphLink*>(n);
        GraphStream_WriteInt(&s, "nLinkID1", link->first);
        GraphStream_WriteInt(&s, "nLinkID2", link->second);
        GraphStream_WriteInt(&s, "eLinkType", link->type);
    }
    File_Close(file);
}

// The field registry and the Graph parameter type's handlers.
void GraphFile_Register() {
    for (GraphFileField& f : graphfile_fields) {
        f.hash = GraphFile_Hash(f.name);
    }
    int type = ParamType_GetGraph();
    if (type >= 0) {
        ParamType_SetHandler(type, Param_GetPrintEvent(), GraphParam_Print);
        ParamType_SetHandler(type, Param_GetReadEvent(), GraphParam_Read);
        ParamType_SetHandler(type, Param_GetCountEvent(), GraphParam_Count);
    }
}

void GraphFile_Unregister() {
    int type = ParamType_GetGraph();
    if (type >= 0) {
        ParamType_SetHandler(type, Param_GetPrintEvent(), nullptr);
        ParamType_SetHandler(type, Param_GetReadEvent(), nullptr);
        ParamType_SetHandler(type, Param_GetCountEvent(), nullptr);
    }
}
