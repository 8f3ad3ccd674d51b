#include "assets/PackFile.h"

#include "tests/assets/RawPack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::RawEntry;
using test::rawFile;
using test::rawPack;
using test::TempDir;
using test::writeBytes;

// Every file and folder below `root`, relative, links included.
std::set<std::string> listTree(const fs::path& root) {
    std::set<std::string> items;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        items.insert(fs::relative(it->path(), root).generic_string());
    }
    return items;
}

TEST(PackExtractTest, ExtractAllWritesEveryEntryBelowTheFolder) {
    TempDir dir;
    std::vector<PackSource> sources;
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) >> 5);
    }
    sources.push_back({dir.write("src/big.bin", big), "big.bin", 0});
    for (int i = 0; i < 20; ++i) {
        std::string name = "d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt";
        sources.push_back(
            {dir.write("src/f" + std::to_string(i), std::string(i * 100, 'a' + i)), name, 0});
    }
    sources.push_back({dir.write("src/empty", ""), "./e//empty.txt", 0});
    std::string error;
    ASSERT_TRUE(PackFile::write(dir / "p.qlpack", sources, 3, {}, &error)) << error;
    ASSERT_TRUE(PackFile::extractAll(dir / "p.qlpack", dir / "out", {}, &error)) << error;
    EXPECT_EQ(TempDir::read(dir / "out/big.bin"), big);
    for (int i = 0; i < 20; ++i) {
        fs::path file =
            dir / "out" / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".txt");
        EXPECT_EQ(TempDir::read(file), std::string(i * 100, 'a' + i)) << file;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "out/e/empty.txt"));
    EXPECT_EQ(listTree(dir / "out").size(), 1 + 3 + 20 + 2u);
}

TEST(PackExtractTest, ProgressIsCalledWithTheBytesAndOnceMoreAtTheEnd) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(PackFile::write(dir / "empty.qlpack", {}, 3, {}, &error));
    std::vector<std::uint64_t> calls;
    PackProgress progress = [&](std::uint64_t done, const std::string& name) {
        EXPECT_EQ(name, "");
        calls.push_back(done);
        return true;
    };
    ASSERT_TRUE(PackFile::extractAll(dir / "empty.qlpack", dir / "out", progress, &error)) << error;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), 0u);
    EXPECT_EQ(calls.back(), 0u);
    EXPECT_FALSE(fs::exists(dir / "out")); // nothing to write, nothing written

    calls.clear();
    ASSERT_TRUE(PackFile::write(dir / "p.qlpack",
                                {{dir.write("a", std::string(1000, 'a')), "a", 0}}, 3, {}, &error));
    ASSERT_TRUE(PackFile::extractAll(dir / "p.qlpack", dir / "out", progress, &error)) << error;
    EXPECT_EQ(calls.back(), 1000u);
}

TEST(PackExtractTest, CancelStopsWithCanceladoAndKeepsWhatWasWritten) {
    TempDir dir;
    std::vector<PackSource> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(
            {dir.write("src/" + std::to_string(i), std::string(5000, 'a')), std::to_string(i), 0});
    }
    ASSERT_TRUE(PackFile::write(dir / "p.qlpack", sources, 3, {}));
    std::string error;
    EXPECT_FALSE(PackFile::extractAll(
        dir / "p.qlpack", dir / "out", [](std::uint64_t, const std::string&) { return false; },
        &error));
    EXPECT_EQ(error, "Cancelado");

    // Asking to stop once everything is written still reports the cancel.
    error.clear();
    EXPECT_FALSE(PackFile::extractAll(
        dir / "p.qlpack", dir / "all",
        [](std::uint64_t done, const std::string&) { return done < 4 * 5000; }, &error));
    EXPECT_EQ(error, "Cancelado");
    EXPECT_EQ(listTree(dir / "all").size(), 4u);
}

TEST(PackExtractTest, ExtractFindsNamesExactly) {
    TempDir dir;
    writeBytes(dir / "p.qlpack", rawPack({rawFile("Data/File.txt", "x")}));
    std::string bytes;
    std::string error;
    EXPECT_FALSE(PackFile::extract(dir / "p.qlpack", "data/file.txt", bytes, &error));
    EXPECT_EQ(error, "El paquete no tiene data/file.txt");
    EXPECT_TRUE(PackFile::extract(dir / "p.qlpack", "Data/File.txt", bytes, &error));
    EXPECT_EQ(bytes, "x");
}

TEST(PackExtractTest, AFrameWithoutItsEndIsEnoughForOneEntryButNotForAll) {
    TempDir dir;
    RawEntry open;
    open.name = "open.txt";
    open.stored = test::zstdFrame("all the bytes", /*complete=*/false);
    open.uncompressedSize = 13;
    writeBytes(dir / "p.qlpack", rawPack({open}));
    std::string bytes;
    std::string error;
    EXPECT_TRUE(PackFile::extract(dir / "p.qlpack", "open.txt", bytes, &error)) << error;
    EXPECT_EQ(bytes, "all the bytes");
    EXPECT_FALSE(PackFile::extractAll(dir / "p.qlpack", dir / "out", {}, &error));
    EXPECT_EQ(error, "Paquete danado (open.txt, incompleto)");
}

