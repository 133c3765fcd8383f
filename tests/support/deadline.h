// A watch on a test's scope, for both builds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program, naming the test, when the scope it guards is still
// running after `limit`: a wait that does not end (a lost wake-up, a process
// that never exits) may sit inside the code under test, where no wait of the
// test could time out. The test then fails in seconds, by name, instead of
// holding up ctest until it gives up on the whole program. `hint`, if given,
// follows the report ("...: still running after 10 s: <hint>").
class Deadline {
public:
    explicit Deadline(std::chrono::seconds limit, const char* hint = nullptr)
        : watcher_([this, limit, hint] {
              std::unique_lock lock(m_);
              if (cv_.wait_for(lock, limit, [&] { return done_; })) return;
              const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
              std::fprintf(stderr, "\n%s.%s: still running after %d s%s%s\n", test ? test->test_suite_name() : "?",
                           test ? test->name() : "?", static_cast<int>(limit.count()), hint ? ": " : "",
                           hint ? hint : "");
              std::fflush(stdout);
              std::fflush(stderr);
              std::_Exit(3);
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watcher_;  // last: starts when the rest is ready
};
