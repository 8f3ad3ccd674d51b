// The cooked model readers on arbitrary bytes: the container (whole, selected, header, sky) read
// from a file, and the model payload read from memory. Whatever they accept must write back and
// read again to the same bytes, and nothing they allocate may outgrow the input.
// Fuzz areas: assets
#include "assets/CookedData.h"
#include "assets/ModelPayload.h"
#include "fuzz/FuzzInput.h"

#include <cstdlib>
#include <sstream>

using quorlan::asset::ModelData;
namespace assets = quorlan::assets;

namespace {

std::string payloadOf(const ModelData& model) {
    std::ostringstream out(std::ios::binary);
    assets::writeModelPayload(out, model);
    return out.str();
}

void checkPayload(const std::uint8_t* data, std::size_t size, bool skip) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    ModelData model;
    if (!assets::readModelPiece(in, model, skip, -1)) {
        return;
    }
    if (model.vertexCount() * 80 > size || model.indexCount() * 4 > size) {
        std::abort();
    }
    const std::string first = payloadOf(model);
    std::istringstream again(first, std::ios::binary);
    ModelData back;
    if (!assets::readModelPiece(again, back, false, -1) || payloadOf(back) != first) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkPayload(data, size, false);
    checkPayload(data, size, true);

    quorlan::fuzz::MemoryFile file(data, size);
    if (!file.valid()) {
        return 0;
    }
    const bool hasHeader = assets::readDataHeaderFile(file.path()).has_value();
    assets::DataHeader header;
    assets::ModelFile model;
    if (assets::readModelData(file.path(), header, model)) {
        if (!hasHeader || header.kind != 1 || model.pieces.size() * 80 > size) {
            std::abort();
        }
    }
    assets::ModelFile selected;
    if (assets::readModelDataSelected(file.path(), header, selected, {false, true}) &&
        (!hasHeader || header.kind != 1)) {
        std::abort();
    }
    std::string extension;
    std::vector<std::uint8_t> bytes;
    if (assets::readSkyData(file.path(), header, extension, bytes) &&
        (!hasHeader || header.kind != 2 || bytes.size() > size ||
         bytes.size() > header.payloadSize)) {
        std::abort();
    }
    return 0;
}
