#pragma once

// Layout of the node update container, shared by its writer (UpdateWriter.h, for the main
// window) and its reader (the drive communication thread).
//
// 98400 bytes: six blocks of 16400 bytes. Block: 12 tag bytes (not read), the image length
// L (i32 little-endian) at 12, then 16384 data bytes from 16, each stored complemented; the
// image is the first L of them. Each axis has a block of its own, and the sixth image,
// which no drive uses, the remaining one.

#include <array>
#include <cstdint>

namespace gripper {

inline constexpr std::int32_t UpdateContainerSize = 98400;
inline constexpr std::int32_t UpdateBlockSize = 16400;
inline constexpr std::int32_t UpdateLengthOffset = 12;
inline constexpr std::int32_t UpdateDataOffset = 16;
inline constexpr std::int32_t UpdateImageMax = 16384;
inline constexpr int UpdateImages = 6; // five axes and the spare image

// Block of image 1..6 (axes 1 to 5, then the spare), at index image - 1.
inline constexpr std::array<int, UpdateImages> UpdateBlockOfImage{3, 0, 4, 1, 5, 2};

} // namespace gripper
