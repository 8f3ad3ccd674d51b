// The device's pipeline cache: loaded from its file when the header matches this GPU and
// driver, written back through a temporary file.
#include "gfx/PipelineCacheFile.h"

#include "core/Folders.h"
#include "core/RawWrite.h"
#include "gfx/VulkanDevice.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace quorlan::gfx {

namespace {

std::uint32_t readLe32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
           std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return {};
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) {
        return {};
    }
    return data;
}

// Writes `data` to `target` + ".tmp", syncs it and moves it over `target`; false on failure
// (the target is then untouched).
bool writeThroughTemporary(const std::filesystem::path& target,
                           const std::vector<std::uint8_t>& data) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = core::writeAll(
        fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    return !error;
}

} // namespace

std::filesystem::path pipelineCacheFile(std::string_view applicationName) {
    const std::string name = applicationName.empty() ? "Quorlan" : std::string(applicationName);
    return core::userTempDir() / "ShaderCache" / (name + ".bin");
}

const char* pipelineCacheRejection(const std::vector<std::uint8_t>& data, std::uint32_t vendorId,
                                   std::uint32_t deviceId,
                                   const std::array<std::uint8_t, 16>& cacheUuid) {
    constexpr std::size_t kHeader = 32;
    if (data.empty()) {
        return "no hay archivo o no se pudo leer";
    }
    if (data.size() <= kHeader) {
        return "demasiado corta (sin pipelines tras la cabecera)";
    }
    if (readLe32(data, 0) < kHeader) {
        return "tamano de cabecera invalido";
    }
    if (readLe32(data, 4) != 1) {
        return "version de cabecera desconocida";
    }
    if (readLe32(data, 8) != vendorId || readLe32(data, 12) != deviceId) {
        return "es de otra GPU";
    }
    if (std::memcmp(data.data() + 16, cacheUuid.data(), cacheUuid.size()) != 0) {
        return "es de otro driver";
    }
    return nullptr;
}

void VulkanDevice::loadPipelineCache(const std::filesystem::path& path) {
    pipelineCachePath = path;
    const std::vector<std::uint8_t> data = readWholeFile(path);
    const vk::PhysicalDeviceProperties properties = physicalDevice->getProperties();
    std::array<std::uint8_t, 16> uuid{};
    std::memcpy(uuid.data(), properties.pipelineCacheUUID.data(), uuid.size());
    const char* rejection =
        pipelineCacheRejection(data, properties.vendorID, properties.deviceID, uuid);

    std::unique_ptr<vk::raii::PipelineCache> cache;
    const char* outcome = "nueva (se compilan los shaders)";
    if (rejection == nullptr) {
        try {
            cache = std::make_unique<vk::raii::PipelineCache>(
                *device, vk::PipelineCacheCreateInfo({}, data.size(), data.data()));
            outcome = "cargada";
        } catch (const std::exception&) {
            rejection = "el driver no la acepta";
        }
    }
    if (!cache) {
        cache = std::make_unique<vk::raii::PipelineCache>(*device, vk::PipelineCacheCreateInfo());
    }
    pipelineCacheObject = std::move(cache);
    std::cout << "[Vulkan] Cache de pipelines: " << outcome << "\n";
    if (rejection != nullptr && !data.empty()) {
        std::cout << "[Vulkan] Cache de pipelines descartada (" << path.string()
                  << "): " << rejection << "\n";
    }
    std::cout.flush();
}

void VulkanDevice::savePipelineCache() {
    if (pipelineCachePath.empty() || !pipelineCacheObject) {
        return;
    }
    try {
        const std::vector<std::uint8_t> data = pipelineCacheObject->getData();
        std::error_code ignored;
        std::filesystem::create_directories(pipelineCachePath.parent_path(), ignored);
        writeThroughTemporary(pipelineCachePath, data);
    } catch (const std::exception& error) {
        std::cerr << "[Vulkan] No se pudo guardar la cache de pipelines: " << error.what() << "\n";
        std::cerr.flush();
    }
}

const vk::raii::PipelineCache& VulkanDevice::pipelineCache() const {
    if (!pipelineCacheObject) {
        throw std::runtime_error("La cache de pipelines no esta cargada.");
    }
    ++pipelinesBuilt;
    if (pipelineProgress) {
        pipelineProgress(pipelinesBuilt);
    }
    return *pipelineCacheObject;
}

} // namespace quorlan::gfx
