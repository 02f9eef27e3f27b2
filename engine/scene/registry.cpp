/*
 * Creating by name finds the type's entry, then runs its factory and stamps the entry's name on
 * the new component.
 */
#include "engine/scene/registry.h"

namespace eng {

void ComponentRegistry::add(const char* name, Factory factory) {
    // Entry holds the caller's pointer, not a copy, so the characters must outlive it.
    entries_[name] = Entry{name, std::move(factory)};
}

std::unique_ptr<Component> ComponentRegistry::create(std::string_view name) const {
    const Entry* type = find(name);
    return type ? create(*type) : nullptr;
}

const ComponentRegistry::Entry* ComponentRegistry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::unique_ptr<Component> ComponentRegistry::create(const Entry& type) {
    // The factory must not return null: the result is written to straight away.
    auto c = type.factory();
    c->typeName_ = type.name;
    return c;
}

bool ComponentRegistry::has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    // The map is ordered, so names come out sorted.
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

}  // namespace eng
