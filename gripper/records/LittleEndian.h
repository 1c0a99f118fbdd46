/*
 * Builds every access from byte shifts: the 32-bit pair moves single bytes, the 64-bit pair joins
 * two 32-bit halves with the low half first, and the signed and floating forms pass their bits
 * through unchanged. Nothing checks a length, so the caller must provide 4 or 8 bytes at the
 * pointer, which need not be aligned.
 */
#pragma once

// Little-endian reads and writes of the fixed fields of records that cross the process
// boundary, independent of the host's byte order.

#include <bit>
#include <cstdint>

namespace gripper::le {

inline void PutU32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t GetU32(const std::uint8_t* at)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would run into the sign bit.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

inline void PutU64(std::uint8_t* at, std::uint64_t v)
{
    PutU32(at, static_cast<std::uint32_t>(v));
    PutU32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint64_t GetU64(const std::uint8_t* at)
{
    return static_cast<std::uint64_t>(GetU32(at)) | (static_cast<std::uint64_t>(GetU32(at + 4)) << 32);
}

inline void PutI32(std::uint8_t* at, std::int32_t v) { PutU32(at, static_cast<std::uint32_t>(v)); }
inline std::int32_t GetI32(const std::uint8_t* at) { return static_cast<std::int32_t>(GetU32(at)); }
inline void PutI64(std::uint8_t* at, std::int64_t v) { PutU64(at, static_cast<std::uint64_t>(v)); }
inline std::int64_t GetI64(const std::uint8_t* at) { return static_cast<std::int64_t>(GetU64(at)); }
inline void PutF32(std::uint8_t* at, float v) { PutU32(at, std::bit_cast<std::uint32_t>(v)); }
inline float GetF32(const std::uint8_t* at) { return std::bit_cast<float>(GetU32(at)); }
inline void PutF64(std::uint8_t* at, double v) { PutU64(at, std::bit_cast<std::uint64_t>(v)); }
inline double GetF64(const std::uint8_t* at) { return std::bit_cast<double>(GetU64(at)); }

} // namespace gripper::le
