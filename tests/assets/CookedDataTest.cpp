#include "assets/CookedData.h"

#include "assets/BuiltinModels.h"
#include "assets/ModelPayload.h"
#include "tests/assets/ModelSamples.h"
#include "tests/assets/RawPack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using asset::ModelData;
using test::TempDir;

DataHeader headerFor(std::uint32_t kind) {
    DataHeader header;
    header.kind = kind;
    header.uuid = Uuid{0x1234567812344321ull, 0x8765432187654321ull};
    header.name = "Roble";
    header.sourcePath = "/proyecto/Modelos/Roble.fbx";
    header.settings = "{\"animated\":false}";
    return header;
}

// A header as bytes, with `payloadSize` and `version` as given.
std::string headerBytes(std::uint32_t kind, std::uint64_t payloadSize = 0,
                        std::uint32_t version = 1) {
    std::ostringstream out(std::ios::binary);
    writeDataHeader(out, headerFor(kind));
    std::string bytes = out.str();
    bytes.replace(8, 4, std::string(reinterpret_cast<const char*>(&version), 4));
    bytes.replace(bytes.size() - 8, 8, std::string(reinterpret_cast<const char*>(&payloadSize), 8));
    return bytes;
}

ModelFile fileOf(const ModelAsset& asset) {
    ModelFile file;
    file.nodes = asset.nodes;
    file.skinned = asset.animated;
    file.clipNames = asset.animationNames;
    for (const auto& piece : asset.pieces) {
        file.pieces.push_back(*piece);
    }
    return file;
}

// Runs `read` in a child process whose address space is capped a little above what it uses
// now, so a reader that trusted a damaged count would fail to allocate and crash. The child's
// answer comes back as text; "crashed" when it did not end normally.
std::string underAddressLimit(const std::function<std::string()>& read) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Sanitizer runtimes reserve terabytes up front; a cap only works without them.
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t cap = pages * ::sysconf(_SC_PAGESIZE) + (rlim_t{512} << 20);
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        std::string answer;
        try {
            answer = read();
        } catch (const std::exception& e) {
            answer = std::string("exception: ") + e.what();
        }
        (void)!::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "crashed";
}

TEST(CookedDataTest, EveryBuiltinModelRoundTrips) {
    TempDir dir;
    for (const AssetEntry& entry : builtinModelEntries()) {
        const std::shared_ptr<ModelAsset> asset = builtinModel(entry.uuid);
        ASSERT_TRUE(asset) << entry.name;
        const ModelFile file = fileOf(*asset);
        const fs::path path = dir / (entry.name + ".qldata");
        DataHeader header = headerFor(7); // the kind is set by the writer
        header.name = entry.name;
        saveModelData(path, header, file);
        EXPECT_FALSE(fs::exists(path.string() + ".tmp")) << entry.name;

        struct Read {
            const char* how;
            std::function<bool(DataHeader&, ModelFile&)> read;
        };
        const Read reads[] = {
            {"whole", [&](DataHeader& h, ModelFile& m) { return readModelData(path, h, m); }},
            {"selected", [&](DataHeader& h,
                             ModelFile& m) { return readModelDataSelected(path, h, m, {true}); }},
            {"all by an empty mask",
             [&](DataHeader& h, ModelFile& m) { return readModelDataSelected(path, h, m, {}); }},
        };
        for (const Read& r : reads) {
            const std::string label = entry.name + " " + r.how;
            DataHeader h;
            ModelFile back;
            ASSERT_TRUE(r.read(h, back)) << label;
            EXPECT_EQ(h.kind, 1u) << label;
            EXPECT_EQ(h.name, entry.name) << label;
            EXPECT_EQ(back.nodes, file.nodes) << label;
            EXPECT_EQ(back.skinned, file.skinned) << label;
            ASSERT_EQ(back.pieces.size(), 1u) << label;
            test::expectSameModel(back.pieces[0], file.pieces[0], label);

            const fs::path again = dir / "again.qldata";
            saveModelData(again, h, back);
            EXPECT_EQ(TempDir::read(again), TempDir::read(path)) << label;
        }
        const std::optional<DataHeader> only = readDataHeaderFile(path);
        ASSERT_TRUE(only) << entry.name;
        EXPECT_EQ(only->uuid, header.uuid);
        EXPECT_EQ(only->sourcePath, header.sourcePath);
        EXPECT_EQ(only->settings, header.settings);
        // The payload size runs from just after its own field to the end of the file.
        std::ostringstream out(std::ios::binary);
        const std::streampos sizeAt = writeDataHeader(out, header);
        EXPECT_EQ(only->payloadSize, fs::file_size(path) - static_cast<std::uint64_t>(sizeAt) - 8)
            << entry.name;
    }
}

