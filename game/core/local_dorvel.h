// Fills the label on its node from a localisation key when it is created. Labels in the
// scene and in templates carry it; the language is fixed for a scene's life (a change reloads
// the scene), so a label is filled once.
#pragma once

#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/ui/label.h"

namespace game {

class localDorvel : public eng::Component {
public:
    static constexpr const char* kTypeName = "localDorvel";

    eng::Handle<eng::Label> text;
    std::string key;

    void fields(eng::FieldVisitor& f) override;
    void created() override;
    // The label's text becomes the key's text with the placeholders replaced.
    void setLocal(const std::vector<std::string>* zhuanyiKey, const std::vector<std::string>* zhuanyiText);
};

}  // namespace game
