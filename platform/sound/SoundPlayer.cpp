#include "platform/sound/SoundPlayer.h"

#include <canberra.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

constexpr uint32_t kSoundId = 1;

// The sound library's device layer (ALSA) prints each of its errors on the terminal, eight
// lines a sound on a machine without a card. Its errors are kept here instead: the first one
// of a call tells why the call failed. The layer is the one the sound library loads (the same
// shared object), reached by name so that its headers are not needed to build.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
// The layer may report from its playing thread too.
std::mutex alsaMutex;
std::string alsaError;
bool alsaErrorSeen = false;

void KeepAlsaError(const char*, int, const char*, int, const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(alsaMutex);
    if (alsaErrorSeen)
        return;
    alsaError = text;
    alsaErrorSeen = true;
}

// The first error the layer reported since the last call, if any.
bool TakeAlsaError(std::string& text)
{
    std::lock_guard<std::mutex> lock(alsaMutex);
    const bool seen = alsaErrorSeen;
    text = seen ? alsaError : std::string();
    alsaErrorSeen = false;
    return seen;
}

void QuietAlsa()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return; // no such layer: nothing of it to print
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(KeepAlsaError);
    // Kept loaded: the handler must outlive every sound.
}

struct Context {
    ca_context* ctx = nullptr;
    int createError = 0;
    bool noDevice = false;
    Context()
    {
        QuietAlsa();
        createError = ca_context_create(&ctx);
    }
    ~Context()
    {
        if (ctx)
            ca_context_destroy(ctx);
    }
};

std::mutex mutex;

Context& context()
{
    static Context c;
    return c;
}

} // namespace

SoundOutcome PlaySoundFile(const std::string& path, std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex);
    Context& c = context();
    if (c.noDevice)
        return SoundOutcome::NoDevice;
    if (!c.ctx) {
        c.noDevice = true;
        if (error)
            *error = ca_strerror(c.createError);
        return SoundOutcome::NoDeviceFound;
    }
    ca_context_cancel(c.ctx, kSoundId);
    std::string alsaText;
    TakeAlsaError(alsaText); // what came before this call is not its own
    const int rc = ca_context_play(c.ctx, kSoundId, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
    if (rc == CA_SUCCESS)
        return SoundOutcome::Started;
    // No output module to play through, or the device layer's own error on opening its
    // output: there is no device to play on.
    const bool noDeviceToPlayOn = TakeAlsaError(alsaText) || rc == CA_ERROR_NODRIVER;
    if (error)
        *error = alsaText.empty() ? std::string(ca_strerror(rc)) : alsaText + " (" + ca_strerror(rc) + ")";
    if (!noDeviceToPlayOn)
        return SoundOutcome::Failed;
    c.noDevice = true;
    return SoundOutcome::NoDeviceFound;
}

} // namespace platform