TEST(CookedDataTest, EachPieceCarriesItsPayloadSize) {
    TempDir dir;
    ModelFile file;
    file.pieces = {test::richModel(), ModelData{}};
    file.clipNames = {"Viento"};
    file.skinned = true;
    saveModelData(dir / "a.qldata", headerFor(1), file);
    const std::string bytes = TempDir::read(dir / "a.qldata");
    std::ostringstream payload(std::ios::binary);
    writeModelPayload(payload, file.pieces[0]);
    const std::size_t at = bytes.find(payload.str());
    ASSERT_NE(at, std::string::npos);
    std::uint64_t size = 0;
    std::memcpy(&size, bytes.data() + at - 8, 8);
    EXPECT_EQ(size, payload.str().size());
    // The empty model's piece: its size, then 72 zero bytes to the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 80),
              std::string("\x48\0\0\0\0\0\0\0", 8) + std::string(72, '\0'));
}

TEST(CookedDataTest, ASelectiveReadTakesOnlyTheMaskedPiecesWithoutPixels) {
    TempDir dir;
    ModelFile file;
    for (const char* name : {"a", "b", "c"}) {
        ModelData piece = test::richModel();
        piece.name = name;
        file.pieces.push_back(piece);
    }
    saveModelData(dir / "a.qldata", headerFor(1), file);
    DataHeader header;
    ModelFile back;
    ASSERT_TRUE(readModelDataSelected(dir / "a.qldata", header, back, {false, true}));
    ASSERT_EQ(back.pieces.size(), 3u);
    test::expectSameModel(back.pieces[0], ModelData{}, "piece 0");
    test::expectSameModel(back.pieces[2], ModelData{}, "piece 2");
    EXPECT_EQ(back.pieces[1].name, "b");
    EXPECT_EQ(asset::itemsOf(back.pieces[1].vertices), asset::itemsOf(file.pieces[1].vertices));
    for (const asset::TextureData& texture : back.pieces[1].textures) {
        EXPECT_TRUE(texture.pixels.empty());
        EXPECT_TRUE(texture.fileBytes.empty());
    }
}

TEST(CookedDataTest, SkiesRoundTripAndAreNotModels) {
    TempDir dir;
    const std::vector<std::uint8_t> image = {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'};
    saveSkyData(dir / "cielo.qldata", headerFor(1), ".hdr", image);
    DataHeader header;
    std::string extension;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readSkyData(dir / "cielo.qldata", header, extension, bytes));
    EXPECT_EQ(header.kind, 2u);
    EXPECT_EQ(extension, ".hdr");
    EXPECT_EQ(bytes, image);
    ModelFile model;
    EXPECT_FALSE(readModelData(dir / "cielo.qldata", header, model));

    saveModelData(dir / "m.qldata", headerFor(2), ModelFile{});
    EXPECT_FALSE(readSkyData(dir / "m.qldata", header, extension, bytes));
}

TEST(CookedDataTest, AHeaderTextOfExactly64MiBIsAcceptedAndOneByteMoreIsNot) {
    TempDir dir;
    for (const std::uint64_t length : {kMaxDataText, kMaxDataText + 1}) {
        std::string bytes = headerBytes(1).substr(0, 32);
        test::putLe(bytes, length, 8);
        bytes.append(length, 'n');
        for (int i = 0; i < 3; ++i) {
            test::putLe(bytes, 0, 8); // source path, settings, payload size
        }
        const fs::path path = dir.write("big.qldata", bytes);
        const std::optional<DataHeader> header = readDataHeaderFile(path);
        EXPECT_EQ(header.has_value(), length == kMaxDataText) << length;
    }
}

