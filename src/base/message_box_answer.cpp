#include "base/message_box_answer.h"

#include <array>

MessageBoxAnswer message_box_answer_from_result(int result) {
    using A = MessageBoxAnswer;
    // Indexed by the system's result minus 1: IDOK, IDCANCEL, IDABORT, IDRETRY,
    // IDIGNORE, IDYES, IDNO, IDCLOSE, IDHELP, IDTRYAGAIN, IDCONTINUE.
    static constexpr std::array<A, 11> by_result = {
        A::Ok, A::Cancel, A::Abort, A::Retry, A::Ignore, A::Yes, A::No, A::None, A::None, A::TryAgain, A::Continue,
    };
    if (result < 1 || result > static_cast<int>(by_result.size())) return A::None;
    return by_result[static_cast<std::size_t>(result - 1)];
}
