/*
 * Turns the argument list, with the program's name at index 0, into a mode, the update's flags and
 * the arguments left over for the update. Comparisons are exact, and whatever fits no other mode
 * falls through to the update.
 */
#include "main/modes.h"

Mode choose_mode(const std::vector<std::u16string>& args) {
    // The count includes the program's name, so "--parse" without a file falls through to Update.
    if (args.size() == 3 && args[1] == u"--parse") return Mode::Parse;
    if (args.size() == 3 && args[1] == u"--error") return Mode::ErrorDemo;
    if (args.size() == 2 && args[1] == u"--gui") return Mode::WindowDemo;
    if (args.size() == 2 && args[1] == u"--retry-simulation") return Mode::RetrySimulation;
    if (args.size() == 2 && (args[1] == u"-v" || args[1] == u"--version")) return Mode::Version;
    if (args.size() >= 2 && args[1] == u"--check-folder") return Mode::CheckFolder;
    return Mode::Update;
}

std::vector<std::u16string> filter_update_arguments(const std::vector<std::u16string>& args) {
    std::vector<std::u16string> kept;
    for (const auto& a : args)
        if (!a.starts_with(u"--")) kept.push_back(a);
    return kept;
}

UpdateFlags read_update_flags(const std::vector<std::u16string>& args) {
    UpdateFlags flags;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == u"--unattended") flags.unattended = true;
        if (args[i] == u"--force-close") flags.force_close = true;
    }
    return flags;
}
