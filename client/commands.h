// The command dispatcher: the numbers the host sends to Command, what each one asks and runs.
#pragma once

#include <span>
#include <string>

// The work of one command row. Answers false when the command ended before its work began (then
// neither the dialog is closed nor completion reported).
using CommandOperation = bool (*)(int argument);

// Adapters so that an operation joins the table with one line, e.g. withArgument<autoSetFromList>
// (the row's argument is passed on) or withoutArgument<setDefinitionsFromList>.
template <auto Operation>
bool withArgument(int argument) {
    Operation(argument);
    return true;
}
template <auto Operation>
bool withoutArgument(int) {
    Operation();
    return true;
}

struct CommandRow {
    int number;
    const char* confirmation;    // asked as a confirmation first; null: no question
    CommandOperation operation;  // null: not available in this build, the number does nothing
    int argument;
    bool closesDialog;  // close dialogId afterwards
    bool reportsEnd;    // "Processing ended." afterwards while continueFlag is 1
};

// Every row of the table, available or not.
std::span<const CommandRow> commandTable();

// The row of an available command; null for any other number.
const CommandRow* findCommand(int number);

// Runs one row: confirmation, operation, closing the dialog, completion message.
void runCommand(const CommandRow& row);

// Runs command number as the host asked for it.
void dispatchCommand(int number);

// The text of command 11.
std::string betaNotice();
