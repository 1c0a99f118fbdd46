#pragma once

// A record that several threads share: each reader takes a whole copy, each writer replaces
// or changes it whole, under the record's own lock, so nobody sees half of a change.

#include <mutex>
#include <utility>

namespace gripper {

template <class T>
class T_SharedRecord {
public:
    T_SharedRecord() = default;
    explicit T_SharedRecord(T value) : value_(std::move(value)) {}
    T_SharedRecord(const T_SharedRecord&) = delete;
    T_SharedRecord& operator=(const T_SharedRecord&) = delete;

    T Get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(const T& value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    // Reads and changes the record in one step: change(T&) runs under the lock, so it must
    // be short and must not touch this record again.
    template <class Change>
    void Update(Change&& change)
    {
        std::lock_guard lock(mutex_);
        std::forward<Change>(change)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace gripper
