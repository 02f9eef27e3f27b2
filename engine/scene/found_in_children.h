// A node's getComponentInChildren<T>(true), kept from one call to the next: searched again only
// when something has joined, left or moved within the node's subtree since (subtreeVersion), so
// a unit that asks every frame walks its figure only when the figure changes.
#pragma once

#include <cstdint>

#include "engine/scene/node.h"

namespace eng {

template <class T>
class FoundInChildren {
public:
    T* in(const Node& node) {
        if (&node != searched_ || node.subtreeVersion() != version_) {
            found_ = node.getComponentInChildren<T>(true);
            searched_ = &node;
            version_ = node.subtreeVersion();
        }
        return found_;
    }

private:
    const Node* searched_ = nullptr;
    std::uint32_t version_ = 0;
    T* found_ = nullptr;
};

}  // namespace eng
