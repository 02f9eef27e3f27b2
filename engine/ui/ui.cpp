#include "engine/ui/ui.h"

#include <string>

#include "engine/ui/ui_fields.h"

namespace eng {

namespace detail {

std::string readEnumName(const Json& j, const char* const* names, std::size_t count, int& out) {
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        for (std::size_t i = 0; i < count; ++i)
            if (name == names[i]) {
                out = static_cast<int>(i);
                return {};
            }
        std::string known;
        for (std::size_t i = 0; i < count; ++i) known += (i ? ", " : "") + std::string(names[i]);
        return "unknown value '" + name + "' (one of: " + known + ")";
    }
    int i = 0;
    std::string err = FieldCodec<int>::read(j, i, FieldContext{});
    if (!err.empty()) return expected("a name or a number", j);
    if (i < 0 || static_cast<std::size_t>(i) >= count)
        return "value " + std::to_string(i) + " is out of range";
    out = i;
    return {};
}

}  // namespace detail

void addUiTypes(ComponentRegistry& registry) {
    registry.add<Canvas>();
    registry.add<CanvasGroup>();
    registry.add<RectMask>();
    registry.add<Image>();
    registry.add<Label>();
    registry.add<Button>();
    registry.add<Slider>();
    registry.add<Toggle>();
    registry.add<Dropdown>();
    registry.add<InputField>();
    registry.add<ScrollView>();
}

}  // namespace eng
