/*
 * Sums the current voices into the device's 16-bit buffer, a chunk at a time. Each voice carries
 * its own read position, which a mixing pass advances even at zero gain, so a muted voice stays in
 * time. Samples add up in 32-bit accumulators and are clamped only once all voices are in. There
 * is no locking here: the voice list is shared by every call, so the owner must serialise them.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace platform {
namespace {

// Samples summed per pass, on the stack: the callback must not allocate.
constexpr size_t kChunkSamples = 2048;

// An empty looping voice counts as ended too, since it could never advance.
bool Ended(const MixVoice& v) {
    return v.position >= v.frames && (!v.looping || v.frames == 0);
}

void Accumulate(MixVoice& v, int32_t* acc, size_t frames, size_t channels) {
    const bool mono = v.channels == 1 && channels > 1;
    const size_t stride = mono ? 1 : channels;
    size_t at = 0;
    while (at < frames) {
        if (v.position >= v.frames) {
            if (!v.looping || v.frames == 0) {
                return;
            }
            // With 100 looping frames, position 90 and 30 wanted, the first turn takes 10, this
            // wraps, and the second takes 20.
            v.position = 0;
        }
        const size_t take = std::min(frames - at, v.frames - v.position);
        if (v.gain > 0 && mono) {
            const int16_t* src = v.data + v.position;
            int32_t* dst = acc + at * channels;
            for (size_t f = 0; f < take; ++f) {
                // Gain is 16.16 fixed point: at 32768 a sample of 1000 adds 500. Unity skips the
                // multiplication.
                const int32_t sample = v.gain == Mixer::kUnity ? src[f] : (src[f] * v.gain) >> 16;
                for (size_t c = 0; c < channels; ++c) {
                    dst[f * channels + c] += sample;
                }
            }
        } else if (v.gain > 0) {
            const int16_t* src = v.data + v.position * stride;
            int32_t* dst = acc + at * channels;
            const size_t count = take * channels;
            if (v.gain == Mixer::kUnity) {
                for (size_t i = 0; i < count; ++i) {
                    dst[i] += src[i];
                }
            } else {
                for (size_t i = 0; i < count; ++i) {
                    dst[i] += (src[i] * v.gain) >> 16;
                }
            }
        }
        v.position += take;
        at += take;
    }
}

} // namespace

int Mixer::Gain(float volume, bool muted) {
    if (muted || !(volume > 0)) { // NaN plays nothing
        return 0;
    }
    // Adding 0.5 rounds to nearest: volume 0.5 gives 32768.
    return static_cast<int>(std::min(volume, 1.0f) * kUnity + 0.5f);
}

Mixer::Mixer(int channels) : m_channels(std::clamp(channels, 1, 8)) {
    m_voices.reserve(64);
}

void Mixer::Add(const MixVoice& v) {
    m_voices.push_back(v);
}

void Mixer::Remove(int id) {
    std::erase_if(m_voices, [id](const MixVoice& v) { return v.id == id; });
}

void Mixer::RemoveOwner(const void* owner) {
    std::erase_if(m_voices, [owner](const MixVoice& v) { return v.owner == owner; });
}

void Mixer::RemoveSource(const void* source) {
    std::erase_if(m_voices, [source](const MixVoice& v) { return v.source == source; });
}

void Mixer::SetGain(int id, int gain) {
    for (MixVoice& v : m_voices) {
        if (v.id == id) {
            v.gain = std::clamp(gain, 0, kUnity);
        }
    }
}

bool Mixer::Playing(int id) const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [id](const MixVoice& v) { return v.id == id && !Ended(v); });
}

void Mixer::Mix(int16_t* out, size_t frames) {
    const auto channels = static_cast<size_t>(m_channels);
    // Whole frames only: 6 channels give 341 frames, using 2046 of the 2048 samples.
    const size_t chunkFrames = kChunkSamples / channels;
    std::array<int32_t, kChunkSamples> acc;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(chunkFrames, frames - done);
        const size_t count = n * channels;
        std::fill_n(acc.begin(), count, 0);
        for (MixVoice& v : m_voices) {
            Accumulate(v, acc.data(), n, channels);
        }
        int16_t* dst = out + done * channels;
        for (size_t i = 0; i < count; ++i) {
            // Clamping the finished sum lets voices cancel first: 30000 + 30000 - 30000 stays
            // 30000.
            dst[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], std::numeric_limits<int16_t>::min(),
                                                              std::numeric_limits<int16_t>::max()));
        }
        done += n;
    }
    // Runs after the last chunk; until then a finished voice just adds nothing.
    std::erase_if(m_voices, Ended);
}

} // namespace platform
