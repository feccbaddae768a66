#include "client/commands.h"

#include <exception>

#include "apply/auto_set.h"
#include "apply/delete_unused.h"
#include "apply/replace_variables.h"
#include "apply/set_definitions.h"
#include "authoring/colour_marks.h"
#include "authoring/create_from_selection.h"
#include "book/collect.h"
#include "book/delete_unused_book.h"
#include "book/mark_book.h"
#include "book/set_book.h"
#include "client/host/services.h"
#include "client/messages.h"
#include "client/state.h"

#ifndef VARSYNC_CONTACT_ADDRESS
// Joined to the neighbouring literals in betaNotice, so a definition given by the build has to be
// a quoted string literal too.
#define VARSYNC_CONTACT_ADDRESS "support@example.invalid"
#endif

namespace {

// Command 9 looks for the active document before it starts.
bool deleteUnusedInActiveDocument(int) {
    ObjectId document = hostGetId(0, 0, HP_ActiveDocument);
    if (document == 0) {
        showMessage(kOpenDocumentFirst);
        clientState.continueFlag = 0;
        return false;
    }
    // Whatever this leaves in continueFlag, true is answered: the dialog closes even after a
    // failure, and only the completion message depends on the flag.
    deleteUnusedVarFmts(document);
    return true;
}

bool showBetaNotice(int) {
    hostAlert(betaNotice(), ALERT_Note);
    return true;
}

// The complete table. A row whose operation is null is not available yet: its number does
// nothing at all, like a number outside the table. An operation joins its row with one adapter,
// as named in the comment at the end of the row.
constexpr CommandRow kCommands[] = {
    {1, "[Auto Set Var(Tran) <= list] Start?", withArgument<autoSetFromList>, 0, true, true},
    {2, "[Auto Set Var(NoTran) <= list] Start?", withArgument<autoSetFromList>, 1, true, true},
    {3, nullptr, withArgument<createFromSelection>, 0, true, false},
    {4, nullptr, withArgument<createFromSelection>, 1, true, false},
    {7, "[Set VarSetting <= list] Start?", withoutArgument<setDefinitionsFromList>, 0, true, true},
    {8, nullptr, withoutArgument<replaceVariablesFromList>, 0, true, true},
    {9, nullptr, deleteUnusedInActiveDocument, 0, true, true},
    {10, "[Delete Color] Start?", withoutArgument<removeColourMarks>, 0, false, true},
    {11, nullptr, showBetaNotice, 0, false, false},
    {12, "[B Set Variable in Book] Start?", withoutArgument<setBookFromList>, 0, true, true},
    {13, "[B Get Variable in Book] Start?", withoutArgument<collectBookVariables>, 0, true, false},
    {14, "[B Delete Variable (not used)] Start?", withoutArgument<deleteUnusedInBook>, 0, true,
     true},
    {20, nullptr, withArgument<createFromSelection>, 0, true, false},
    {21, nullptr, withArgument<createFromSelection>, 1, true, false},
    {55, nullptr, withArgument<markColours>, 0, false, false},  // 0: the active document
    {65, nullptr, withoutArgument<markBookColours>, 0, false, false},
};

}  // namespace

std::span<const CommandRow> commandTable() {
    return kCommands;
}

const CommandRow* findCommand(int number) {
    for (const CommandRow& row : kCommands) {
        // The first row with both the number and an operation wins: 13 gives the row of
        // collectBookVariables, while 5 matches none and ends in null.
        if (row.number == number && row.operation) return &row;
    }
    return nullptr;
}

namespace {

// Closes the running command's dialog when the command ends by an exception: the host is not left
// with a dialog that nobody closes. On the ordinary way out the row decides.
class DialogClosedOnThrow {
  public:
    DialogClosedOnThrow() = default;
    DialogClosedOnThrow(const DialogClosedOnThrow&) = delete;
    DialogClosedOnThrow& operator=(const DialogClosedOnThrow&) = delete;
    ~DialogClosedOnThrow() {
        if (std::uncaught_exceptions() > exceptions_) closeCommandDialog();
    }

  private:
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

void runCommand(const CommandRow& row) {
    if (!row.operation) return;
    if (row.confirmation && hostAlert(row.confirmation, ALERT_Confirm) != 0) {
        clientState.continueFlag = 2;
        return;
    }
    DialogClosedOnThrow dialog;
    if (!row.operation(row.argument)) return;
    if (row.closesDialog) closeCommandDialog();
    if (row.reportsEnd && clientState.continueFlag == 1) showMessage(kProcessingEnded);
}

void dispatchCommand(int number) {
    // Set before the operation runs, so that a 0 or 2 left by the previous command cannot suppress
    // this one's completion message.
    clientState.continueFlag = 1;
    const CommandRow* row = findCommand(number);
    if (row) runCommand(*row);
}

std::string betaNotice() {
    // Adjacent literals form one string; the doubled "\n" puts a blank line between the English
    // and the Japanese text.
    return "WARNING: This is beta software. It almost certainly has bugs, it may crash. "
           "\n"
           "If you're not comfortable with that, wait for the final release. "
           "\n"
           "If you find any bugs in this version, let me know as soon as possible. "
           "\n"
           "I will attempt to fix them immediatly and have an updated version available within 24 "
           "hours. "
           "\n"
           "Once I'm fairly happy that most bugs are gone. I will do a general release. "
           "\n"
           "After that it may be 1 month or more till the next release, so the more bugs we can "
           "fix now the better. "
           "\n"
           "\n"
           "本プログラムは開発途中のβ版です。新バージョンを皆様に評価して頂きバグや問題点の発見を早"
           "期に行い、"
           "\n"
           "より良い正式版にすることを目的としております。私なりにはテストをしておりますが、"
           "\n"
           "開発途中でもありますので、正式版よりバグが混入している可能性は高いバージョンです。"
           "\n"
           "問題点、要望点があれば mail: " VARSYNC_CONTACT_ADDRESS " までお知らせください。";
}
