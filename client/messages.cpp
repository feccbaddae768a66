/*
 * Hands a message to the host's alert and drops the answer, even an error.
 */
#include "client/messages.h"

#include "client/host/services.h"

void showMessage(const std::string& text) {
    hostAlert(text, ALERT_Note);
}
