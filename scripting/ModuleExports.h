// The exported functions of a loaded game module, looked up by name. The script host and the
// in-process link both bind a module this way; a missing export is null.
#pragma once

#include "sdk/quorlan/CppProtocol.h"

namespace quorlan::scripting {

struct ModuleExports {
    cppproto::AbiFunction abi = nullptr;
    cppproto::InitFunction init = nullptr;
    cppproto::ClassCountFunction classCount = nullptr;
    cppproto::ClassNameFunction className = nullptr;
    cppproto::ClassEventsFunction classEvents = nullptr;
    cppproto::CreateFunction create = nullptr;
    cppproto::CallFunction call = nullptr;
    cppproto::DestroyFunction destroy = nullptr;
    cppproto::DescribeFunction describe = nullptr;
    cppproto::CallbackFunction callback = nullptr;
    cppproto::MessageFunction message = nullptr;
    cppproto::SnapshotFunction snapshot = nullptr;
    cppproto::RestoreFunction restore = nullptr;
};

// `module` is a handle from dlopen.
ModuleExports findModuleExports(void* module);

} // namespace quorlan::scripting
