// The answer of a message box, independent of the system that showed it.
#pragma once

// Alphabetical after None; the values are part of the program's contract.
enum class MessageBoxAnswer { None = 0, Abort, Cancel, Continue, Ignore, No, Ok, Retry, TryAgain, Yes };

// Maps MessageBoxW's result: IDOK (1) .. IDCONTINUE (11); anything else is None.
MessageBoxAnswer message_box_answer_from_result(int result);
