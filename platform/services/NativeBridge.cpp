/*
 * Keeps a process-wide table of named classes, each a table of named callables; a caller finds a
 * class here and then calls its methods through the returned pointer.
 */
#include "platform/services/NativeBridge.h"

namespace platform {
namespace {
std::map<std::string, std::shared_ptr<NativeClass>, std::less<>>& Classes() {
    static std::map<std::string, std::shared_ptr<NativeClass>, std::less<>> classes;
    return classes;
}
} // namespace

const char* NativeTypeName(const NativeValue& value) {
    // The cases follow the order of NativeValue's alternatives and must change with it.
    switch (value.index()) {
    case 0:
        return "nothing";
    case 1:
        return "int";
    case 2:
        return "double";
    case 3:
        return "string";
    default:
        return "int array";
    }
}

NativeClass& NativeClass::Define(const std::string& method, Method body) {
    m_methods[method] = std::move(body);
    return *this;
}

bool NativeClass::HasMethod(std::string_view method) const {
    return m_methods.find(method) != m_methods.end();
}

NativeValue NativeClass::CallStatic(std::string_view method, const NativeArgs& args) const {
    auto it = m_methods.find(method);
    // A method defined with an empty function counts as missing here, though HasMethod reports it.
    if (it == m_methods.end() || !it->second) {
        throw NativeError("native class " + m_name + " has no static method " + std::string(method));
    }
    return it->second(args);
}

void NativeBridge::Register(std::shared_ptr<NativeClass> cls) {
    if (cls) {
        // std::move only casts; the pointer moves in the assignment, after its name was read.
        Classes()[cls->name()] = std::move(cls);
    }
}

void NativeBridge::Unregister(std::string_view name) {
    if (auto it = Classes().find(name); it != Classes().end()) {
        Classes().erase(it);
    }
}

bool NativeBridge::HasClass(std::string_view name) {
    return Classes().find(name) != Classes().end();
}

std::shared_ptr<NativeClass> NativeBridge::FindClass(std::string_view name) {
    auto it = Classes().find(name);
    if (it == Classes().end()) {
        throw NativeError("no native class " + std::string(name));
    }
    // The caller shares ownership, so the class outlives a later Unregister while the pointer is
    // held.
    return it->second;
}

} // namespace platform
