#include "assets/Project.h"

#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace quorlan::project {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(ProjectTest, CreateWritesTheFoldersAndAByteExactProjectFile) {
    TempDir parent;
    testing::internal::CaptureStdout();
    const Project project = Project::create(parent.path(), "Demo");
    const std::string out = testing::internal::GetCapturedStdout();

    const fs::path root = parent / "Demo";
    EXPECT_EQ(project.root, root);
    EXPECT_EQ(project.file, root / "Demo.qlproj");
    EXPECT_EQ(project.engineVersion, "0.1");
    EXPECT_TRUE(project.startupScene.isNull());
    for (const char* folder : {"Assets/Scenes", "Library/Cache", "ProjectSettings"}) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    }
    EXPECT_EQ(TempDir::read(root / "Demo.qlproj"), "{\n"
                                                   "  \"engine_version\": \"0.1\",\n"
                                                   "  \"format\": 1,\n"
                                                   "  \"name\": \"Demo\",\n"
                                                   "  \"startup_scene\": \"\"\n"
                                                   "}\n");
    EXPECT_FALSE(fs::exists(root / "Demo.qlproj.tmp"));
    EXPECT_EQ(out, "[Proyecto] Creado Demo en " + root.string() + "\n");
}

TEST(ProjectTest, CreateRefusesWithoutTouchingTheDisk) {
    struct Case {
        const char* label;
        std::string name;
        bool occupied; // the root already holds a file
        std::string message;
    };
    TempDir parent;
    const std::vector<Case> cases = {
        {"empty name", "", false, "El proyecto necesita un nombre."},
        {"folder not empty", "Busy", true,
         "La carpeta " + (parent / "Busy").string() + " ya existe y no esta vacia."},
        {"separator in the name", "a/b", false,
         "El nombre del proyecto no puede ser una carpeta: a_b"},
        {"parent step", "..", false, "El nombre del proyecto no puede ser una carpeta: _"},
    };
    for (const Case& c : cases) {
        if (c.occupied) {
            parent.write(c.name + "/notes.txt", "x");
        }
        try {
            Project::create(parent.path(), c.name);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
    }
    EXPECT_FALSE(fs::exists(parent / "Busy/Busy.qlproj"));
    EXPECT_FALSE(fs::exists(parent / "Busy/Assets"));
    EXPECT_FALSE(fs::exists(parent / "a"));
}

TEST(ProjectTest, CreateUsesAnExistingEmptyFolder) {
    TempDir parent;
    fs::create_directories(parent / "Demo");
    testing::internal::CaptureStdout();
    Project::create(parent.path(), "Demo");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(parent / "Demo/Demo.qlproj"));
}

TEST(ProjectTest, WriteThenReadKeepsTheFieldsAndAccentsAsUtf8) {
    TempDir parent;
    Project project;
    project.name = "Año Ñandú";
    project.root = parent.path();
    project.file = parent / "x.qlproj";
    project.engineVersion = "2.5";
    project.startupScene = Uuid{0x0123456789abcdefull, 0x8edcba9876543210ull};
    project.write();
    const std::string text = TempDir::read(project.file);
    EXPECT_NE(text.find("\"name\": \"Año Ñandú\""), std::string::npos) << text;

    const std::optional<Project> back = Project::read(project.file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, project.name);
    EXPECT_EQ(back->engineVersion, "2.5");
    EXPECT_EQ(back->startupScene, project.startupScene);
    EXPECT_TRUE(back->file.is_absolute());
    EXPECT_EQ(back->root, back->file.parent_path());
}

TEST(ProjectTest, ReadTakesDefaultsAndMakesTheStandardFolders) {
    TempDir root;
    root.write("Game.qlproj", "{}");
    const std::optional<Project> project = Project::read(root.path());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "Game");
    EXPECT_EQ(project->engineVersion, "0.1");
    EXPECT_TRUE(project->startupScene.isNull());
    EXPECT_TRUE(fs::is_directory(root / "Assets"));
    EXPECT_TRUE(fs::is_directory(root / "Library/Cache"));
    EXPECT_TRUE(fs::is_directory(root / "ProjectSettings"));
    EXPECT_FALSE(fs::exists(root / "Assets/Scenes"));
}