// Packs made to hurt: each is refused with its message, and nothing lands outside the folder.
TEST(PackExtractTest, HostilePacksAreRefused) {
    TempDir dir;
    RawEntry zeroStored = rawFile("zero.txt", "abc");
    zeroStored.storedSize = 0;
    zeroStored.uncompressedSize = 0;
    RawEntry huge = rawFile("huge.bin", "abc");
    huge.uncompressedSize = std::uint64_t{1} << 62;
    RawEntry bomb;
    bomb.name = "bomb.bin";
    bomb.stored = test::zstdFrame(std::string(4 << 20, '\0'));
    bomb.uncompressedSize = 1000; // the frame decodes to far more than the index says
    RawEntry lie = rawFile("lie.txt", "abc");
    lie.uncompressedSize = 2;
    RawEntry ratio = rawFile("ratio.bin", "abc");
    ratio.uncompressedSize = ratio.stored.size() * 32768 * 2;
    struct Case {
        const char* label;
        std::string pack;
        std::string message;
    };
    const Case cases[] = {
        {"parent step", rawPack({rawFile("../a", "x")}), "Paquete danado (../a)"},
        {"backslash parent step", rawPack({rawFile("a\\..\\b", "x")}), "Paquete danado (a\\..\\b)"},
        {"absolute", rawPack({rawFile("/a", "x")}), "Paquete danado (/a)"},
        {"drive", rawPack({rawFile("C:a", "x")}), "Paquete danado (C:a)"},
        {"duplicate", rawPack({rawFile("d/a", "1"), rawFile("d/a", "2")}),
         "Paquete danado (d/a, repetido)"},
        {"duplicate by spelling", rawPack({rawFile("d/a", "1"), rawFile("d\\.\\a", "2")}),
         "Paquete danado (d\\.\\a, repetido)"},
        {"storedSize 0", rawPack({zeroStored}), "Paquete danado (zero.txt, incompleto)"},
        {"indexOffset 19", rawPack({rawFile("a", "x")}, 19), "Paquete danado (indice)"},
        {"huge uncompressedSize", rawPack({huge}), "Paquete danado (huge.bin, tamano)"},
        {"more than zstd can hold", rawPack({ratio}), "Paquete danado (ratio.bin, tamano)"},
        {"decodes past its size", rawPack({bomb}), "Paquete danado (bomb.bin, tamano)"},
        {"decodes to more", rawPack({lie}), "Paquete danado (lie.txt, tamano)"},
    };
    for (const Case& c : cases) {
        TempDir run;
        writeBytes(run / "hostile.qlpack", c.pack);
        fs::create_directories(run / "sandbox/out");
        std::string error;
        EXPECT_FALSE(PackFile::extractAll(run / "hostile.qlpack", run / "sandbox/out", {}, &error))
            << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        std::set<std::string> outside = listTree(run.path());
        outside.erase("hostile.qlpack");
        outside.erase("sandbox");
        std::erase_if(outside,
                      [](const std::string& item) { return item.rfind("sandbox/out", 0) == 0; });
        EXPECT_TRUE(outside.empty()) << c.label << ": " << *outside.begin();
        EXPECT_FALSE(fs::exists(run / "sandbox/a")) << c.label;
        std::string bytes;
        EXPECT_FALSE(PackFile::extract(run / "hostile.qlpack", "bomb.bin", bytes)) << c.label;
        EXPECT_LE(bytes.size(), 1000u) << c.label;
    }
}

TEST(PackExtractTest, ExtractionNeverFollowsALinkOutOfTheFolder) {
    TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "out/sub");
    fs::create_symlink(dir / "elsewhere/target.txt", dir / "out/file.txt");
    struct Case {
        const char* entry;
    };
    for (const Case& c : {Case{"sub/x.txt"}, Case{"file.txt"}}) {
        writeBytes(dir / "p.qlpack", rawPack({rawFile(c.entry, "payload")}));
        std::string error;
        EXPECT_FALSE(PackFile::extractAll(dir / "p.qlpack", dir / "out", {}, &error)) << c.entry;
        EXPECT_EQ(error, "No se pudo escribir " + (dir / "out" / c.entry).string());
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << c.entry;
    }
}

TEST(PackExtractTest, OneEntryBiggerThanMemoryAllowsIsRefused) {
    TempDir dir;
    RawEntry big;
    big.name = "big.bin";
    // Stored bytes enough for the claimed size to pass the index checks.
    std::mt19937 random(7);
    std::string noise(9000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    big.stored = test::zstdFrame(noise);
    big.uncompressedSize = (256 << 20) + 1;
    writeBytes(dir / "p.qlpack", rawPack({big}));
    std::string bytes;
    std::string error;
    EXPECT_FALSE(PackFile::extract(dir / "p.qlpack", "big.bin", bytes, &error));
    EXPECT_EQ(error, "Entrada demasiado grande para leerla en memoria: big.bin");
    EXPECT_LT(bytes.capacity(), 1u << 20);
}

TEST(PackExtractTest, CutStoredBytesAndBadFramesAreReported) {
    TempDir dir;
    RawEntry garbage;
    garbage.name = "g.bin";
    garbage.stored = "this is not zstd";
    garbage.uncompressedSize = 10;
    writeBytes(dir / "g.qlpack", rawPack({garbage}));
    std::string bytes;
    std::string error;
    EXPECT_FALSE(PackFile::extract(dir / "g.qlpack", "g.bin", bytes, &error));
    EXPECT_EQ(error.rfind("Paquete danado (g.bin): ", 0), 0u) << error;
    EXPECT_FALSE(PackFile::extractAll(dir / "g.qlpack", dir / "out", {}, &error));
    EXPECT_EQ(error.rfind("Paquete danado (g.bin): ", 0), 0u) << error;
}

} // namespace
} // namespace quorlan::assets
