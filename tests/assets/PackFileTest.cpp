#include "assets/PackFile.h"

#include "tests/assets/RawPack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::RawEntry;
using test::rawFile;
using test::rawPack;
using test::TempDir;
using test::writeBytes;

std::string readIndexError(const fs::path& pack) {
    std::vector<PackIndexEntry> index;
    std::string error;
    EXPECT_FALSE(PackFile::readIndex(pack, index, &error));
    return error;
}

TEST(PackFileTest, EmptyPackIsTwentyBytesWithTheKnownIdentity) {
    TempDir dir;
    fs::path pack = dir / "empty.qlpack";
    std::string error;
    ASSERT_TRUE(PackFile::write(pack, {}, 3, {}, &error)) << error;
    EXPECT_EQ(fs::file_size(pack), 20u);
    std::vector<PackIndexEntry> index{{"stale", 1, 2, 3}};
    ASSERT_TRUE(PackFile::readIndex(pack, index, &error)) << error;
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(PackFile::identity(pack), "b3959a338a401c77");
    EXPECT_FALSE(fs::exists(dir / "empty.qlpack.tmp"));
}

TEST(PackFileTest, WritesEntriesBackToBackAndReadsThemInOrder) {
    TempDir dir;
    fs::path a = dir.write("src/a.txt", std::string(5000, 'a'));
    fs::path empty = dir.write("src/empty.bin", "");
    fs::path b = dir.write("src/sub/b.txt", "hello");
    fs::path pack = dir / "out/game.qlpack"; // the folder is created
    std::string error;
    ASSERT_TRUE(PackFile::write(
        pack, {{a, "a.txt", 0}, {empty, "empty.bin", 19}, {b, "sub/b.txt", 0}}, 3, {}, &error))
        << error;
    std::vector<PackIndexEntry> index;
    ASSERT_TRUE(PackFile::readIndex(pack, index, &error)) << error;
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].name, "a.txt");
    EXPECT_EQ(index[0].offset, 20u);
    EXPECT_EQ(index[0].uncompressedSize, 5000u);
    EXPECT_EQ(index[1].offset, index[0].offset + index[0].storedSize);
    EXPECT_EQ(index[1].uncompressedSize, 0u);
    EXPECT_GT(index[1].storedSize, 0u); // an empty file still gives a frame
    EXPECT_EQ(index[2].offset, index[1].offset + index[1].storedSize);
    std::uint64_t indexOffset = index[2].offset + index[2].storedSize;
    std::uint64_t names = 5 + 9 + 9;
    EXPECT_EQ(fs::file_size(pack), indexOffset + 3 * 26 + names);

    std::string bytes;
    ASSERT_TRUE(PackFile::extract(pack, "sub/b.txt", bytes, &error)) << error;
    EXPECT_EQ(bytes, "hello");
    ASSERT_TRUE(PackFile::extract(pack, "empty.bin", bytes, &error)) << error;
    EXPECT_EQ(bytes, "");
}

TEST(PackFileTest, OneMebibyteSourceEndsWithAnEmptyBlock) {
    TempDir dir;
    fs::path source = dir.write("mib.bin", std::string(1 << 20, 'x'));
    std::vector<std::pair<std::uint64_t, std::string>> calls;
    PackProgress progress = [&](std::uint64_t done, const std::string& name) {
        calls.emplace_back(done, name);
        return true;
    };
    std::string error;
    ASSERT_TRUE(PackFile::write(dir / "p.qlpack", {{source, "mib.bin", 0}}, 3, progress, &error));
    std::vector<std::pair<std::uint64_t, std::string>> expected = {
        {0, "mib.bin"}, {1 << 20, "mib.bin"}, {1 << 20, ""}};
    EXPECT_EQ(calls, expected);
    std::string bytes;
    ASSERT_TRUE(PackFile::extract(dir / "p.qlpack", "mib.bin", bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), 1u << 20);
}