TEST(ProjectTest, StartupSceneTextForms) {
    struct Case {
        const char* label;
        std::string text;
        Uuid expected;
    };
    const Uuid value{0x0123456789abcdefull, 0xfedcba9876543210ull};
    const std::vector<Case> cases = {
        {"lower case", "01234567-89ab-cdef-fedc-ba9876543210", value},
        {"upper case", "01234567-89AB-CDEF-FEDC-BA9876543210", value},
        {"35 characters", "01234567-89ab-cdef-fedc-ba987654321", Uuid{}},
        {"a g", "01234567-89ab-cdef-fedc-ba987654321g", Uuid{}},
        {"empty", "", Uuid{}},
    };
    for (const Case& c : cases) {
        TempDir root;
        root.write("P.qlproj", nlohmann::json{{"startup_scene", c.text}}.dump());
        const std::optional<Project> project = Project::read(root / "P.qlproj");
        ASSERT_TRUE(project) << c.label;
        EXPECT_EQ(project->startupScene, c.expected) << c.label;
    }
}

TEST(ProjectTest, ReadRefusesWhatIsNotAProject) {
    struct Case {
        const char* label;
        const char* fileName; // empty: nothing is written
        const char* content;
        bool message;
    };
    const std::vector<Case> cases = {
        {"extension in another case", "Demo.QLPROJ", "{}", false},
        {"array", "Demo.qlproj", "[]", true},
        {"invalid JSON", "Demo.qlproj", "{\"name\": ", true},
        {"trailing content", "Demo.qlproj", "{} {}", true},
    };
    for (const Case& c : cases) {
        TempDir root;
        root.write(c.fileName, c.content);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Project::read(root.path())) << c.label;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_EQ(err,
                      "[Proyecto] " + (root / c.fileName).string() + " no es un proyecto valido\n")
                << c.label;
        } else {
            EXPECT_EQ(err, "") << c.label;
        }
    }
    TempDir root;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Project::read(root / "missing.qlproj"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Proyecto] " + (root / "missing.qlproj").string() + " no es un proyecto valido\n");
}

TEST(ProjectTest, AKnownKeyOfTheWrongTypeIsAnErrorAndMakesNoFolder) {
    TempDir root;
    root.write("P.qlproj", "{\"name\": 5}");
    EXPECT_THROW(Project::read(root / "P.qlproj"), nlohmann::json::type_error);
    EXPECT_FALSE(fs::exists(root / "Assets"));
}

TEST(ProjectTest, SafeNameIsOneFileNameComponent) {
    struct Case {
        const char* name;
        const char* safe;
    };
    const std::vector<Case> cases = {
        {"Demo", "Demo"}, {"../../etc", ".._.._etc"},  {"a\\b", "a_b"}, {"..", "_"}, {".", "_"},
        {"", "_"},        {"line\nfeed", "line_feed"},
    };
    for (const Case& c : cases) {
        Project project;
        project.name = c.name;
        EXPECT_EQ(project.safeName(), c.safe) << c.name;
    }
}

TEST(WriteFileAtomicTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir folder;
    const fs::path target = folder.write("a.json", "old");
    writeFileAtomic(target, nlohmann::json{{"k", "ü"}});
    EXPECT_EQ(TempDir::read(target), "{\n  \"k\": \"ü\"\n}\n");
    EXPECT_FALSE(fs::exists(folder / "a.json.tmp"));
}

TEST(WriteFileAtomicTest, InvalidUtf8IsAnErrorAndTheTargetStays) {
    TempDir folder;
    const fs::path target = folder.write("a.json", "old");
    EXPECT_THROW(writeFileAtomic(target, nlohmann::json{{"k", "\xff"}}), nlohmann::json::exception);
    EXPECT_EQ(TempDir::read(target), "old");
}

TEST(WriteFileAtomicTest, FailuresNameTheTargetAndLeaveItUnchanged) {
    TempDir folder;
    // A folder at the temporary name: the temporary file cannot be opened.
    const fs::path blocked = folder.write("b.json", "old");
    fs::create_directories(folder / "b.json.tmp");
    try {
        writeFileAtomic(blocked, nlohmann::json::object());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No se pudo escribir " + blocked.string());
    }
    EXPECT_EQ(TempDir::read(blocked), "old");

    // A non-empty folder at the target: the rename fails.
    const fs::path target = folder / "c.json";
    folder.write("c.json/inside", "x");
    try {
        writeFileAtomic(target, nlohmann::json::object());
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), folder / "c.json.tmp");
        EXPECT_EQ(e.path2(), target);
        EXPECT_NE(std::string(e.what()).find("rename"), std::string::npos);
    }
    EXPECT_EQ(TempDir::read(target / "inside"), "x");
}

} // namespace
} // namespace quorlan::project
