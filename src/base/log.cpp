/*
 * Formats log records and passes them through a bounded queue to one writer thread. Callers push
 * without waiting for room; what doesn't fit is counted, and the count goes out as a record of its
 * own ahead of a later one. The writer takes entries in order, stamps them and hands their pieces
 * to the sink. When the last Log copy goes, the state's destructor queues a finish marker and
 * joins the writer.
 */
#include "base/log.h"

#include <atomic>
#include <deque>
#include <optional>
#include <ranges>
#include <system_error>
#include <thread>

#include "base/log_queue_lock.h"
#include "base/product.h"

std::string_view level_short_name(Level level) {
    switch (level) {
    case Level::Critical: return "CRIT";
    case Level::Error: return "ERRO";
    case Level::Warning: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBG";
    case Level::Trace: return "TRCE";
    }
    return "INFO";
}

namespace {

// Keeps the last two digits: 7 gives "07".
std::string two_digits(int v) {
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

} // namespace

std::string format_timestamp(const LocalTime& t) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string s = months[(t.month - 1) % 12];
    s += ' ' + two_digits(t.day) + ' ' + two_digits(t.hour) + ':' + two_digits(t.minute) + ':' +
         two_digits(t.second) + '.';
    // Hundreds first, then the other two digits, so 7 ms prints as "007".
    s += static_cast<char>('0' + t.millisecond / 100 % 10);
    s += two_digits(t.millisecond % 100);
    return s;
}

std::vector<std::string> format_record_pieces(const LocalTime& time, const Record& record) {
    std::vector<std::string> pieces{format_timestamp(time), " ",
                                    std::string(level_short_name(record.level)), " ",
                                    record.message};
    // The log's line layout puts the pairs last first, and every line keeps
    // that layout. Only the dropped-record report carries a pair (its count),
    // so no line the program writes shows the order.
    bool after_text = !record.message.empty();
    // Message "m" with pairs a=1, b=2 gives "m, b: 2, a: 1".
    for (const KeyValue& pair : record.pairs | std::views::reverse) {
        if (after_text) pieces.emplace_back(", ");
        after_text = true;
        pieces.push_back(pair.key);
        pieces.emplace_back(": ");
        pieces.push_back(pair.value);
    }
    pieces.emplace_back("\n");
    return pieces;
}

std::string log_file_name(std::int64_t unix_seconds) {
    return QV_UPDATER_BASE_NAME "-" + std::to_string(unix_seconds) + ".log";
}

// The mutex guards the queue alone; the dropped count is atomic. Once the thread runs, only the
// writer uses the sink and the clock.
struct Log::State {
    // An empty entry is the finish marker.
    using Entry = std::optional<Record>;

    std::unique_ptr<LogSink> sink;
    LogClock clock;
    std::size_t capacity;
    QueueMutex mutex;
    QueueCondition not_empty;
    QueueCondition not_full;
    std::deque<Entry> queue;
    std::atomic<std::size_t> dropped{0};
    std::thread writer;

    // On false the entry is gone, since it was taken by value; the caller has to count it.
    bool try_push(Entry entry) {
        {
            std::lock_guard lock(mutex);
            if (queue.size() >= capacity) return false;
            queue.push_back(std::move(entry));
        }
        not_empty.notify_one();
        return true;
    }

    void push_waiting(Entry entry) {
        {
            std::unique_lock lock(mutex);
            while (queue.size() >= capacity) not_full.wait(lock);
            queue.push_back(std::move(entry));
        }
        not_empty.notify_one();
    }

    static Record dropped_report(std::size_t count) {
        return {Level::Error, "Logger dropped messages because its queue overflowed",
                {{"count", std::to_string(count)}}};
    }

    // The exchange hands each counted drop to one thread, so no two report it. If 3 were dropped
    // and the report finds no room either, 4 go back, the report counting as a lost message too;
    // if the record then fails as well, the count is 5.
    void submit(Record record) {
        if (std::size_t taken = dropped.exchange(0); taken > 0) {
            if (!try_push(dropped_report(taken))) dropped.fetch_add(taken + 1);
        }
        if (!try_push(std::move(record))) dropped.fetch_add(1);
    }

    void run_writer() {
        for (;;) {
            Entry entry;
            {
                std::unique_lock lock(mutex);
                while (queue.empty()) not_empty.wait(lock);
                entry = std::move(queue.front());
                queue.pop_front();
            }
            // The lock is already released, so neither this wake-up nor the slow writing below
            // holds up threads that log.
            not_full.notify_one();
            if (!entry) break;
            // The time is taken when the record is written, not when it was logged; a backlog
            // shows later times.
            LocalTime now = clock();
            for (const std::string& piece : format_record_pieces(now, *entry)) sink->write(piece);
        }
        sink.reset();  // closes the file
    }

    ~State() {
        // Unlike records, the closing report and the finish marker wait for
        // room: they must not be lost.
        if (std::size_t taken = dropped.exchange(0); taken > 0) push_waiting(dropped_report(taken));
        // The marker goes in last. The writer takes entries in order, so everything queued before
        // it is written before the thread ends.
        push_waiting(std::nullopt);
        if (writer.joinable()) writer.join();
    }
};

Result<Log> Log::start(std::unique_ptr<LogSink> sink, LogClock clock, std::size_t capacity) {
    auto state = std::make_shared<State>();
    state->sink = std::move(sink);
    state->clock = std::move(clock);
    state->capacity = capacity;
    try {
        // The thread gets a plain pointer: a shared one would keep the state alive, and the
        // destructor that ends the thread would never run. The join there keeps the pointer valid
        // for as long as the thread uses it.
        state->writer = std::thread([s = state.get()] { s->run_writer(); });
    } catch (const std::system_error& e) {
        // No writer: nobody would drain the finish marker, so skip the close.
        state->queue.clear();
        // The destructor still pushes its marker; this limit gives it room whatever capacity the
        // caller chose.
        state->capacity = SIZE_MAX;
        return fail(Error::other(std::string("Could not start the log writer thread: ") + e.what()));
    }
    return Log(std::move(state));
}

void Log::log(Level level, std::string message) const { state_->submit({level, std::move(message), {}}); }

void Log::log(Record record) const { state_->submit(std::move(record)); }