TEST(CookedDataTest, DamagedContainersAreRefusedWithoutLargeAllocations) {
    const std::string model = headerBytes(1);
    std::string manyNodes = model;
    test::putLe(manyNodes, 16777217, 4);
    std::string nodesPastTheData = model;
    test::putLe(nodesPastTheData, 16777216, 4);
    std::string bodyStart = model; // no nodes, not skinned, no clip names
    test::putLe(bodyStart, 0, 4);
    test::putLe(bodyStart, 0, 4);
    test::putLe(bodyStart, 0, 4);
    std::string manyPieces = bodyStart;
    test::putLe(manyPieces, 1048577, 4);
    std::string piecesPastTheData = bodyStart;
    test::putLe(piecesPastTheData, 1048576, 4);
    std::string clipsPastTheData = model;
    test::putLe(clipsPastTheData, 0, 4);
    test::putLe(clipsPastTheData, 0, 4);
    test::putLe(clipsPastTheData, 1048576, 4);
    std::string hugePiece = bodyStart;
    test::putLe(hugePiece, 1, 4);
    test::putLe(hugePiece, 200, 8);
    test::putLe(hugePiece, 0, 8);             // the piece's name
    test::putLe(hugePiece, 0xffffffffull, 8); // 4 G vertices
    hugePiece.append(200 - 16, '\0');
    std::string wrongMagic = model;
    wrongMagic[7] = 2;
    std::string sky = headerBytes(2, 20);
    test::putLe(sky, 4, 8);
    sky += ".hdr";
    test::putLe(sky, 21, 8);
    sky.append(21, 'x');
    std::string skyPastTheData = headerBytes(2, ~0ull);
    test::putLe(skyPastTheData, 4, 8);
    skyPastTheData += ".hdr";
    test::putLe(skyPastTheData, 0xffffffffull, 8);

    struct Case {
        const char* name;
        std::string bytes;
        bool asSky;
    };
    const Case cases[] = {
        {"a wrong last magic byte", wrongMagic, false},
        {"version 2", headerBytes(1, 0, 2), false},
        {"16,777,217 scene nodes", manyNodes, false},
        {"16,777,216 scene nodes in a short file", nodesPastTheData, false},
        {"1,048,576 clip names in a short file", clipsPastTheData, false},
        {"1,048,577 pieces", manyPieces, false},
        {"1,048,576 pieces in a short file", piecesPastTheData, false},
        {"a piece claiming 4 G vertices", hugePiece, false},
        {"a sky count above the payload size", sky, true},
        {"a sky count past the data", skyPastTheData, true},
        {"a sky read as a model", sky, false},
        {"a model read as a sky", bodyStart + std::string(4, '\0'), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir.write("bad.qldata", c.bytes);
        const std::string answer = underAddressLimit([&] {
            DataHeader header;
            if (c.asSky) {
                std::string extension;
                std::vector<std::uint8_t> bytes;
                return readSkyData(path, header, extension, bytes) ? "read" : "refused";
            }
            ModelFile file;
            file.clipNames = {"sin tocar"};
            const bool read = readModelData(path, header, file) ||
                              readModelDataSelected(path, header, file, {true});
            return read ? "read" : file.clipNames.size() == 1 ? "refused" : "touched";
        });
        EXPECT_EQ(answer, "refused") << c.name;
    }
    EXPECT_FALSE(readDataHeaderFile(dir.write("w.qldata", wrongMagic)));
    EXPECT_FALSE(readDataHeaderFile(dir.write("v.qldata", headerBytes(1, 0, 2))));
}

TEST(CookedDataTest, WriteFailuresNameTheFile) {
    TempDir dir;
    const fs::path missing = dir / "no" / "a.qldata";
    try {
        saveModelData(missing, headerFor(1), ModelFile{});
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No se pudo crear " + missing.string() + ".tmp");
    }
    // A folder in the way of the rename: the temporary file goes, the folder stays.
    fs::create_directories(dir / "taken.qldata" / "x");
    try {
        saveSkyData(dir / "taken.qldata", headerFor(2), ".hdr", {});
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "No se pudo guardar " + (dir / "taken.qldata").string() + ": ", 0),
                  0u)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "taken.qldata.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "taken.qldata"));
}

TEST(CookedDataTest, UniqueFilePathCountsPastTakenNames) {
    TempDir dir;
    EXPECT_EQ(uniqueFilePath(dir.path(), "rock", ".qldata"), dir / "rock.qldata");
    dir.write("rock.qldata", "");
    dir.write("rock 1.qldata", "");
    EXPECT_EQ(uniqueFilePath(dir.path(), "rock", ".qldata"), dir / "rock 2.qldata");
    // Inside a file there is nothing, so nothing is taken.
    EXPECT_EQ(uniqueFilePath(dir / "rock.qldata", "x", ".qldata"),
              dir / "rock.qldata" / "x.qldata");
}

} // namespace
} // namespace quorlan::assets
