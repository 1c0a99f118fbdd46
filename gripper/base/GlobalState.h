#pragma once

// The gripper program's global state `GSM`: the task writes State, Step, Referenced,
// ErrorSinceRef and Acquired, the drive communication CommOK and the counters, and the
// interface thread copies the whole record for the station on request. Each field is an
// atomic, so a copy never reads a torn value; it may still mix two moments.

#include "gripper/records/OperationRecords.h"

#include <atomic>
#include <cstdint>

namespace gripper {

struct T_GlobalStateRecord {
    std::atomic<std::int32_t> State{0};
    std::atomic<std::int32_t> Step{0};
    std::atomic<std::int32_t> Referenced{0};
    std::atomic<std::int32_t> ErrorSinceRef{0};
    std::atomic<std::int32_t> Acquired{0};
    std::atomic<std::int32_t> CommOK{0};
    std::atomic<std::int64_t> COMM_CycleCount{0};
    std::atomic<std::int64_t> Send_CommError{0};
    std::atomic<std::int64_t> Recv_CommError{0};

    T_GSM Copy() const;
    void Zero();
};

extern T_GlobalStateRecord GSM;

} // namespace gripper
