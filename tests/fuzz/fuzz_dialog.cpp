// The dialog resource parser: the input is a dialog template and an item description (a 16-bit
// little-endian length of the template first). Any bytes give a dialog or one error; a dialog
// that parses has items the host can act on.
#include <string>
#include <vector>

#include "hostsim/dialogs/dialog.h"
#include "hostsim/dialogs/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t split = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
    if (split > size) split = size;
    std::vector<uint8_t> dialogTemplate(data, data + split);
    std::vector<uint8_t> items(data + split, data + size);
    std::string error;
    auto dialog = hostsim::parseDialog("FUZZ", dialogTemplate, items, &error);
    if (!dialog) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Every act on every item either applies or says why not.
    for (const auto& it : dialog->items) {
        for (int number : dialog->radioGroup(it.number))
            if (!dialog->item(number)) __builtin_trap();
        for (auto kind : {hostsim::DialogAct::Choose, hostsim::DialogAct::Radio,
                          hostsim::DialogAct::Type, hostsim::DialogAct::Press}) {
            hostsim::DialogAct act;
            act.kind = kind;
            act.item = it.number;
            act.index = 0;
            act.text = "x";
            bool ends = false;
            std::string why;
            int item = hostsim::applyDialogAct(*dialog, act, &ends, &why);
            if (item < 0 && why.empty()) __builtin_trap();
        }
    }
    for (auto kind : {hostsim::DialogAct::Enter, hostsim::DialogAct::Escape}) {
        hostsim::DialogAct act;
        act.kind = kind;
        bool ends = false;
        std::string why;
        hostsim::applyDialogAct(*dialog, act, &ends, &why);
    }
    return 0;
}
