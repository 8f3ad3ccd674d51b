// Arbitrary engine calls through the binary request dispatcher. The first byte picks the request
// (0 resolve, 1 call with reply, 2 batched call; with the top bit set, the payload's first four
// bytes are replaced by the table's generation so that calls get past the stale check). Every
// reply must be one the module can read.
// Fuzz areas: scripting
#include "fuzz/ScriptApiFixture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using quorlan::fuzz::Api;
using quorlan::fuzz::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Api api;
    quorlan::fuzz::fillApi(api);
    for (std::string_view name : quorlan::fuzz::kResolvedNames) {
        quorlan::cppproto::Writer request;
        request.writeStr(name);
        quorlan::cppproto::Writer reply;
        api.send(Api::SendMode::Resolve, request.bytes(), reply);
    }

    const auto mode = static_cast<Api::SendMode>((data[0] & 0x7F) % 3);
    std::vector<std::uint8_t> payload(data + 1, data + size);
    if ((data[0] & 0x80) && payload.size() >= 4) {
        const std::uint32_t generation = api.generation();
        std::memcpy(payload.data(), &generation, 4);
    }
    quorlan::cppproto::Writer reply;
    const std::string text = api.send(mode, payload, reply);

    quorlan::cppproto::Reader in(reply.data(), reply.size());
    switch (mode) {
    case Api::SendMode::Resolve:
        if (reply.size() != 12 || !text.empty()) {
            std::abort();
        }
        break;
    case Api::SendMode::Call: {
        const std::int32_t status = in.readI32();
        if (!in.ok || !text.empty()) {
            std::abort();
        }
        if (status == 0) {
            bool malformed = false;
            api.readValue(in, 0, malformed);
            if (!in.ok || malformed || !in.atEnd()) {
                std::abort(); // a result the module could not read back
            }
        } else if (status == 1) {
            in.readStrView();
            if (!in.ok || !in.atEnd()) {
                std::abort();
            }
        } else if (status != 2 || !in.atEnd()) {
            std::abort();
        }
        break;
    }
    case Api::SendMode::Batch:
        if (!reply.empty()) {
            std::abort();
        }
        break;
    }
    return 0;
}
