// Component types by name, so templates can attach them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"

namespace eng {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    void add() {
        static_assert(requires { T::kTypeName; }, "a registered component needs a kTypeName");
        add(T::kTypeName, [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }
    void add(const char* name, Factory factory);
    // A new component of that type, or nothing when no such type is registered.
    std::unique_ptr<Component> create(std::string_view name) const;
    bool has(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    struct Entry {
        const char* name;
        Factory factory;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace eng
