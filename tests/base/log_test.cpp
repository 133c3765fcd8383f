#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "deadline.h"

namespace {

const LocalTime APR_16{4, 16, 9, 26, 54, 123};

std::string line(const LocalTime& t, const Record& r) {
    std::string s;
    for (const auto& p : format_record_pieces(t, r)) s += p;
    return s;
}

TEST(LogLine, LayoutIsExact) {
    EXPECT_EQ(line(APR_16, {Level::Info, "Starting update, silent = false", {}}),
              "Apr 16 09:26:54.123 INFO Starting update, silent = false\n");
    EXPECT_EQ(line({1, 2, 0, 0, 0, 7}, {Level::Warning, "w", {}}), "Jan 02 00:00:00.007 WARN w\n");
    EXPECT_EQ(line({12, 31, 23, 59, 59, 999}, {Level::Error, "", {}}), "Dec 31 23:59:59.999 ERRO \n");
    // The layout writes pairs last first (the program's only pair is the
    // dropped-record report's count); an empty message puts the first pair
    // right after the level.
    EXPECT_EQ(line(APR_16, {Level::Error, "m", {{"a", "1"}, {"count", "3"}}}),
              "Apr 16 09:26:54.123 ERRO m, count: 3, a: 1\n");
    EXPECT_EQ(line(APR_16, {Level::Critical, "", {{"count", "3"}}}), "Apr 16 09:26:54.123 CRIT count: 3\n");
    EXPECT_EQ(line(APR_16, {Level::Debug, "", {{"a", "1"}, {"b", "2"}}}), "Apr 16 09:26:54.123 DEBG b: 2, a: 1\n");
    EXPECT_EQ(line(APR_16, {Level::Trace, "t", {}}), "Apr 16 09:26:54.123 TRCE t\n");
}

TEST(LogLine, EachPieceIsItsOwnWrite) {
    auto pieces = format_record_pieces(APR_16, {Level::Error, "m", {{"count", "3"}}});
    EXPECT_EQ(pieces, (std::vector<std::string>{"Apr 16 09:26:54.123", " ", "ERRO", " ", "m", ", ", "count",
                                                ": ", "3", "\n"}));
}

TEST(LogFileName, NumberHasItsNaturalWidth) {
    EXPECT_EQ(log_file_name(1555406814), "quorvane-updater-1555406814.log");
    EXPECT_EQ(log_file_name(999999999), "quorvane-updater-999999999.log");     // before 2001-09-09 01:46:40
    EXPECT_EQ(log_file_name(1000000000), "quorvane-updater-1000000000.log");  // from then on
    EXPECT_EQ(log_file_name(0), "quorvane-updater-0.log");
    EXPECT_EQ(log_file_name(-1), "quorvane-updater--1.log");  // a clock set before 1970
}

// How long a test waits for the writer before it calls it a fault.
constexpr std::chrono::seconds WRITER_WAIT{5};

// How long a test may run before its Deadline calls the log hung.
constexpr std::chrono::seconds LOG_DEADLINE{10};

// A sink the test can stall: while held, the writer blocks inside write().
class ControlledSink : public LogSink {
public:
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::string text;
        bool held = false;
        bool writer_blocked = false;
        int lines = 0;

        [[nodiscard]] bool wait_until_writer_blocked() {
            std::unique_lock lock(m);
            return cv.wait_for(lock, WRITER_WAIT, [&] { return writer_blocked; });
        }
        [[nodiscard]] bool wait_for_lines(int n) {
            std::unique_lock lock(m);
            return cv.wait_for(lock, WRITER_WAIT, [&] { return lines >= n; });
        }
        // Lets the writer go on; with `lines`, waits until that many are written.
        [[nodiscard]] bool release(int wait_for = 0) {
            {
                std::lock_guard lock(m);
                held = false;
            }
            cv.notify_all();
            return wait_for_lines(wait_for);
        }
        int written_lines() {
            std::lock_guard lock(m);
            return lines;
        }
    };
    explicit ControlledSink(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    void write(std::string_view piece) override {
        std::unique_lock lock(s_->m);
        if (s_->held) {
            s_->writer_blocked = true;
            s_->cv.notify_all();
            // Bounded, so that a test that failed early still gets its log released.
            s_->cv.wait_for(lock, WRITER_WAIT, [&] { return !s_->held; });
        }
        s_->text += piece;
        if (piece == "\n") ++s_->lines;
        s_->cv.notify_all();
    }

private:
    std::shared_ptr<Shared> s_;
};

LocalTime fixed_clock() { return APR_16; }

std::vector<std::string> messages_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start + 20, end - start - 20));  // cut the timestamp
        start = end + 1;
    }
    return out;
}

TEST(Log, ReleaseWritesEverythingQueuedInOrder) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    {
        auto log = Log::start(std::make_unique<ControlledSink>(shared), fixed_clock);
        ASSERT_TRUE(log);
        for (int i = 0; i < 100; ++i) log->info("record " + std::to_string(i));
        log->warn("last");
    }
    auto msgs = messages_of(shared->text);
    ASSERT_EQ(msgs.size(), 101u);
    EXPECT_EQ(msgs[0], "INFO record 0");
    EXPECT_EQ(msgs[99], "INFO record 99");
    EXPECT_EQ(msgs[100], "WARN last");
}

