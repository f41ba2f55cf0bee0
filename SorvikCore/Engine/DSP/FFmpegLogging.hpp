#pragma once

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

// FFmpeg's failures reach callers as errors with its reason; its own log would
// only repeat them (and chatter about encoder statistics) on standard error.
inline void silenceFFmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}
