// Model payload throughput: writing and reading a large mesh, and a container read that skips
// the textures (which should cost about as much as a model without them).
#include "assets/CookedData.h"
#include "assets/ModelPayload.h"
#include "core/Folders.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

using quorlan::asset::ModelData;
namespace assets = quorlan::assets;

ModelData bigModel(std::size_t textureBytes) {
    ModelData model;
    model.name = "Grande";
    quorlan::asset::makeUniqueVector(model.vertices).resize(200000);
    std::vector<std::uint32_t>& indices = quorlan::asset::makeUniqueVector(model.indices);
    indices.resize(600000);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint32_t>(i % 200000);
    }
    model.parts.resize(1);
    model.parts[0].indexCount = 600000;
    model.materials.resize(1);
    if (textureBytes > 0) {
        model.textures.resize(4);
        for (auto& texture : model.textures) {
            texture.width = texture.height = 2048;
            texture.pixels.assign(textureBytes / 4, 0x7f);
        }
    }
    return model;
}

std::string payloadOf(const ModelData& model) {
    std::ostringstream out(std::ios::binary);
    assets::writeModelPayload(out, model);
    return std::move(out).str();
}

void BM_WritePayload(benchmark::State& state) {
    const ModelData model = bigModel(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(payloadOf(model));
    }
    state.SetBytesProcessed(state.iterations() * payloadOf(model).size());
}
BENCHMARK(BM_WritePayload)->Unit(benchmark::kMillisecond);

void BM_ReadPayload(benchmark::State& state) {
    const std::string bytes = payloadOf(bigModel(0));
    for (auto _ : state) {
        std::istringstream in(bytes, std::ios::binary);
        ModelData model;
        assets::readModelPayload(in, model, false, -1);
        benchmark::DoNotOptimize(model.vertices);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadPayload)->Unit(benchmark::kMillisecond);

// Arg 0: a model without textures; 1: the same with 64 MiB of textures, read whole; 2: read
// without its textures.
void BM_ReadContainer(benchmark::State& state) {
    const std::filesystem::path path =
        quorlan::core::userTempDir() / ("model-bench-" + std::to_string(::getpid()) + ".qldata");
    assets::ModelFile file;
    file.pieces.push_back(bigModel(state.range(0) == 0 ? 0 : 64 << 20));
    assets::saveModelData(path, assets::DataHeader{}, file);
    for (auto _ : state) {
        assets::DataHeader header;
        assets::ModelFile read;
        const bool ok = state.range(0) == 2 ? assets::readModelDataSelected(path, header, read, {})
                                            : assets::readModelData(path, header, read);
        benchmark::DoNotOptimize(ok);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadContainer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
