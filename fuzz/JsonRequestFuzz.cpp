// Arbitrary text as a JSON request of the C++ scripts, and any JSON document through both JSON
// forms of script values. Every reply must be a JSON object with "ok".
// Fuzz areas: scripting
#include "core/Json.h"
#include "fuzz/ScriptApiFixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string_view>

using quorlan::fuzz::Api;
using quorlan::fuzz::Value;
using Json = nlohmann::json;

namespace {

// A present "op" or "fn" that is no text is the one request the runner does not answer.
bool hasNonTextName(const Json& request) {
    for (const char* key : {"op", "fn"}) {
        auto it = request.find(key);
        if (it != request.end() && !it->is_string()) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document =
        quorlan::core::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) {
        return 0;
    }
    Api api;
    quorlan::fuzz::fillApi(api);

    if (document->is_object()) {
        try {
            const auto reply = quorlan::core::json::parse(api.runJsonRequest(*document));
            if (!reply || !reply->is_object() || !reply->contains("ok") ||
                !(*reply)["ok"].is_boolean()) {
                std::abort();
            }
        } catch (const Json::type_error&) {
            if (!hasNonTextName(*document)) {
                std::abort();
            }
        }
    }

    try {
        const Value value = api.fromJson(*document, 0);
        quorlan::core::json::dump(api.toJson(value, 0));
    } catch (const Json::type_error&) {
        // a "$v" or "$q" element that is no number: the documented failure
    }
    const Value plain = Value::fromPlainJson(*document);
    Json out;
    std::string error;
    if (!plain.toPlainJson(out, error) && error.empty()) {
        std::abort(); // every refusal says why
    }
    return 0;
}
