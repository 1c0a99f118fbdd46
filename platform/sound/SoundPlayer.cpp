#include "platform/sound/SoundPlayer.h"

#include <canberra.h>

#include <mutex>

namespace platform {

namespace {

constexpr uint32_t kSoundId = 1;

struct Context {
    ca_context* ctx = nullptr;
    int createError = 0;
    Context() { createError = ca_context_create(&ctx); }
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

bool PlaySoundFile(const std::string& path, std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex);
    Context& c = context();
    if (!c.ctx) {
        if (error)
            *error = ca_strerror(c.createError);
        return false;
    }
    ca_context_cancel(c.ctx, kSoundId);
    const int rc = ca_context_play(c.ctx, kSoundId, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
    if (rc != CA_SUCCESS) {
        if (error)
            *error = ca_strerror(rc);
        return false;
    }
    return true;
}

} // namespace platform
