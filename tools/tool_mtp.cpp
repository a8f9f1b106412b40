// tessavoor-tool mtp: loads a model package as a level does and prints its
// textures, meshes, shadow volumes, animations, models and the levels each
// named virtual model binds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "tools/tool.h"

// Sorts the command line into prefix and package-name pairs and a list of virtual model names,
// then loads and prints the packages in order. Each package is printed right after its load, so a
// mesh or texture it refers to is looked up among the packages on the list at that moment. The
// lookups compare pointers and turn a match into a package name and an index. Virtual models are
// resolved only after the last load, so they reflect the whole set of packages.
static const char* Tool_MeshKind(int32_t kind) {
    switch (kind) {
        case MESH_KIND_RIGID: return "rigid";
        case MESH_KIND_SKINNED: return "skinned";
        case MESH_KIND_LIGHTMAPPED: return "lightmapped";
        default: return "unknown";
    }
}

// "PACKAGE:INDEX" of a texture record, or "-" for none.
static std::string Tool_TextureName(const Texture* texture) {
    if (texture == nullptr) {
        return "-";
    }
    LIST_FOREACH(link, MTP_GetPackageList()) {
        // The cast from link to record relies on the list link being at the very start of MTPFile.
        const MTPFile* package = reinterpret_cast<const MTPFile*>(link);
        for (int32_t i = 0; i < package->textureCount; i++) {
            if (MTP_GetTexture(package, i) == texture) {
                return std::string(package->name) + ":" + std::to_string(i);
            }
        }
    }
    // A texture that exists but belongs to no listed package is told apart from an empty slot,
    // which gives "-".
    return "?";
}

// Walks every listed package, counting meshes from 0 in each, until the pointer matches. On a hit
// it writes the owner's name to package; on -1, which a null mesh also gives, the string is left
// untouched.
static int32_t Tool_MeshIndex(const Mesh* mesh, std::string* package) {
    LIST_FOREACH(link, MTP_GetPackageList()) {
        MTPFile* file = reinterpret_cast<MTPFile*>(link);
        int32_t i = 0;
        LIST_FOREACH(m, &file->meshes) {
            if (reinterpret_cast<const Mesh*>(m) == mesh) {
                *package = file->name;
                return i;
            }
            i++;
        }
    }
    return -1;
}

static void Tool_PrintPackage(const MTPFile* package) {
    // The casts only drop const for the list helpers; nothing here changes the lists.
    int meshes = List_Count(const_cast<ListHeader*>(&package->meshes));
    int volumes = List_Count(const_cast<ListHeader*>(&package->shadowVolumes));
    int models = List_Count(const_cast<ListHeader*>(&package->models));
    std::printf("package %s textures %d palettes %d meshes %d shadowvolumes %d anims %d models %d\n", package->name,
                package->textureCount, package->paletteCount, meshes, volumes, package->animCount, models);
    const char* textureName = package->firstTextureName;
    // The names lie end to end, each closed by a zero byte, so the step is the length plus one: a
    // name of 4 characters moves the pointer 5 bytes.
    for (int32_t i = 0; i < package->textureCount; i++, textureName += std::strlen(textureName) + 1) {
        std::printf("texture %d %s\n", i, textureName);
    }
    int32_t index = 0;
    LIST_FOREACH(link, const_cast<ListHeader*>(&package->meshes)) {
        const Mesh* mesh = reinterpret_cast<const Mesh*>(link);
        std::printf("mesh %d %s %s vertices %d triangles %d groups %d bones %d version %0.2f%s\n", index++, mesh->name,
                    Tool_MeshKind(mesh->header.kind), mesh->header.vertexCount, mesh->header.triangleCount,
                    Mesh_GetGroupCount(mesh), mesh->header.boneCount, static_cast<double>(mesh->header.version),
                    mesh->image == nullptr ? " shared" : "");
    }
    // Shadow volumes are numbered from 0 again, apart from the meshes.
    index = 0;
    LIST_FOREACH(link, const_cast<ListHeader*>(&package->shadowVolumes)) {
        const ShadowVolumeMesh* volume = reinterpret_cast<const ShadowVolumeMesh*>(link);
        std::printf("shadowvolume %d %s sections %d\n", index++, volume->name, volume->sectionCount);
    }
    for (int32_t i = 0; i < package->animCount; i++) {
        std::printf("anim %d %s\n", i, package->animNames[i]);
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&package->models)) {
        const MTPModel* model = reinterpret_cast<const MTPModel*>(link);
        std::string meshPackage;
        // The mesh may belong to another package, so the owner's name is printed along with its
        // index.
        int32_t meshIndex = Tool_MeshIndex(model->mesh, &meshPackage);
        // The joined string is a temporary that lives until the printf call ends, so its c_str()
        // pointer must not be kept past this statement.
        std::printf("model %s mesh %s slots %d", model->name,
                    meshIndex < 0 ? "-" : (meshPackage + ":" + std::to_string(meshIndex)).c_str(), model->slotCount);
        for (int32_t k = 0; k < model->slotCount; k++) {
            std::printf(" %s", Tool_TextureName(model->textures[k]).c_str());
        }
        std::printf("\n");
    }
}

int Tool_Mtp(int argc, char** argv) {
    std::vector<const char*> packages;
    std::vector<const char*> models;
    const char* prefix = "LOCAL:common/";
    for (int i = 0; i < argc; i++) {
        // An option without enough values after it fails its test and falls through to be taken as
        // a package or model name.
        if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc) {
            prefix = argv[++i];
        } else if (std::strcmp(argv[i], "--dedicated") == 0) {
            // Takes effect during parsing, so it precedes every load wherever the flag stands.
            App_SetDedicated(1);
        } else if (std::strcmp(argv[i], "--then") == 0 && i + 2 < argc) {
            packages.push_back(argv[++i]);
            packages.push_back(argv[++i]);
        } else if (packages.empty()) {
            // Entries go in as prefix then name. With "a --then P b m" the list becomes prefix, a,
            // P, b, and m is left as a model name.
            packages.push_back(prefix);
            packages.push_back(argv[i]);
        } else {
            models.push_back(argv[i]);
        }
    }
    if (packages.empty()) {
        return Tool_UsageError("mtp");
    }
    // The prefix given after the package name still applies to it.
    packages[0] = prefix;
    for (size_t i = 0; i < packages.size(); i += 2) {
        // Each pair brings its own prefix, so it has to be set before that pair's load.
        MTP_SetPathPrefix(packages[i]);
        Tool_PrintPackage(MTP_Load(packages[i + 1]));
    }
    for (const char* name : models) {
        VirModel* model = MTP_GetVirModel(name);
        // An unknown name is reported and skipped; the exit code stays 0.
        if (model == nullptr) {
            std::printf("virmodel %s none\n", name);
            continue;
        }
        // The slot is the distance from the start of the virtual model array, so the lookup must
        // return a pointer into that array.
        std::printf("virmodel %s slot %d levels %d", name, static_cast<int>(model - MTP_GetVirModels()),
                    model->levelCount);
        for (int32_t l = 0; l < model->levelCount; l++) {
            std::printf(" %s", model->levels[l]->name);
        }
        std::printf("\n");
    }
    return 0;
}
