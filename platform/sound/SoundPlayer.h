#pragma once

#include <string>

namespace platform {

// What came of a sound asked for.
enum class SoundOutcome {
    Started,       // playing (a sound still playing was replaced)
    NoDeviceFound, // this call found out that the machine has no sound device: error says why
    NoDevice,      // known since an earlier call: nothing was tried
    Failed,        // this sound could not start (error says why); the next one is tried
};

// Starts playing a sound file and returns at once. The sound system's own complaints never
// reach the terminal: a machine without a sound device is found out once, and after that no
// sound is tried.
SoundOutcome PlaySoundFile(const std::string& path, std::string* error = nullptr);

} // namespace platform
