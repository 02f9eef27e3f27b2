/*
 * Picks the text key for a save that cannot keep progress and shows it as a dialog that holds the
 * game paused. showSaveNotice() leaves before touching the pause when there is no key, no canvas
 * or a record already marked shown. The pause it adds is taken back by the dialog's answer, or at
 * once when no dialog could be made.
 */
#include "game/persistence/save_notice.h"

#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "game/core/tools.h"

namespace game {

std::optional<std::string> saveNoticeKey(const eng::Store& store) {
    switch (store.saveBlock()) {
        case eng::Store::SaveBlock::foreign:
            return "saveCannotRead";
        case eng::Store::SaveBlock::inUse:
            return "saveInUse";
        case eng::Store::SaveBlock::none:
        case eng::Store::SaveBlock::notOpen:
            break;
    }
    if (store.openResult() == eng::Store::OpenResult::unreadable) return "saveDamaged";
    return std::nullopt;
}

eng::Node* showSaveNotice(Tools& hub, const eng::Store& store) {
    const auto key = saveNoticeKey(store);
    eng::Node* canvas = hub.commonCanvas.get();
    SaveNoticeRecord* record = hub.scene().service<SaveNoticeRecord>();
    if (!key || !canvas || (record && record->shown)) return nullptr;
    hub.changePause(1);
    Tools* tools = &hub;
    eng::Node* notice = hub.setAAsk(*canvas, *key, {"saveNoticeOk", "no"},
                                    {[tools](eng::Node& dialog) {
                                         tools->changePause(-1);
                                         dialog.scene()->destroy(dialog);
                                     },
                                     nullptr});
    if (!notice) {
        hub.changePause(-1);
        return nullptr;
    }
    // One answer: the notice only needs to be read.
    if (eng::Node* no = notice->find("no")) no->setActive(false);
    if (eng::Node* yes = notice->find("yes")) yes->setAnchoredPosition({0, yes->rect().anchoredPosition.y});
    notice->setName("saveNotice");
    // Marked only once the dialog exists, so a failed attempt leaves a later call free to try
    // again; without a record nothing stops a repeat.
    if (record) record->shown = true;
    return notice;
}

}  // namespace game
