#pragma once

#include <string>

namespace platform {

// Starts playing a sound file and returns at once; a sound still playing is replaced.
// Returns false (with the library's reason in error) when playback could not start,
// for example on a machine without an audio device.
bool PlaySoundFile(const std::string& path, std::string* error = nullptr);

} // namespace platform
