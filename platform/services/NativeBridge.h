#pragma once
// The bridge to classes of the native layer: a registry of classes by name, each a set of
// static methods by name. Values cross the bridge as a small variant (nothing, int, double,
// string, int array). Nothing is caught here: a missing class or method, a wrong result
// type, or an error raised by a method reaches the caller as a NativeError (or whatever the
// method threw).
//
//   auto cls = NativeBridge::FindClass("VornhaleNative");
//   std::string code = cls->CallStatic<std::string>("nativeGetLanguage");

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

using NativeValue = std::variant<std::monostate, int, double, std::string, std::vector<int>>;
using NativeArgs = std::vector<NativeValue>;

struct NativeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Readable type of a value, for messages ("int", "string", ...).
const char* NativeTypeName(const NativeValue& value);

class NativeClass {
public:
    using Method = std::function<NativeValue(const NativeArgs& args)>;

    explicit NativeClass(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }

    // Adds or replaces a static method.
    NativeClass& Define(const std::string& method, Method body);
    bool HasMethod(std::string_view method) const;

    // Calls a static method; throws NativeError when the class has no such method.
    NativeValue CallStatic(std::string_view method, const NativeArgs& args = {}) const;
    // The same, for a method whose result the caller reads; throws NativeError when the
    // result is of another type.
    template <class R> R CallStatic(std::string_view method, const NativeArgs& args = {}) const {
        NativeValue result = CallStatic(method, args);
        if (R* value = std::get_if<R>(&result)) {
            return std::move(*value);
        }
        throw NativeError(m_name + "." + std::string(method) + " returned " + NativeTypeName(result));
    }

private:
    std::string m_name;
    std::map<std::string, Method, std::less<>> m_methods;
};

class NativeBridge {
public:
    // Makes a class reachable by its name, in place of any class of that name.
    static void Register(std::shared_ptr<NativeClass> cls);
    static void Unregister(std::string_view name);
    static bool HasClass(std::string_view name);
    // The class of that name; throws NativeError when none is registered.
    static std::shared_ptr<NativeClass> FindClass(std::string_view name);

    // Checks, for method bodies, that a call got exactly arguments of these types in this
    // order; throws NativeError naming the method otherwise.
    template <class... Kinds> static void ExpectArgs(std::string_view method, const NativeArgs& args) {
        constexpr size_t n = sizeof...(Kinds);
        bool ok = args.size() == n;
        size_t i = 0;
        ((ok = ok && std::holds_alternative<Kinds>(args[i++])), ...);
        (void)i;
        if (!ok) {
            throw NativeError(std::string(method) + ": the arguments do not match its signature");
        }
    }
};

} // namespace platform
