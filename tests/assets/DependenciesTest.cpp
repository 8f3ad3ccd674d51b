#include "assets/Dependencies.h"

#include "assets/AssetPaths.h"
#include "assets/AssetRegistry.h"
#include "assets/BuiltinModels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const Uuid kMaterial{0x0123456789abcdefull, 0x8000000000000001ull};

// A project whose Assets folder holds what each test writes; paths in results are canonical.
struct Project {
    TempDir dir;
    fs::path assets = fs::weakly_canonical(dir.path()) / "Assets";
    AssetRegistry registry;

    fs::path write(const std::string& name, const std::string& text) {
        return dir.write("Assets/" + name, text);
    }
    DependencySet collect(const std::vector<fs::path>& roots) {
        registry.setRoot(assets);
        return collectAssetDependencies(roots, assets, registry);
    }
    std::vector<std::string> relativeFiles(const DependencySet& set) const {
        std::vector<std::string> files;
        for (const fs::path& file : set.files) {
            files.push_back(genericUtf8Path(file.lexically_relative(assets)));
        }
        return files;
    }
};

TEST(DependenciesTest, PathConversionsAndInside) {
    EXPECT_EQ(genericUtf8Path("C:\\Game\\Assets\\Models\\Rock.png"),
              "C:/Game/Assets/Models/Rock.png");
    EXPECT_EQ(pathFromUtf8("Models/Stone Wall.png"), fs::path("Models/Stone Wall.png"));
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/p/Assets/MODELS/a.png", "/p/Assets", true},
        {"/p/Assets/Models/a.png", "/p/Assets/", true},
        {"/p/Assets", "/p/Assets", false},
        {"/p/AssetsExtra/a.png", "/p/Assets", false},
        {"/p/assets/a.png", "/p/Assets", false}, // this file system tells case apart
        {"anything", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPathInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(DependenciesTest, RootsOutsideAssetsOrFoldersAreMissing) {
    Project p;
    p.write("Scenes/Main.qlscene", "{}");
    p.dir.write("outside.qlscene", "{}");
    p.write("Folder/x.txt", "");
    DependencySet set = p.collect({p.assets / "Scenes/Main.qlscene", p.dir / "outside.qlscene",
                                   p.assets / "Folder", p.assets / "Scenes/Main.qlscene"});
    EXPECT_EQ(p.relativeFiles(set), std::vector<std::string>{"Scenes/Main.qlscene"});
    EXPECT_EQ(set.missing, (std::vector<std::string>{genericUtf8Path(p.dir / "outside.qlscene"),
                                                     genericUtf8Path(p.assets / "Folder")}));
    EXPECT_EQ(set.totalBytes, 2u);
}

TEST(DependenciesTest, AUuidLeadsToTheMaterialAndItsTextureOnce) {
    Project p;
    p.write("Textures/wood.png", "pixels");
    p.write("Mats/wood.qlmat", "{\"uuid\": \"" + kMaterial.toString() +
                                   "\", \"a\": \"Textures/wood.png\", \"b\": "
                                   "\"Assets/Textures/wood.png\", \"c\": \"./Textures/wood.png\", "
                                   "\"d\": \"Textures\\\\wood.png\"}");
    p.write("Scenes/Main.qlscene", "{\"material\": \"" + kMaterial.toString() + "\"}");
    DependencySet set = p.collect({p.assets / "Scenes/Main.qlscene"});
    EXPECT_EQ(
        p.relativeFiles(set),
        (std::vector<std::string>{"Scenes/Main.qlscene", "Mats/wood.qlmat", "Textures/wood.png"}));
    EXPECT_TRUE(set.missing.empty());
    EXPECT_EQ(set.totalBytes, fs::file_size(p.assets / "Scenes/Main.qlscene") +
                                  fs::file_size(p.assets / "Mats/wood.qlmat") + 6);
}

TEST(DependenciesTest, QuotedPathForms) {
    struct Case {
        const char* label;
        std::string text;      // the root's whole text
        const char* collected; // nullptr: nothing besides the root
    };
    const Case cases[] = {
        {"relative", "\"Textures/wood.png\"", "Textures/wood.png"},
        {"with Assets", "\"Assets/Textures/wood.png\"", "Textures/wood.png"},
        {"single quotes and dot slashes", "'././Textures/wood.png'", "Textures/wood.png"},
        {"doubled backslashes", "\"Textures\\\\wood.png\"", "Textures/wood.png"},
        {"one backslash escapes the next byte", "\"Textures\\wood.png\"", "Textureswood.png"},
        {"escaped quote", "\"Textures/wo\\\"od.png\"", "Textures/wo\"od.png"},
        {"parent step", "\"Textures/../Textures/wood.png\"", nullptr},
        {"drive colon", "\"C:Textures/wood.png\"", nullptr},
        {"broken by a line feed", "\"Textures/\nwood.png\"", nullptr},
        {"never closed", "\"Textures/wood.png", nullptr},
        {"a folder", "\"Textures\"", nullptr},
    };
    for (const Case& c : cases) {
        Project p;
        p.write("Textures/wood.png", "pixels");
        p.write("Textureswood.png", "other");
        p.write("Textures/wo\"od.png", "quoted");
        p.write("root.txt", c.text);
        DependencySet set = p.collect({p.assets / "root.txt"});
        std::vector<std::string> expected = {"root.txt"};
        if (c.collected) {
            expected.push_back(c.collected);
        }
        EXPECT_EQ(p.relativeFiles(set), expected) << c.label;
    }
}

TEST(DependenciesTest, UuidTokenBoundaries) {
    const std::string id = kMaterial.toString();
    std::string upper = id;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    struct Case {
        const char* label;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"plain", "ref " + id + " end", true},
        {"capitals", "ref " + upper + " end", true},
        {"hex digit before", "a" + id, false},
        {"dash before", "-" + id, false},
        {"hex digit after", id + "f", false},
        {"dash after", id + "-", false},
        {"at both ends", id, true},
    };
    for (const Case& c : cases) {
        Project p;
        p.write("Mats/m.qlmat", "{\"uuid\": \"" + id + "\"}");
        p.write("root.txt", c.text);
        DependencySet set = p.collect({p.assets / "root.txt"});
        EXPECT_EQ(set.files.size(), c.found ? 2u : 1u) << c.label;
    }
}

TEST(DependenciesTest, QuotedTextsThatNameNothingOrTooMuch) {
    Project p;
    const std::string longName(257, 'n'); // "Textures/" + 257 + ".png" is past 260 bytes
    p.write("Textures/" + longName + ".png", "x");
    const std::string fits(251, 'f'); // exactly 260 bytes quoted
    p.write("Textures/" + fits, "x");
    // One per line: an abandoned string resumes scanning inside itself, a line feed resyncs.
    p.write("root.txt", "\"Textures/" + longName + ".png\"\n\"Textures/" + fits +
                            "\"\n\"nothing/here.png\"\n\"x\"\n\"\"\n");
    DependencySet set = p.collect({p.assets / "root.txt"});
    EXPECT_EQ(p.relativeFiles(set), (std::vector<std::string>{"root.txt", "Textures/" + fits}));
}

TEST(DependenciesTest, BareNamesFindScenesAndPrefabs) {
    struct Case {
        const char* label;
        std::vector<const char*> files;
        const char* quoted;
        std::vector<std::string> collected;
    };
    const Case cases[] = {
        {"scene at the top",
         {"Forest.qlscene", "Forest.qlprefab", "Deep/forest.qlscene"},
         "Forest",
         {"Forest.qlscene"}},
        {"prefab at the top",
         {"Forest.qlprefab", "Deep/forest.qlscene"},
         "Forest",
         {"Forest.qlprefab"}},
        {"anywhere, any case",
         {"A/forest.qlscene", "B/FOREST.qlprefab", "C/forest.qlmat"},
         "Forest",
         {"A/forest.qlscene", "B/FOREST.qlprefab"}},
        {"extension that does not exist", {"Forest.qlscene"}, "Forest.png", {}},
    };
    for (const Case& c : cases) {
        Project p;
        for (const char* file : c.files) {
            p.write(file, "{}");
        }
        p.write("root.txt", std::string("load \"") + c.quoted + "\"");
        DependencySet set = p.collect({p.assets / "root.txt"});
        std::vector<std::string> expected = {"root.txt"};
        expected.insert(expected.end(), c.collected.begin(), c.collected.end());
        EXPECT_EQ(p.relativeFiles(set), expected) << c.label;
    }
}

TEST(DependenciesTest, BuiltinAbsentAndDeletedUuids) {
    Project p;
    p.write("Mats/m.qlmat", "{\"uuid\": \"" + kMaterial.toString() + "\"}");
    p.write("Scenes/s.qlscene", "{\"a\": \"" + builtinModelEntries()[0].uuid.toString() +
                                    "\", \"b\": \"" + Uuid{7, 7}.toString() + "\", \"c\": \"" +
                                    kMaterial.toString() + "\"}");
    p.registry.setRoot(p.assets);
    fs::remove(p.assets / "Mats/m.qlmat"); // gone after the registry was built
    DependencySet set =
        collectAssetDependencies({p.assets / "Scenes/s.qlscene"}, p.assets, p.registry);
    EXPECT_EQ(p.relativeFiles(set), std::vector<std::string>{"Scenes/s.qlscene"});
    EXPECT_EQ(set.missing,
              std::vector<std::string>{"s.qlscene: " + genericUtf8Path(p.assets / "Mats/m.qlmat")});
}

TEST(DependenciesTest, OnlyTextFormatsAreFollowed) {
    Project p;
    p.write("Fx/fire.qlvfx", "{\"texture\": \"Textures/flame.png\"}");
    p.write("Models/tree.qldata", "\"Textures/bark.png\"");
    p.write("Textures/flame.png", "x");
    p.write("Textures/bark.png", "x");
    p.write("Scenes/s.QLSCENE", "{\"fx\": \"Fx/fire.qlvfx\", \"model\": \"Models/tree.qldata\"}");
    DependencySet set = p.collect({p.assets / "Scenes/s.QLSCENE"});
    EXPECT_EQ(p.relativeFiles(set), (std::vector<std::string>{"Scenes/s.QLSCENE", "Fx/fire.qlvfx",
                                                              "Models/tree.qldata"}));
}

TEST(DependenciesTest, CyclesEndAndLinksOutOfAssetsAreNotCollected) {
    Project p;
    p.write("a.txt", "\"b.txt\"");
    p.write("b.txt", "\"a.txt\" \"secret.txt\"");
    p.dir.write("secret-outside.txt", "password");
    fs::create_symlink(p.dir / "secret-outside.txt", p.assets / "secret.txt");
    DependencySet set = p.collect({p.assets / "a.txt"});
    EXPECT_EQ(p.relativeFiles(set), (std::vector<std::string>{"a.txt", "b.txt"}));
}

} // namespace
} // namespace quorlan::assets
