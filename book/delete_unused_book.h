// Command 14: the variable formats that no variable uses, deleted in every document of the book.
#pragma once

// Each document is judged by its own variables; one without formats is passed over. continueFlag
// 1 after the whole book (also after the user asked to stop), 0 after a failure.
void deleteUnusedInBook();
