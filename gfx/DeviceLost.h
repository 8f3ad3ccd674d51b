// What the program knows once the GPU is lost: one report per process (standard error and a
// DeviceLost-*.txt file in the user's Crashes folder), a lost flag that is never cleared, and a
// notice handed once to a callback that the renderer's frame delivers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::gfx {

struct DeviceLostInfo {
    std::string where;                // context of the first report; "?" when none was given
    std::string report;               // the whole report as written
    std::filesystem::path reportPath; // empty when no file was written
};

using DeviceLostCallback = std::function<void(const DeviceLostInfo&)>;

void setDeviceLostCallback(DeviceLostCallback callback);
// Hands the record of the loss to the callback, at most once per process; nothing before the
// loss or while no callback is registered.
void deliverDeviceLostNotice();
bool isDeviceLost();
// A copy of the record; empty before the first report has been written out completely.
DeviceLostInfo deviceLostInfo();

// One GPU checkpoint as the driver returns it: the stage's name and the recorded tag.
struct GpuCheckpoint {
    std::string stage;
    const char* tag = nullptr; // a text that lives for the whole process, or null
};

// Everything a report reads of the device. The sections that query the driver are callables
// that may throw; a throwing section affects only its own line.
struct DeviceLostSources {
    const char* where = nullptr;
    std::string detail;
    std::string deviceName;
    std::uint32_t apiVersion = 0;
    std::function<std::uint32_t()> driverVersion;
    bool checkpointsEnabled = false; // and a graphics queue to read them from
    std::function<std::vector<GpuCheckpoint>()> checkpoints;
    bool deviceFaultEnabled = false;
    std::function<std::string()> deviceFault;
    // Used and budget bytes of the device-local heaps; false when there is nothing to show.
    std::function<bool(std::uint64_t&, std::uint64_t&)> memoryBudget;
};

// The report text, line by line.
std::string buildDeviceLostReport(const DeviceLostSources& sources);

// "DeviceLost-YYYYMMDD-HHMMSS.txt" for a local time.
std::string deviceLostFileName(std::int64_t unixSeconds);

// Writes the first report of the process (file, standard error, record); later calls return at
// once without output. Returns true when this call wrote the report.
bool reportDeviceLostOnce(const DeviceLostSources& sources);

// The device-fault section: raw data of one vkGetDeviceFaultInfoEXT answer.
struct DeviceFaultAddress {
    std::uint32_t type = 0;
    std::uint64_t reportedAddress = 0;
    std::uint64_t precision = 0;
};
struct DeviceFaultVendor {
    std::string description;
    std::uint64_t code = 0;
    std::uint64_t data = 0;
};
std::string formatDeviceFault(const std::string& description,
                              const std::vector<DeviceFaultAddress>& addresses,
                              const std::vector<DeviceFaultVendor>& vendors);
// The text of a VkDeviceFaultAddressTypeEXT value; "?" for one it does not know.
const char* deviceFaultAddressText(std::uint32_t type);

} // namespace quorlan::gfx
