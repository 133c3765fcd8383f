// A Log whose records a test reads back in order, each as "LEVEL message"
// (every record has the same time, so its timestamp is left out).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"

class CapturedLog {
public:
    CapturedLog() : shared_(std::make_shared<Shared>()) {
        // Room for every record of a test: a dropped record would hide what was written.
        log_.emplace(*Log::start(std::make_unique<Sink>(shared_), [] { return LocalTime{1, 1, 0, 0, 0, 0}; },
                                 100000));
    }

    const Log& log() const { return *log_; }

    // Ends the writer, so every record written so far is in; log() is not
    // to be used after it.
    std::vector<std::string> records() {
        log_.reset();
        std::lock_guard lock(shared_->m);
        return shared_->records;
    }

    // The records split at their line breaks: the log file's lines without
    // their timestamps ("INFO Reading directory: C:\App").
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const std::string& record : records()) {
            std::size_t at = 0;
            for (std::size_t end; (end = record.find('\n', at)) != std::string::npos; at = end + 1)
                out.push_back(record.substr(at, end - at));
            out.push_back(record.substr(at));
        }
        return out;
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
