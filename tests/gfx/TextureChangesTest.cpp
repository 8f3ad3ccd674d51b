#include "gfx/TextureChanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan::gfx {
namespace {

std::vector<std::pair<std::string, std::uint64_t>> snapshot() {
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    forEachTextureChange(
        [&](const std::string& path, std::uint64_t count) { entries.emplace_back(path, count); });
    return entries;
}

// The registry lives for the whole process: one test walks it from empty.
TEST(TextureChanges, CountsChangesPerNormalisedPath) {
    EXPECT_TRUE(snapshot().empty()) << "nothing before the first change";
    noteTextureChanged("");
    EXPECT_TRUE(snapshot().empty()) << "an empty path changes nothing";

    noteTextureChanged("Assets\\Textures\\Rock.PNG");
    noteTextureChanged("assets/textures/rock.png");
    noteTextureChanged("Assets/Other.png");
    const auto entries = snapshot();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::uint64_t>{"assets/textures/rock.png", 2}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::uint64_t>{"assets/other.png", 1}));
}

TEST(TextureChanges, NormalisesSeparatorsAndAsciiCase) {
    EXPECT_EQ(normalizeTexturePath("C:\\Game\\TEX\\Á.png"), "c:/game/tex/Á.png");
}

} // namespace
} // namespace quorlan::gfx
