// A lock word for short critical sections: compare-and-exchange 0 -> 1,
// a brief sleep while it fails, released by an atomic decrement.
#pragma once

#include <atomic>
#include <cstdint>

namespace vorn {

void SleepBriefly();  // Sleep(1) on Windows, about 1 ms elsewhere

class SpinLock {
public:
    constexpr SpinLock() : word_(0) {}
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock() {
        int32_t expected = 0;
        while (!word_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            expected = 0;
            SleepBriefly();
        }
    }
    void Unlock() { word_.fetch_sub(1, std::memory_order_release); }

private:
    std::atomic<int32_t> word_;
};

class SpinLockHolder {
public:
    explicit SpinLockHolder(SpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~SpinLockHolder() { lock_.Unlock(); }
    SpinLockHolder(const SpinLockHolder&) = delete;
    SpinLockHolder& operator=(const SpinLockHolder&) = delete;

private:
    SpinLock& lock_;
};

}  // namespace vorn