TEST(PackFileTest, EntryNameRules) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"a/b.png", true},
        {"./a", true},
        {"a//b", true},
        {"a\\b.png", true},
        {"C", true},
        {"ab:c", true},
        {"a:b", false},
        {"", false},
        {"../a", false},
        {"a/../b", false},
        {"/a", false},
        {"C:a", false},
        {"C:/a", false},
        {"//server/share/a", false},
        {"..\\a", false},
        {"a\\..\\b", false},
        {"\\a", false},
        {"C:\\a", false},
        {"\\\\server\\share\\a", false},
        {"a/..", false},
        {std::string(4096, 'n'), true},
        {std::string(4097, 'n'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackFile::isValidEntryName(c.name), c.valid) << "name: " << c.name.substr(0, 40);
    }
}

TEST(PackFileTest, WriterRefusesBadAndRepeatedNamesAndKeepsTheOldPack) {
    TempDir dir;
    fs::path source = dir.write("a.txt", "a");
    fs::path pack = dir / "p.qlpack";
    ASSERT_TRUE(PackFile::write(pack, {{source, "old.txt", 0}}, 3, {}));
    const std::string before = TempDir::read(pack);
    struct Case {
        const char* label;
        std::vector<PackSource> sources;
        std::string message;
    };
    const Case cases[] = {
        {"parent step",
         {{source, "ok.txt", 0}, {source, "../a", 0}},
         "Ruta no valida en el paquete: ../a"},
        {"same name",
         {{source, "a.txt", 0}, {source, "a.txt", 0}},
         "Ruta repetida en el paquete: a.txt"},
        {"same file by another spelling",
         {{source, "d/a.txt", 0}, {source, "./d\\a.txt", 0}},
         "Ruta repetida en el paquete: ./d\\a.txt"},
        {"missing source",
         {{dir / "nope.txt", "nope.txt", 0}},
         "No se pudo leer " + (dir / "nope.txt").string()},
        {"folder as source", {{dir.path(), "dir", 0}}, "No se pudo leer " + dir.path().string()},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PackFile::write(pack, c.sources, 3, {}, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(TempDir::read(pack), before) << c.label;
        EXPECT_FALSE(fs::exists(dir / "p.qlpack.tmp")) << c.label;
    }
}

TEST(PackFileTest, CancelOnTheFirstCallLeavesNothingBehind) {
    TempDir dir;
    fs::path source = dir.write("a.txt", "a");
    fs::path pack = dir / "p.qlpack";
    ASSERT_TRUE(PackFile::write(pack, {{source, "old.txt", 0}}, 3, {}));
    const std::string before = TempDir::read(pack);
    std::string error;
    EXPECT_FALSE(PackFile::write(
        pack, {{source, "a.txt", 0}}, 3, [](std::uint64_t, const std::string&) { return false; },
        &error));
    EXPECT_EQ(error, "Cancelado");
    EXPECT_EQ(TempDir::read(pack), before);
    EXPECT_FALSE(fs::exists(dir / "p.qlpack.tmp"));
}

TEST(PackFileTest, AFailedReplaceLeavesTheTargetAndTheCompleteTemporaryPack) {
    TempDir dir;
    fs::path source = dir.write("a.txt", "a");
    // Something that is not a pack holds the name: the writer must not delete it.
    fs::path pack = dir / "p.qlpack";
    dir.write("p.qlpack/keep.txt", "mine");
    std::string error;
    EXPECT_FALSE(PackFile::write(pack, {{source, "a.txt", 0}}, 3, {}, &error));
    EXPECT_EQ(error.rfind("No se pudo reemplazar " + pack.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(TempDir::read(pack / "keep.txt"), "mine");
    std::vector<PackIndexEntry> index;
    EXPECT_TRUE(PackFile::readIndex(dir / "p.qlpack.tmp", index));
    EXPECT_EQ(index.size(), 1u);
}

TEST(PackFileTest, UnwritablePlaceIsReported) {
    TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    std::string error;
    EXPECT_FALSE(PackFile::write(dir / "blocker/p.qlpack", {}, 3, {}, &error));
    EXPECT_EQ(error, "No se pudo crear " + (dir / "blocker/p.qlpack").string());
}

TEST(PackFileTest, IndexReaderRefusesDamage) {
    TempDir dir;
    const std::string frame = test::zstdFrame("abc");
    struct Case {
        const char* label;
        std::string bytes;
        std::string message; // "@" stands for the pack's path
    };
    std::string wrongMagic = rawPack({});
    wrongMagic[0] = 'X';
    std::string cutIndex = rawPack({rawFile("a", "abc")});
    cutIndex.resize(cutIndex.size() - 3);
    RawEntry intoIndex = rawFile("a", "abc");
    intoIndex.storedSize = static_cast<std::int64_t>(intoIndex.stored.size()) + 1;
    RawEntry lowOffset = rawFile("low", "abc");
    lowOffset.offset = 19;
    RawEntry bad = rawFile("../evil", "abc");
    const Case cases[] = {
        {"short header", "QLPK\x01", "@ no es un paquete .qlpack"},
        {"wrong magic", wrongMagic, "@ no es un paquete .qlpack"},
        {"version 2", rawPack({}, -1, 2), "Version de .qlpack no soportada"},
        {"index offset 19", rawPack({}, 19), "Paquete danado (indice)"},
        {"index offset past the end", rawPack({}, 21), "Paquete danado (indice)"},
        {"index cut short", cutIndex, "Paquete danado (indice incompleto)"},
        {"data runs into the index", rawPack({intoIndex}), "Paquete danado (a)"},
        {"entry offset 19", rawPack({lowOffset}), "Paquete danado (low)"},
        {"invalid name", rawPack({bad}), "Paquete danado (../evil)"},
    };
    for (const Case& c : cases) {
        fs::path pack = dir / "damaged.qlpack";
        writeBytes(pack, c.bytes);
        std::string expected = c.message;
        if (expected[0] == '@') {
            expected = pack.string() + expected.substr(1);
        }
        EXPECT_EQ(readIndexError(pack), expected) << c.label;
        EXPECT_EQ(PackFile::identity(pack), "") << c.label;
    }
    EXPECT_EQ(readIndexError(dir / "missing.qlpack"),
              "No se pudo abrir " + (dir / "missing.qlpack").string());
}

TEST(PackFileTest, HugeEntryCountCostsNoMemory) {
    TempDir dir;
    std::string bytes = rawPack({});
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = '\xFF'; // 4294967295 records claimed
    writeBytes(dir / "p.qlpack", bytes);
    EXPECT_EQ(readIndexError(dir / "p.qlpack"), "Paquete danado (indice incompleto)");
}

TEST(PackFileTest, ReadsAPackInsideALargerFile) {
    TempDir dir;
    const std::string pack = rawPack({rawFile("x.txt", "inner")});
    writeBytes(dir / "bundle.bin", "0123456789" + pack + "trailing bytes");
    std::vector<PackIndexEntry> index;
    std::string error;
    ASSERT_TRUE(PackFile::readIndex(dir / "bundle.bin", index, &error, 10, pack.size())) << error;
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].offset, 20u);
    ASSERT_TRUE(PackFile::extractAll(dir / "bundle.bin", dir / "out", {}, &error, 10, pack.size()))
        << error;
    EXPECT_EQ(TempDir::read(dir / "out/x.txt"), "inner");
}

TEST(PackFileTest, IdentityFollowsIndexAndSizeButNotData) {
    TempDir dir;
    RawEntry one = rawFile("a", "abc");
    RawEntry other = one;
    other.stored.back() ^= 0x55; // same sizes, different stored bytes
    writeBytes(dir / "one.qlpack", rawPack({one}));
    writeBytes(dir / "other.qlpack", rawPack({other}));
    RawEntry renamed = one;
    renamed.name = "b";
    writeBytes(dir / "renamed.qlpack", rawPack({renamed}));
    const std::string id = PackFile::identity(dir / "one.qlpack");
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(PackFile::identity(dir / "other.qlpack"), id);
    EXPECT_NE(PackFile::identity(dir / "renamed.qlpack"), id);
}

} // namespace
} // namespace quorlan::assets
