// The lock of the log's record queue and the waits on it.
#pragma once

#ifdef _WIN32
#include <mutex>

// mingw builds the standard mutex and condition variable on kernel objects,
// which would send every wake-up of the writer through the system (under Wine
// a round trip to its server per record, on the update thread). The system's
// slim lock and condition variable wait in user space and need no clean-up.
class QueueMutex {
public:
    void lock();
    void unlock();

private:
    friend class QueueCondition;
    void* srw_ = nullptr;  // an SRWLOCK, SRWLOCK_INIT
};

class QueueCondition {
public:
    // Releases the lock while it sleeps; may wake without a notification.
    void wait(std::unique_lock<QueueMutex>& lock);
    void notify_one();

private:
    void* cv_ = nullptr;  // a CONDITION_VARIABLE, CONDITION_VARIABLE_INIT
};
#else
#include <condition_variable>
#include <mutex>

using QueueMutex = std::mutex;
using QueueCondition = std::condition_variable;
#endif
