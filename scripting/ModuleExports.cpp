#include "scripting/ModuleExports.h"

#include <dlfcn.h>

namespace quorlan::scripting {
namespace {

template <class F> F exportNamed(void* module, const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
}

} // namespace

ModuleExports findModuleExports(void* module) {
    ModuleExports x;
    x.abi = exportNamed<cppproto::AbiFunction>(module, "quorlan_abi");
    x.init = exportNamed<cppproto::InitFunction>(module, "quorlan_init");
    x.classCount = exportNamed<cppproto::ClassCountFunction>(module, "quorlan_class_count");
    x.className = exportNamed<cppproto::ClassNameFunction>(module, "quorlan_class_name");
    x.classEvents = exportNamed<cppproto::ClassEventsFunction>(module, "quorlan_class_events");
    x.create = exportNamed<cppproto::CreateFunction>(module, "quorlan_create");
    x.call = exportNamed<cppproto::CallFunction>(module, "quorlan_call");
    x.destroy = exportNamed<cppproto::DestroyFunction>(module, "quorlan_destroy");
    x.describe = exportNamed<cppproto::DescribeFunction>(module, "quorlan_describe");
    x.callback = exportNamed<cppproto::CallbackFunction>(module, "quorlan_callback");
    x.message = exportNamed<cppproto::MessageFunction>(module, "quorlan_message");
    x.snapshot = exportNamed<cppproto::SnapshotFunction>(module, "quorlan_snapshot");
    x.restore = exportNamed<cppproto::RestoreFunction>(module, "quorlan_restore");
    return x;
}

} // namespace quorlan::scripting
