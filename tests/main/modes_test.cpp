/*
 * Checks how the argument list chooses the program's mode, what an update keeps of that list, and
 * the wording of a retry prompt. The mode and the update flags are looked up in the full list,
 * with the program's name at index 0. The filter removes the very flags that read_update_flags
 * looks for, so the flags have to be read from the list before it is filtered.
 */
#include "main/modes.h"
#include "main/retry_simulation.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::u16string>;

// A flag counts only right after the program's name. With a wrong number of arguments --parse,
// --error, --gui and --version fall back to Update, but --check-folder keeps its mode with none,
// one or two, so a miscounted folder check does not turn into an update.
TEST(ChooseMode, FlagsNeedTheirExactCountAndCase) {
    struct Case {
        Args args;
        Mode mode;
    } cases[] = {
        {{u"p", u"--parse", u"f"}, Mode::Parse},
        {{u"p", u"--error", u"x"}, Mode::ErrorDemo},
        {{u"p", u"--gui"}, Mode::WindowDemo},
        {{u"p", u"--retry-simulation"}, Mode::RetrySimulation},
        {{u"p", u"-v"}, Mode::Version},
        {{u"p", u"--version"}, Mode::Version},
        {{u"p", u"--check-folder", u"C:\\App"}, Mode::CheckFolder},
        {{u"p", u"--check-folder"}, Mode::CheckFolder},
        {{u"p", u"--check-folder", u"C:\\App\\Q.exe", u"true"}, Mode::CheckFolder},
        {{u"p", u"--CHECK-FOLDER", u"C:\\App"}, Mode::Update},
        {{u"p", u"C:\\App\\Q.exe", u"--check-folder", u"true"}, Mode::Update},
        {{u"p"}, Mode::Update},
        {{u"p", u"--parse"}, Mode::Update},
        {{u"p", u"--error"}, Mode::Update},
        {{u"p", u"--gui", u"x"}, Mode::Update},
        {{u"p", u"--version", u"x"}, Mode::Update},
        {{u"p", u"--GUI"}, Mode::Update},
        {{u"p", u"-V"}, Mode::Update},
        {{u"p", u"x", u"--parse", u"f"}, Mode::Update},
        {{u"p", u"C:\\a.exe", u"true", u"--gui"}, Mode::Update},
    };
    // The number printed on failure is the argument count, which several cases share, not the
    // position in the table.
    for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.size();
}

TEST(FilterUpdateArguments, DropsDoubleDashArgumentsEverywhere) {
    // Index 0 gets no exemption: "--p" is dropped too, so six entries become three and the code
    // path moves to the front.
    EXPECT_EQ(filter_update_arguments({u"--p", u"C:\\a.exe", u"--x", u"true", u"-v", u"--"}),
              (Args{u"C:\\a.exe", u"true", u"-v"}));
    // "-v" with one more argument is not the version request: it is a code path.
    EXPECT_EQ(filter_update_arguments({u"p", u"-v", u"x"}), (Args{u"p", u"-v", u"x"}));
    // A quoted empty argument survives and becomes an (empty) code path.
    EXPECT_EQ(filter_update_arguments({u"p", u"", u"true"}), (Args{u"p", u"", u"true"}));
}

// The update mode's flags count anywhere after the program's name, in their
// exact case, and the filter drops them as it drops every "--" argument.
TEST(ReadUpdateFlags, FindsTheFlagsAnywhereAfterTheProgramsName) {
    struct Case {
        Args args;
        bool unattended, force_close;
    } cases[] = {
        {{u"p", u"C:\\a.exe", u"true"}, false, false},
        {{u"p", u"C:\\a.exe", u"true", u"--unattended"}, true, false},
        {{u"p", u"--force-close", u"C:\\a.exe", u"true"}, false, true},
        {{u"p", u"C:\\a.exe", u"--unattended", u"true", u"--force-close"}, true, true},
        {{u"--unattended", u"C:\\a.exe", u"true"}, false, false},  // the program's own name
        {{u"p", u"C:\\a.exe", u"true", u"--Unattended", u"-force-close", u"--force-close=1"}, false, false},
    };
    for (const Case& c : cases) {
        // Unlike the filter, this skips index 0, and it wants the whole argument to match:
        // "--force-close=1" sets nothing.
        UpdateFlags flags = read_update_flags(c.args);
        EXPECT_EQ(flags.unattended, c.unattended) << c.args.size();
        EXPECT_EQ(flags.force_close, c.force_close) << c.args.size();
    }
    // What remains keeps its order, so name, code path and "true" sit at the same indexes wherever
    // the flags stood.
    EXPECT_EQ(filter_update_arguments({u"p", u"--force-close", u"C:\\a.exe", u"true", u"--unattended"}),
              (Args{u"p", u"C:\\a.exe", u"true"}));
}

TEST(RetryPrompt, SimulationTextIsExact) {
    // The expected text is written out in full, so a change to the action, the blank lines or the
    // closing advice shows up here.
    EXPECT_EQ(format_retry_prompt(SIMULATED_FAILURE_STEP.action, Error::other("[[Simulated error message]]")),
              "There was an error while simulating a failed retry operation:\n\n[[Simulated error message]]\n\n"
              "Please verify there are no Quorvane processes still executing.");
}

} // namespace
