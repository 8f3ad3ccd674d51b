// The CSV import of translation tables and the text formatting on arbitrary bytes: whatever a
// spreadsheet hands over must import without a crash, and every imported text must format.
// Fuzz areas: assets
#include "assets/Localization.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using quorlan::loc::Localization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Localization table;
    std::string error;
    const bool ok = table.importCsv(text, false, &error);
    if (ok != error.empty()) {
        std::abort(); // a refusal always says why, a success never does
    }
    if (!ok) {
        return 0;
    }
    for (const auto& language : table.languages()) {
        if (language.code.empty() || language.code != quorlan::loc::trim(language.code)) {
            std::abort(); // header codes are trimmed and never empty
        }
    }
    for (const auto& [key, texts] : table.strings()) {
        if (key.empty() || key.front() == '#' || key != quorlan::loc::trim(key)) {
            std::abort();
        }
        for (const auto& [code, value] : texts) {
            if (value.empty()) {
                std::abort(); // an empty cell removes, never stores
            }
            Localization::format(value, {"a"}, {{"n", "1"}});
        }
        table.plural(key, 2.5);
    }
    // The export of anything imported is itself importable, as long as its header does not
    // look like a semicolon table (a code holding ';' can make it guess wrong).
    const std::string exported = table.exportCsv();
    const std::string_view header = std::string_view(exported).substr(0, exported.find('\n'));
    Localization again;
    if (header.find(';') == std::string_view::npos && !table.languages().empty() &&
        !again.importCsv(exported, false)) {
        std::abort();
    }
    return 0;
}
