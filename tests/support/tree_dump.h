// A whole node tree as JSON, for comparing two copies of a template: every node's inspected
// components and fields (references as paths from the topmost root), its local placement,
// interface rectangle and children in order.
#pragma once

#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace test {

inline eng::OrderedJson dumpTree(eng::Node& n) {
    eng::OrderedJson out = eng::inspectNode(n);
    const eng::Vec3 p = n.localPosition(), s = n.localScale();
    out["localPosition"] = {p.x, p.y, p.z};
    out["localRotation"] = n.localRotation();
    out["localScale"] = {s.x, s.y, s.z};
    if (n.hasRect()) {
        const eng::RectLayout& r = n.rect();
        out["rect"] = {r.anchorMin.x, r.anchorMin.y, r.anchorMax.x, r.anchorMax.y, r.pivot.x, r.pivot.y,
                       r.anchoredPosition.x, r.anchoredPosition.y, r.size.x, r.size.y};
    }
    eng::OrderedJson children = eng::OrderedJson::array();
    for (const auto& c : n.children()) children.push_back(dumpTree(*c));
    out["children"] = std::move(children);
    return out;
}

}  // namespace test
