#include "scripting/CppScriptSystem.h"

#include "core/Folders.h"
#include "scripting/CppScript.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/detail/CppScriptSystemImpl.h"

#include <algorithm>

namespace quorlan::scripting {

namespace {

std::filesystem::path executableDir() {
    return core::programPath().parent_path();
}

} // namespace

// ---- Impl services ----

bool CppScriptSystem::Impl::hostAlive() const {
    return link.running();
}

std::int32_t CppScriptSystem::Impl::request(std::int32_t kind,
                                            const std::vector<std::uint8_t>& payload,
                                            std::string* replyText,
                                            std::vector<std::uint8_t>* replyExtra) {
    std::string scratch;
    return link.request(kind, payload, replyText != nullptr ? replyText : &scratch, replyExtra, 0,
                        handler());
}

EngineCallHandler CppScriptSystem::Impl::handler() {
    return [this](cppproto::Rpc opcode, cppproto::Reader& in, cppproto::Writer& out) {
        ++callsThisFrame;
        if (engineCalls) {
            engineCalls(opcode, in, out);
        }
    };
}

void CppScriptSystem::Impl::unloadModule() {
    link.close();
    for (auto& [entity, record] : instances) {
        record.created = false;
        record.started = false;
        record.active = false;
    }
    callbacks.clear();
    pending.clear();
    batch.clear();
    batchingAllowed = true;
}

std::function<void(std::uint64_t, const std::string&)> CppScriptSystem::Impl::callbackHook() {
    return [token = std::weak_ptr<int>(alive), self = this](std::uint64_t id,
                                                            const std::string& args) {
        if (!token.expired()) {
            self->callbacks.push_back({id, args});
        }
    };
}

std::function<void(std::uint32_t, const std::string&, const std::string&)>
CppScriptSystem::Impl::netVarHook() {
    return [token = std::weak_ptr<int>(alive),
            self = this](std::uint32_t entity, const std::string& key, const std::string& value) {
        if (!token.expired()) {
            self->netVarQueue.push_back({value, key, entity});
        }
    };
}

std::function<void(std::uint32_t, const std::string&, const std::string&)>
CppScriptSystem::Impl::eventHook() {
    return [token = std::weak_ptr<int>(alive), self = this](
               std::uint32_t entity, const std::string& name, const std::string& argument) {
        if (!token.expired()) {
            self->eventQueue.push_back({argument, name, entity});
        }
    };
}

// ---- the system ----

CppScriptSystem::CppScriptSystem() : impl_(std::make_unique<Impl>()) {
    registerCppScriptComponent();
    const std::filesystem::path dir = executableDir();
    impl_->hostExe = dir / "QuorlanScriptHost";
    impl_->sdkDir = dir / "sdk";
    // A new limit reaches the running host before its next message, without a restart. The
    // listener may run on any thread, so it only records the value; the link applies it on the
    // thread that owns it.
    impl_->memoryLimitListener =
        cppvars::memoryLimitMB.addListener([impl = impl_.get()](cvar::CVarBase&) {
            impl->link.setMemoryLimitMB(std::max(cppvars::memoryLimitMB.value(), 32));
        });
}

CppScriptSystem::~CppScriptSystem() {
    stop();
    if (impl_->buildThread.joinable()) {
        impl_->buildThread.join();
    }
    cppvars::memoryLimitMB.removeListener(impl_->memoryLimitListener);
    impl_->memoryLimitListener = -1;
}

void CppScriptSystem::setProjectRoot(const std::filesystem::path& root) {
    impl_->projectRoot = root;
}

void CppScriptSystem::setSdkDir(const std::filesystem::path& dir) {
    impl_->sdkDir = dir;
}

void CppScriptSystem::setHostExecutable(const std::filesystem::path& path) {
    impl_->hostExe = path;
}

void CppScriptSystem::setModulePath(const std::filesystem::path& path) {
    impl_->modulePath = path;
    impl_->modulePathFixed = true;
}

const std::filesystem::path& CppScriptSystem::modulePath() const {
    return impl_->modulePath;
}

void CppScriptSystem::setAllowInProcess(bool allow) {
    impl_->allowInProcess = allow;
}

bool CppScriptSystem::isInProcess() const {
    return impl_->link.inProcess();
}

std::vector<std::string> CppScriptSystem::classNames() const {
    return impl_->classNames;
}

void CppScriptSystem::setInput(const platform::InputState* input) {
    impl_->input = input;
}

void CppScriptSystem::setAssetPathResolver(std::function<std::string(const Uuid&)> resolver) {
    impl_->assetPath = std::move(resolver);
}

const std::vector<CppScriptError>& CppScriptSystem::errors() const {
    return impl_->errors;
}

void CppScriptSystem::start(ecs::World* world) {
    stop();
    Impl& s = *impl_;
    s.world = world;
    s.playing = cppvars::enabled.value();
    s.excluded.clear();
    s.instances.clear();
    s.reloadStates.clear();
    s.callbacks.clear();
    s.destroyRequests.clear();
    s.restarts = 0;
    s.coroutineWarned = false;
    s.loadFailed = false;
    s.time = 0;
    s.frameCount = 0;
}

void CppScriptSystem::stop() {
    Impl& s = *impl_;
    if (s.playing && s.world != nullptr) {
        // onDisable and onDestroy for each, while the module still runs.
        std::vector<std::uint32_t> ids;
        for (const auto& [entity, record] : s.instances) {
            ids.push_back(entity);
        }
        for (std::uint32_t entity : ids) {
            if (!s.hostAlive()) {
                break;
            }
            s.destroyInstance(entity);
        }
    }
    if (s.playing && s.world != nullptr && s.hostAlive()) {
        // An orderly end; the module may already be gone, and a failed quit changes nothing.
        std::string ignored;
        s.request(static_cast<std::int32_t>(host::MessageKind::Quit), {}, &ignored, nullptr);
    }
    s.unloadModule();
    s.instances.clear();
    s.playing = false;
}

} // namespace quorlan::scripting
