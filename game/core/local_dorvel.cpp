/*
 * Takes the label beside the component and fills it with the hub's text for the key, so the hub
 * has to be created before it.
 */
#include "game/core/local_dorvel.h"

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "game/core/tools.h"

namespace game {

void localDorvel::fields(eng::FieldVisitor& f) {
    f("text", text);
    f("key", key);
}

void localDorvel::created() {
    if (auto* label = node().getComponent<eng::Label>()) text = label->handleAs<eng::Label>();
    // Null lists skip replacement, so marks such as "{0}" stay visible until setLocal is called
    // with values.
    setLocal(nullptr, nullptr);
}

void localDorvel::setLocal(const std::vector<std::string>* zhuanyiKey, const std::vector<std::string>* zhuanyiText) {
    eng::Label* label = text.get();
    if (!label || !Tools::tools) {
        eng::log::once(eng::log::Level::error, "localDorvel on " + node().path() + " has no label or no hub");
        return;
    }
    label->setText(Tools::tools->getLocalString(key, zhuanyiKey, zhuanyiText));
}

}  // namespace game