TEST(Log, FullQueueDropsAndReportsBeforeTheNextRecordThatFits) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    shared->held = true;
    {
        auto log = Log::start(std::make_unique<ControlledSink>(shared), fixed_clock);
        ASSERT_TRUE(log);
        log->info("first");  // taken by the writer, which then stalls in write()
        ASSERT_TRUE(shared->wait_until_writer_blocked()) << "the writer never took the first record";
        for (int i = 0; i < 128; ++i) log->info("queued " + std::to_string(i));
        for (int i = 0; i < 5; ++i) log->info("dropped");
        ASSERT_TRUE(shared->release(129)) << "the queue did not hold 128 records besides the one being written: "
                                          << shared->written_lines() << " lines written";
        log->info("after");
    }
    auto msgs = messages_of(shared->text);
    ASSERT_EQ(msgs.size(), 131u);
    EXPECT_EQ(msgs[0], "INFO first");
    EXPECT_EQ(msgs[128], "INFO queued 127");
    // Five records were lost, and so were the four reports tried before the
    // 2nd to 5th of them: each lost report counts as a dropped record.
    EXPECT_EQ(msgs[129], "ERRO Logger dropped messages because its queue overflowed, count: 9");
    EXPECT_EQ(msgs[130], "INFO after");
}

TEST(Log, ReleaseReportsRecordsStillCountedAsDropped) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    shared->held = true;
    std::optional<Log> log(*Log::start(std::make_unique<ControlledSink>(shared), fixed_clock, 2));
    log->info("first");
    ASSERT_TRUE(shared->wait_until_writer_blocked()) << "the writer never took the first record";
    log->info("a");
    log->info("b");
    log->info("lost 1");
    log->info("lost 2");
    ASSERT_TRUE(shared->release());
    log.reset();
    // Two records and the report tried before the second of them.
    auto msgs = messages_of(shared->text);
    EXPECT_EQ(msgs, (std::vector<std::string>{"INFO first", "INFO a", "INFO b",
                                              "ERRO Logger dropped messages because its queue overflowed, count: 3"}));
}

// The release of a full queue while the writer is in the middle of a record:
// the finish marker waits for room instead of being lost or dropping a record.
TEST(Log, ReleaseOfAFullQueueWaitsForTheWriterAndWritesEverything) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    shared->held = true;
    std::optional<Log> log(*Log::start(std::make_unique<ControlledSink>(shared), fixed_clock, 2));
    log->info("first");
    ASSERT_TRUE(shared->wait_until_writer_blocked()) << "the writer never took the first record";
    log->info("a");
    log->info("b");  // the queue is full
    std::atomic<bool> released{false};
    std::thread closer([&] {
        log.reset();
        released = true;
    });
    // Not a measure of speed: a release that returns while the writer is held
    // has skipped records, however quickly it is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(released) << "the release returned while records were still queued";
    ASSERT_TRUE(shared->release());
    closer.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(messages_of(shared->text), (std::vector<std::string>{"INFO first", "INFO a", "INFO b"}));
}

// Each record has to wake the writer by itself: none is pushed out by a later
// record or by the release.
TEST(Log, EachRecordReachesTheSinkWhileTheLogStaysOpen) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    auto log = Log::start(std::make_unique<ControlledSink>(shared), fixed_clock);
    ASSERT_TRUE(log);
    for (int i = 1; i <= 300; ++i) {
        log->info("record " + std::to_string(i));
        ASSERT_TRUE(shared->wait_for_lines(i)) << "record " << i << " stayed in the queue";
    }
}

// Threads that log at once go through the one lock of the queue: nothing is
// lost or mixed up, and each thread's records keep their order.
TEST(Log, RecordsOfSeveralThreadsKeepEachThreadsOrder) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    constexpr int THREADS = 4;
    constexpr int EACH = 500;
    auto shared = std::make_shared<ControlledSink::Shared>();
    {
        // Room for all, so that none is dropped however the threads run.
        auto log = Log::start(std::make_unique<ControlledSink>(shared), fixed_clock, THREADS * EACH);
        ASSERT_TRUE(log);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < EACH; ++i) log->info(std::to_string(t) + " " + std::to_string(i));
            });
        for (auto& thread : threads) thread.join();
    }
    auto msgs = messages_of(shared->text);
    ASSERT_EQ(msgs.size(), static_cast<std::size_t>(THREADS * EACH));
    std::vector<int> next(THREADS, 0);
    for (const std::string& m : msgs) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(m.c_str(), "INFO %d %d", &t, &i), 2) << m;
        ASSERT_TRUE(t >= 0 && t < THREADS) << m;
        ASSERT_EQ(i, next[t]) << "thread " << t << "'s records out of order";
        ++next[t];
    }
}

TEST(Log, TimestampIsTakenWhenTheWriterFormats) {
    Deadline deadline(LOG_DEADLINE, "the log hangs");
    auto shared = std::make_shared<ControlledSink::Shared>();
    int calls = 0;
    {
        auto log = Log::start(std::make_unique<ControlledSink>(shared), [&] {
            ++calls;
            return LocalTime{3, 1, 0, 0, calls, 0};
        });
        log->info("a");
        log->info("b");
    }
    EXPECT_EQ(shared->text, "Mar 01 00:00:01.000 INFO a\nMar 01 00:00:02.000 INFO b\n");
}

} // namespace
