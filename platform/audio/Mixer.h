#pragma once
// The software mixer under the audio device: voices of decoded clips summed into the device's
// buffer, signed 16-bit interleaved samples. It knows nothing of SDL so that it can be driven
// directly; its owner serialises every call with the device's callback.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct MixVoice {
    int id = 0;
    const void* owner = nullptr;   // who started it (closing one mixer user drops its voices)
    const void* source = nullptr;  // the clip whose samples it reads (a freed clip drops them)
    const int16_t* data = nullptr; // frames of `channels` samples, interleaved
    size_t frames = 0;
    int channels = 0;    // the mixer's count, or 1: a mono clip plays on every channel; 0: the mixer's
    size_t position = 0; // next frame to play
    int gain = 0;        // 0..kUnity; 0 plays nothing but keeps time
    bool looping = false;
};

class Mixer {
public:
    static constexpr int kUnity = 1 << 16;
    // The fixed-point gain of a volume (clamped to 0..1); muted is 0.
    static int Gain(float volume, bool muted);

    explicit Mixer(int channels);
    int channels() const { return m_channels; }

    void Add(const MixVoice& v);
    void Remove(int id);
    void RemoveOwner(const void* owner);
    void RemoveSource(const void* source);
    void SetGain(int id, int gain);
    // Present and not yet run out.
    bool Playing(int id) const;
    const std::vector<MixVoice>& voices() const { return m_voices; }

    // Writes `frames` frames of the voices' sum, clamped, into `out`; voices that run out
    // are dropped, looping ones wrap to their start.
    void Mix(int16_t* out, size_t frames);

private:
    int m_channels;
    std::vector<MixVoice> m_voices;
};

} // namespace platform
