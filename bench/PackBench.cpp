// Pack write and extract throughput against plain zstd on the same files, in the same run: the
// peer compresses each file into its own frame with the same level and checksum and writes the
// frames one after another, then decompresses them back into files, on one thread.
#include "assets/PackFile.h"
#include "assets/detail/TempFiles.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorlan::assets::PackFile;
using quorlan::assets::PackSource;

constexpr int kLevel = 3;

// Reads a whole file into `out`, reusing its storage.
void readFile(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    out.resize(static_cast<std::size_t>(fs::file_size(file)));
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A game-like folder: a few large files and many small ones, from noise to plain text.
struct Corpus {
    fs::path root = quorlan::assets::detail::makeTempFolder("pack_bench_");
    std::vector<PackSource> sources;
    std::uint64_t bytes = 0;

    Corpus() {
        std::mt19937 random(42);
        const std::size_t sizes[] = {8 << 20, 6 << 20, 4 << 20, 2 << 20};
        int n = 0;
        auto add = [&](std::size_t size, int kind) {
            std::string data(size, '\0');
            for (std::size_t i = 0; i < size; ++i) {
                switch (kind) {
                case 0:
                    data[i] = static_cast<char>(random());
                    break; // noise
                case 1:
                    data[i] = static_cast<char>("abcdefgh "[random() % 9]);
                    break; // text
                default:
                    data[i] = static_cast<char>((i / 64) & 0xFF);
                    break; // runs
                }
            }
            std::string name = "Assets/f" + std::to_string(n++) + ".bin";
            writeFile(root / "src" / name, data);
            sources.push_back({root / "src" / name, name, 0});
            bytes += size;
        };
        for (std::size_t i = 0; i < 4; ++i) {
            add(sizes[i], static_cast<int>(i % 3));
        }
        for (int i = 0; i < 96; ++i) {
            add(32 << 10, i % 3);
        }
    }
    ~Corpus() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
}

void BM_PackWrite(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        if (!PackFile::write(c.root / "bench.qlpack", c.sources, kLevel, {})) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_PackWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdCompressFiles(benchmark::State& state) {
    Corpus& c = corpus();
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_checksumFlag, 1);
    std::string data;
    std::string frame;
    for (auto _ : state) {
        std::ofstream out(c.root / "bench.zst", std::ios::binary | std::ios::trunc);
        for (const PackSource& source : c.sources) {
            readFile(source.source, data);
            frame.resize(ZSTD_compressBound(data.size()));
            std::size_t n =
                ZSTD_compress2(ctx, frame.data(), frame.size(), data.data(), data.size());
            out.write(frame.data(), static_cast<std::streamsize>(n));
        }
    }
    ZSTD_freeCCtx(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ZstdCompressFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackExtractAll(benchmark::State& state) {
    Corpus& c = corpus();
    PackFile::write(c.root / "bench.qlpack", c.sources, kLevel, {});
    for (auto _ : state) {
        if (!PackFile::extractAll(c.root / "bench.qlpack", c.root / "out", {})) {
            state.SkipWithError("extract failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_PackExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZstdDecompressFiles(benchmark::State& state) {
    Corpus& c = corpus();
    // The same frames the peer's compression wrote, with their sizes kept aside.
    std::vector<std::string> frames;
    std::string data;
    for (const PackSource& source : c.sources) {
        readFile(source.source, data);
        std::string frame(ZSTD_compressBound(data.size()), '\0');
        frame.resize(ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), kLevel));
        frames.push_back(std::move(frame));
    }
    {
        std::ofstream out(c.root / "bench.zst", std::ios::binary);
        for (const std::string& frame : frames) {
            out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
        }
    }
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    std::string all;
    for (auto _ : state) {
        readFile(c.root / "bench.zst", all);
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            std::size_t stored = frames[i].size();
            data.resize(ZSTD_getFrameContentSize(all.data() + at, stored));
            ZSTD_decompressDCtx(ctx, data.data(), data.size(), all.data() + at, stored);
            at += stored;
            std::ofstream(c.root / "plain" / c.sources[i].name.substr(7),
                          std::ios::binary | std::ios::trunc)
                .write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }
    ZSTD_freeDCtx(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ZstdDecompressFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Setup([](const benchmark::State&) { fs::create_directories(corpus().root / "plain"); });

} // namespace
