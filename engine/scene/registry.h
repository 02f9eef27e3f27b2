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
    struct Entry {
        const char* name;
        Factory factory;
    };

    template <class T>
    void add() {
        static_assert(requires { T::kTypeName; }, "a registered component needs a kTypeName");
        add(T::kTypeName, [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }
    void add(const char* name, Factory factory);
    // A new component of that type, or nothing when no such type is registered.
    std::unique_ptr<Component> create(std::string_view name) const;
    // A type's entry, to make many components of it without a look-up by name each time; it
    // stays valid while the registry lives (adding the name again replaces its factory).
    const Entry* find(std::string_view name) const;
    static std::unique_ptr<Component> create(const Entry& type);
    bool has(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace eng
