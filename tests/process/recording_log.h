// A Log whose records a test reads back in order, as "LEVEL message".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"

class RecordingLog {
public:
    RecordingLog() : shared_(std::make_shared<Shared>()) {
        // Large enough that nothing a test writes is ever dropped.
        auto log = Log::start(std::make_unique<Sink>(shared_), [] { return LocalTime{1, 1, 0, 0, 0, 0}; }, 1 << 16);
        if (log) log_.emplace(std::move(*log));
    }

    bool started() const { return log_.has_value(); }
    const Log& log() const { return *log_; }

    // Ends the writer, so every record written so far is in.
    std::vector<std::string> records() {
        log_.reset();
        std::lock_guard lock(shared_->m);
        return shared_->records;
    }

private:
    struct Shared {
        std::mutex m;
        std::vector<std::string> records;
    };
    // A record arrives as timestamp, " ", level, " ", message, ..., "\n"; a
    // message may hold line breaks of its own, so only a lone "\n" ends it.
    class Sink : public LogSink {
    public:
        explicit Sink(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
        void write(std::string_view piece) override {
            if (piece != "\n") {
                pieces_.emplace_back(piece);
                return;
            }
            std::string record;
            for (std::size_t i = 2; i < pieces_.size(); ++i) record += pieces_[i];
            pieces_.clear();
            std::lock_guard lock(s_->m);
            s_->records.push_back(std::move(record));
        }

    private:
        std::shared_ptr<Shared> s_;
        std::vector<std::string> pieces_;
    };

    std::shared_ptr<Shared> shared_;
    std::optional<Log> log_;
};
