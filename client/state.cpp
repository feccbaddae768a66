#include "client/state.h"

ClientState clientState;

void resetClientState() {
    clientState = ClientState{};
}
