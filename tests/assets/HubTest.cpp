#include "assets/Hub.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::project {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class HubTest : public testing::Test {
protected:
    Project project(const std::string& name) const {
        Project p;
        p.name = name;
        p.root = data_ / name;
        p.file = data_ / name / (name + ".qlproj");
        return p;
    }
    void writeHub(const nlohmann::json& document) const {
        data_.write("Quorlan/hub.json", document.dump());
    }

    TempDir data_;
    test::ScopedEnv env_{"XDG_DATA_HOME", data_.path().string()};
};

TEST_F(HubTest, TheListLivesInTheUsersDataFolder) {
    EXPECT_EQ(Hub::hubFile(), data_ / "Quorlan" / "hub.json");
}

TEST_F(HubTest, FirstAddCreatesTheFileWithOneEntry) {
    EXPECT_TRUE(Hub::recentProjects().empty());
    Hub::addRecent(project("Demo"), 1700000000);
    EXPECT_EQ(TempDir::read(Hub::hubFile()),
              "{\n  \"recent\": [\n    {\n      \"file\": \"" +
                  (data_ / "Demo/Demo.qlproj").string() +
                  "\",\n      \"last_opened\": 1700000000,\n      \"name\": \"Demo\"\n    }\n  "
                  "]\n}\n");
}

TEST_F(HubTest, AddingAgainMovesTheProjectToTheFront) {
    Hub::addRecent(project("A"), 10);
    Hub::addRecent(project("B"), 20);
    Hub::addRecent(project("A"), 30);
    const std::vector<RecentProject> list = Hub::readRecent();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].lastOpened, 30);
    EXPECT_EQ(list[1].name, "B");
}

TEST_F(HubTest, AHandMadeListOfThirtyReadsWholeAndTheNextAddKeepsTwenty) {
    nlohmann::json recent = nlohmann::json::array();
    for (int i = 0; i < 30; ++i) {
        recent.push_back({{"file", "/p/P" + std::to_string(i) + ".qlproj"}, {"last_opened", i}});
    }
    writeHub({{"recent", recent}});
    const std::vector<RecentProject> all = Hub::recentProjects();
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front().lastOpened, 29);
    EXPECT_EQ(all.front().name, "P29"); // the file's stem without a "name"
    EXPECT_EQ(all.back().lastOpened, 0);

    Hub::addRecent(project("New"), 100);
    const std::vector<RecentProject> kept = Hub::readRecent();
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front().name, "New");
    EXPECT_EQ(kept.back().name, "P18"); // file order: P0..P18 follow the new entry
}

TEST_F(HubTest, SpellingsOfOneFileCountAsTheSameFile) {
    fs::create_directories(data_ / "A");
    const std::string base = data_.path().string();
    nlohmann::json recent = nlohmann::json::array({
        {{"file", base + "/A/../A/A.qlproj"}, {"name", "dots"}, {"last_opened", 1}},
        {{"file", base + "\\A\\A.qlproj"}, {"name", "backslashes"}, {"last_opened", 2}},
        {{"file", base + "/Other.qlproj"}, {"name", "other"}, {"last_opened", 3}},
    });
    writeHub({{"recent", recent}});
    Hub::removeRecent(data_ / "A" / "A.qlproj");
    const std::vector<RecentProject> list = Hub::readRecent();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "other");
}

TEST_F(HubTest, BadElementsAreSkippedAndDroppedByTheNextWrite) {
    writeHub(
        {{"recent", nlohmann::json::array({{{"file", 5}}, "text", {{"file", "/p/Keep.qlproj"}}})},
         {"extra", true}});
    const std::vector<RecentProject> list = Hub::readRecent();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Keep");
    EXPECT_EQ(list[0].lastOpened, 0);
    Hub::removeRecent("/nowhere.qlproj"); // still rewrites the file
    const nlohmann::json written = nlohmann::json::parse(TempDir::read(Hub::hubFile()));
    EXPECT_EQ(written,
              (nlohmann::json{{"recent", nlohmann::json::array({{{"file", "/p/Keep.qlproj"},
                                                                 {"last_opened", 0},
                                                                 {"name", "Keep"}}})}}));
}

TEST_F(HubTest, WrongShapesReadAsEmpty) {
    for (const char* text : {"[]", "{}", "{\"recent\": {}}", "not json"}) {
        data_.write("Quorlan/hub.json", text);
        EXPECT_TRUE(Hub::readRecent().empty()) << text;
    }
}

TEST_F(HubTest, TimesAreReadAsWholeSeconds) {
    writeHub({{"recent", nlohmann::json::array({
                             {{"file", "/a.qlproj"}, {"last_opened", 12.9}},
                             {{"file", "/b.qlproj"}, {"last_opened", 1e300}},
                             {{"file", "/c.qlproj"}, {"last_opened", 18446744073709551615ull}},
                         })}});
    const std::vector<RecentProject> list = Hub::readRecent();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].lastOpened, 12);
    EXPECT_EQ(list[1].lastOpened, INT64_MAX);
    EXPECT_EQ(list[2].lastOpened, INT64_MAX);
}

TEST_F(HubTest, ANameThatIsNotATextIsATypeErrorAndNothingIsWritten) {
    writeHub({{"recent", nlohmann::json::array({{{"file", "/a.qlproj"}, {"name", 3}}})}});
    const std::string before = TempDir::read(Hub::hubFile());
    EXPECT_THROW(Hub::addRecent(project("X"), 1), nlohmann::json::type_error);
    EXPECT_EQ(TempDir::read(Hub::hubFile()), before);
}

TEST_F(HubTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
    Hub::addRecent(project("A"), 1);
    const std::string before = TempDir::read(Hub::hubFile());
    fs::create_directories(data_ / "Quorlan" / "hub.json.tmp");
    testing::internal::CaptureStderr();
    Hub::addRecent(project("B"), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Hub] No se pudo escribir " + Hub::hubFile().string() + "\n");
    EXPECT_EQ(TempDir::read(Hub::hubFile()), before);
}

} // namespace
} // namespace quorlan::project
