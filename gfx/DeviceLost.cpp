// The process-wide device-lost state, the report's text and its file.
#include "gfx/DeviceLost.h"

#include "core/Folders.h"
#include "gfx/VulkanExtras.h"
#include "gfx/detail/AtomicFile.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>

namespace quorlan::gfx {

namespace {

struct DeviceLostState {
    std::mutex mutex; // guards info, callback and notified
    DeviceLostInfo info;
    DeviceLostCallback callback; // declared after info: destroyed first at exit
    // Raised by the first report before it is built; a reader may see it while info is empty.
    std::atomic<bool> lost{false};
    bool notified = false;
};

DeviceLostState& state() {
    static DeviceLostState instance;
    return instance;
}

std::string hex64(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

} // namespace

void setDeviceLostCallback(DeviceLostCallback callback) {
    DeviceLostState& s = state();
    DeviceLostCallback old;
    {
        std::lock_guard lock(s.mutex);
        old = std::exchange(s.callback, std::move(callback));
    }
}

void deliverDeviceLostNotice() {
    DeviceLostState& s = state();
    if (!s.lost.load(std::memory_order_acquire)) {
        return;
    }
    DeviceLostCallback callback;
    DeviceLostInfo info;
    {
        std::lock_guard lock(s.mutex);
        if (s.notified || !s.callback) {
            return;
        }
        s.notified = true;
        callback = s.callback;
        info = s.info;
    }
    try {
        callback(info);
    } catch (const std::exception& e) {
        std::cerr << "[Vulkan] El aviso de dispositivo perdido fallo: " << e.what() << "\n";
        std::cerr.flush();
    } catch (...) {
        std::cerr << "[Vulkan] El aviso de dispositivo perdido fallo.\n";
        std::cerr.flush();
    }
}

bool isDeviceLost() {
    return state().lost.load(std::memory_order_acquire);
}

DeviceLostInfo deviceLostInfo() {
    DeviceLostState& s = state();
    std::lock_guard lock(s.mutex);
    return s.info;
}

std::string buildDeviceLostReport(const DeviceLostSources& src) {
    std::string text = "Quorlan: se perdio el dispositivo de la GPU (ErrorDeviceLost)\n";
    text += "Donde: " + std::string(src.where != nullptr ? src.where : "?") + "\n";
    if (!src.detail.empty()) {
        text += "Detalle: " + src.detail + "\n";
    }
    text += "GPU: " + src.deviceName + " (Vulkan " +
            std::to_string(vkx::versionMajor(src.apiVersion)) + "." +
            std::to_string(vkx::versionMinor(src.apiVersion)) + "." +
            std::to_string(vkx::versionPatch(src.apiVersion)) + ")\n";
    try {
        if (src.driverVersion) {
            text += "Driver: " + hex64(src.driverVersion()) + "\n";
        }
    } catch (const std::exception&) {
    }
    if (src.checkpointsEnabled) {
        text += "Ultimas marcas de la GPU:";
        try {
            if (src.checkpoints) {
                for (const GpuCheckpoint& c : src.checkpoints()) {
                    text += " [" + c.stage + ": " + (c.tag != nullptr ? c.tag : "?") + "]";
                }
            }
            text += "\n";
        } catch (const std::exception& e) {
            text += "No se pudieron leer las marcas de la GPU: " + std::string(e.what()) + "\n";
        }
    } else {
        text += "Marcas de la GPU: apagadas (QUORLAN_GPU_CHECKPOINTS=1 para saber en que pase "
                "iba)\n";
    }
    if (src.deviceFaultEnabled) {
        try {
            if (src.deviceFault) {
                text += src.deviceFault();
            }
        } catch (const std::exception& e) {
            text += "VK_EXT_device_fault: " + std::string(e.what()) + "\n";
        }
    } else {
        text += "VK_EXT_device_fault: no disponible en esta GPU\n";
    }
    try {
        std::uint64_t used = 0;
        std::uint64_t budget = 0;
        if (src.memoryBudget && src.memoryBudget(used, budget) && budget != 0) {
            text += "VRAM: " + std::to_string(used >> 20) + " de " + std::to_string(budget >> 20) +
                    " MB\n";
        }
    } catch (const std::exception&) {
    }
    return text;
}

std::string deviceLostFileName(std::int64_t unixSeconds) {
    const std::time_t now = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "DeviceLost-%Y%m%d-%H%M%S.txt", &local);
    return name;
}

bool reportDeviceLostOnce(const DeviceLostSources& sources) {
    DeviceLostState& s = state();
    if (s.lost.exchange(true, std::memory_order_acq_rel)) {
        return false;
    }
    const std::string report = buildDeviceLostReport(sources);
    std::filesystem::path path;
    try {
        const std::filesystem::path folder = core::engineDataDir("Crashes");
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            path = folder / deviceLostFileName(static_cast<std::int64_t>(std::time(nullptr)));
            if (!detail::writeFileAtomically(path, report.data(), report.size())) {
                path.clear();
            }
        }
    } catch (const std::exception&) {
        path.clear();
    }
    std::string block = "[Vulkan] " + report;
    if (!path.empty()) {
        block += "[Vulkan] Informe de la perdida del dispositivo: " + path.string() + "\n";
    }
    std::cerr << block;
    std::cerr.flush();
    std::lock_guard lock(s.mutex);
    s.info.where = sources.where != nullptr ? sources.where : "?";
    s.info.report = report;
    s.info.reportPath = path;
    return true;
}

const char* deviceFaultAddressText(std::uint32_t type) {
    static const char* const kTexts[] = {"ninguna",
                                         "lectura no valida",
                                         "escritura no valida",
                                         "ejecucion no valida",
                                         "instruccion (desconocida)",
                                         "instruccion no valida",
                                         "instruccion que fallo"};
    return type < std::size(kTexts) ? kTexts[type] : "?";
}

std::string formatDeviceFault(const std::string& description,
                              const std::vector<DeviceFaultAddress>& addresses,
                              const std::vector<DeviceFaultVendor>& vendors) {
    std::string text = "VK_EXT_device_fault: " +
                       (description.empty() ? std::string("(sin descripcion)") : description) +
                       "\n";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const DeviceFaultAddress& a = addresses[i];
        const std::uint64_t precision = a.precision == 0 ? 1 : a.precision;
        const std::uint64_t low = a.reportedAddress & (~precision + 1);
        text += "  direccion " + std::to_string(i) + ": " + deviceFaultAddressText(a.type) +
                " en " + hex64(a.reportedAddress) + " (rango " + hex64(low) + " - " +
                hex64(low + precision) + ")\n";
    }
    for (std::size_t j = 0; j < vendors.size(); ++j) {
        const DeviceFaultVendor& v = vendors[j];
        text += "  fabricante " + std::to_string(j) + ": " + v.description + " (codigo " +
                hex64(v.code) + ", dato " + hex64(v.data) + ")\n";
    }
    if (addresses.empty() && vendors.empty() && description.empty()) {
        text += "  (el driver no dio detalles)\n";
    }
    return text;
}

} // namespace quorlan::gfx
