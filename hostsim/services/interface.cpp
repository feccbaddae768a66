// Dialogs built from the plug-in's resources, and the plug-in's menus and commands.
#include <algorithm>

#include "hostsim/services/services.h"

#if __has_include("hostsim/dialogs/runtime.h")
#include "hostsim/dialogs/runtime.h"
// Without the dialog runtime's header this stays undefined, and modalDialog still checks the
// dialog id but then answers err::kUnsupported.
#define HOSTSIM_HAS_MODAL_RUNTIME 1
#endif

namespace hostsim::svc {
namespace {

// Turns resource bytes supplied by the client into dialog and dialog item objects, runs a dialog
// modally while its events go back to the client, and builds the menu tree from the client's
// requests. openResource comes first, since it makes the ids that dialogItem and modalDialog take.
// Menus and commands share one path: the request and its result are reported to the user object,
// and a model object is made only if the parent is a menu. The host keeps the open dialogs, the
// running modal ones and those closed meanwhile.
bool resource(Host& h, int32_t type, const char* name, std::vector<uint8_t>* out) {
    const VsClientCallbacks* cb = h.callbacks();
    if (!cb || !cb->getResource) return false;
    VsResource r{nullptr, 0};
    if (h.callIntoClient(false, [&] { return cb->getResource(type, name, &r); }) != 0) return false;
    if (r.size && !r.data) return false;
    auto* bytes = static_cast<const uint8_t*>(r.data);
    out->assign(bytes, bytes + r.size);
    return true;
}

}  // namespace

int32_t openResource(Host& h, int32_t type, const char* name, VsObjectId* out) {
    if (type != code::kDialogResource || !name) return err::kBadParam;
    std::vector<uint8_t> dialogTemplate, items;
    // Both resources are needed under the same name: type 5 for the template, type 500 for the
    // items. The items are not asked for when the template fails.
    if (!resource(h, 5, name, &dialogTemplate) || !resource(h, 500, name, &items)) {
        h.setLastError(std::string("no dialog resource ") + name);
        return err::kMissing;
    }
    std::string error;
    std::optional<Dialog> dialog = parseDialog(name, dialogTemplate, items, &error);
    if (!dialog) {
        h.setLastError(std::string("dialog resource ") + name + ": " + error);
        return err::kBadParam;
    }
    Model& m = h.model();
    DialogObj& d = m.make<DialogObj>(0);
    d.dialog = std::move(*dialog);
    h.openDialogs.insert(d.id);
    VsObjectId did = d.id;
    // itemIds grows in the order of dialog.items, so that index i means the same item in both;
    // dialogItem relies on this pairing.
    for (const DialogItem& it : m.get<DialogObj>(did, Kind::Dialog)->dialog.items) {
        DialogItemObj& item = m.make<DialogItemObj>(did);
        item.number = it.number;
        m.get<DialogObj>(did, Kind::Dialog)->itemIds.push_back(item.id);
    }
    *out = did;
    return 0;
}

int32_t dialogItem(Host& h, VsObjectId dialog, int32_t index, VsObjectId* out) {
    auto* d = h.model().get<DialogObj>(dialog, Kind::Dialog);
    if (!d) return err::kInvalidObj;
    // The index sought is the item's own number, not its place: with items numbered 4, 7 and 9,
    // asking for 7 stops at i = 1 and returns itemIds[1]. Of two equal numbers the first wins.
    for (size_t i = 0; i < d->dialog.items.size(); ++i)
        if (d->dialog.items[i].number == index) {
            *out = d->itemIds[i];
            return 0;
        }
    return err::kMissing;
}

int32_t modalDialog(Host& h, int32_t number, VsObjectId dialog) {
    auto* d = h.model().get<DialogObj>(dialog, Kind::Dialog);
    if (!d) return err::kInvalidObj;
#ifdef HOSTSIM_HAS_MODAL_RUNTIME
    // Popped again on both ways out, by return and by exception, so that no entry is left behind
    // for a dialog that has ended.
    h.modalDialogs.push_back(dialog);
    auto deliver = [&h, number](int item, int modifiers) {
        const VsClientCallbacks* cb = h.callbacks();
        if (cb && cb->dialogEvent)
            h.callIntoClient(true, [&] { return cb->dialogEvent(number, item, modifiers); });
    };
    try {
        runModalDialog(d->dialog, number, h.user(), deliver);
    } catch (...) {
        h.modalDialogs.pop_back();
        throw;
    }
    h.modalDialogs.pop_back();
    // The erasing waits until runModalDialog no longer uses d->dialog. If the same dialog also
    // runs in an outer call, its id is still in modalDialogs, and that call does the erasing.
    auto closed = std::find(h.closedWhileModal.begin(), h.closedWhileModal.end(), dialog);
    if (closed != h.closedWhileModal.end() &&
        std::find(h.modalDialogs.begin(), h.modalDialogs.end(), dialog) == h.modalDialogs.end()) {
        h.closedWhileModal.erase(closed);
        h.model().eraseOwner(dialog);
    }
    return 0;
#else
    (void)number;
    return err::kUnsupported;
#endif
}

namespace {

// The menu or command as the plug-in asked for it, for the user's view of the menus.
MenuEvent definition(Host& h, MenuEvent::Kind kind, VsObjectId menu, const char* tag,
                     const char* label) {
    MenuEvent e;
    e.kind = kind;
    e.name = tag;
    e.label = label;
    if (const Menu* in = h.model().get<Menu>(menu, Kind::Menu)) e.menu = in->tag;
    return e;
}

}  // namespace

int32_t defineMenu(Host& h, VsObjectId parent, const char* tag, const char* label,
                   VsObjectId* out) {
    Model& m = h.model();
    if (!tag || !label) return err::kBadParam;
    MenuEvent e = definition(h, MenuEvent::DefineMenu, parent, tag, label);
    e.result = m.get<Menu>(parent, Kind::Menu) ? 0 : err::kNotMenu;
    // Reported before the return below, so the user also sees a request refused with
    // err::kNotMenu.
    h.user().menuEvent(e);
    if (e.result != 0) return e.result;
    Menu& menu = m.make<Menu>(0);
    menu.tag = tag;
    menu.label = label;
    menu.parent = parent;
    m.get<Menu>(parent, Kind::Menu)->entries.push_back(menu.id);
    // The commands list takes menus as well as commands.
    m.commands.push_back(menu.id);
    *out = menu.id;
    return 0;
}

int32_t defineCommand(Host& h, int32_t number, VsObjectId menu, const char* tag, const char* label,
                      const char* shortcut, VsObjectId* out) {
    Model& m = h.model();
    if (!tag || !label) return err::kBadParam;
    MenuEvent e = definition(h, MenuEvent::DefineCommand, menu, tag, label);
    e.number = number;
    e.shortcut = shortcut ? shortcut : "";
    e.result = m.get<Menu>(menu, Kind::Menu) ? 0 : err::kNotMenu;
    h.user().menuEvent(e);
    if (e.result != 0) return e.result;
    Command& c = m.make<Command>(0);
    c.number = number;
    c.menu = menu;
    c.tag = tag;
    c.label = label;
    c.shortcut = shortcut ? shortcut : "";
    m.get<Menu>(menu, Kind::Menu)->entries.push_back(c.id);
    m.commands.push_back(c.id);
    *out = c.id;
    return 0;
}

}  // namespace hostsim::svc
