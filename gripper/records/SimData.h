#pragma once

// The animation record the window puts into "MB_Grevon_Gripper_Sim" for an outside viewer:
// the gripper's geometry as the Application Test sliders set it, five little-endian f64.

#include "gripper/records/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gripper {

struct T_SimData {
    double FingerPos = 0;    // mm
    double FingerPosNeg = 0; // mm, the other finger: minus FingerPos
    double FingerWidth = 0;  // mm
    double PackWidth = 0;    // mm
    double PackLength = 0;   // mm

    static constexpr std::size_t Size = 40;
    using Bytes = std::array<std::uint8_t, Size>;

    Bytes Encode() const
    {
        Bytes out{};
        const std::array<double, 5> values = {FingerPos, FingerPosNeg, FingerWidth, PackWidth, PackLength};
        for (std::size_t i = 0; i < values.size(); ++i)
            le::PutF64(out.data() + 8 * i, values[i]);
        return out;
    }
    static T_SimData Decode(std::span<const std::uint8_t, Size> in)
    {
        return {le::GetF64(in.data()), le::GetF64(in.data() + 8), le::GetF64(in.data() + 16),
                le::GetF64(in.data() + 24), le::GetF64(in.data() + 32)};
    }
    bool operator==(const T_SimData&) const = default;
};

} // namespace gripper
