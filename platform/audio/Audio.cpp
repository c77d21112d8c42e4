#include "platform/audio/Audio.h"

#include <cstdlib>
#include <filesystem>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/services/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>

// Sections: WAV header, AudioClip, Audio (device, voices, record), AudioSource.

namespace platform {
namespace {

constexpr int kMinChannels = 32;
// Plays kept for TakePlayed when nobody takes them (a normal run), so they cannot pile up.
constexpr size_t kMaxPlayed = 1024;

// The mixer's channels are shared by every Audio in the process, so ownership and voice ids
// are too: a channel freed by one voice and reused by another must not revive the first.
std::vector<int>& ChannelOwners() {
    static std::vector<int> owners;
    return owners;
}

int NextVoiceId() {
    static int next = 0;
    next = next == std::numeric_limits<int>::max() ? 1 : next + 1;
    return next;
}

bool OwnsChannel(int channel, int voice) {
    auto& owners = ChannelOwners();
    return channel >= 0 && static_cast<size_t>(channel) < owners.size() && owners[channel] == voice;
}

void SetOwner(int channel, int voice) {
    auto& owners = ChannelOwners();
    if (static_cast<size_t>(channel) >= owners.size()) {
        owners.resize(channel + 1, 0);
    }
    owners[channel] = voice;
}

int MixVolume(float volume, bool muted) {
    if (muted) {
        return 0;
    }
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

// ---- WAV header ---------------------------------------------------------------------------

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The duration of a RIFF WAVE file from its header alone, without decoding the samples.
std::optional<double> ReadWavLength(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    in.seekg(0);

    std::array<unsigned char, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size()) ||
        std::string_view(reinterpret_cast<char*>(riff.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<char*>(riff.data()) + 8, 4) != "WAVE") {
        error = "not a WAV file";
        return std::nullopt;
    }
    uint32_t byteRate = 0;
    for (;;) {
        std::array<unsigned char, 8> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
            error = "no sample data";
            return std::nullopt;
        }
        const std::string_view id(reinterpret_cast<char*>(head.data()), 4);
        const uint32_t size = Le32(head.data() + 4);
        const auto bodyStart = static_cast<uint64_t>(in.tellg());
        if (id == "fmt ") {
            std::array<unsigned char, 16> fmt{};
            if (size < fmt.size() || !in.read(reinterpret_cast<char*>(fmt.data()), fmt.size())) {
                error = "damaged format header";
                return std::nullopt;
            }
            byteRate = Le32(fmt.data() + 8);
        } else if (id == "data") {
            if (byteRate == 0) {
                error = "sample data before a valid format header";
                return std::nullopt;
            }
            // Streaming writers leave the size open; the file's end is the truth.
            const uint64_t available = fileSize - bodyStart;
            return static_cast<double>(std::min<uint64_t>(size, available)) / byteRate;
        }
        in.seekg(static_cast<std::streamoff>(bodyStart + size + (size & 1)));
    }
}

} // namespace

// ---- AudioClip ----------------------------------------------------------------------------

AudioClip::~AudioClip() {
    if (m_chunk) {
        Mix_FreeChunk(static_cast<Mix_Chunk*>(m_chunk));
    }
}

// ---- Audio: device ------------------------------------------------------------------------

Audio::Audio() {
    m_clock = [start = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

Audio::~Audio() {
    Close();
}

namespace {
bool TryOpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}
} // namespace

#ifndef __EMSCRIPTEN__
namespace {
// Whether this machine has anything to play sound on: a sound card, or a sound server of the
// user's session. Without either, probing the default driver only prints the driver's noise.
bool SoundDeviceLikely() {
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec)) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        return false;
    }
    const std::filesystem::path dir(runtime);
    return std::filesystem::exists(dir / "pulse" / "native", ec) ||
           std::filesystem::exists(dir / "pipewire-0", ec);
}
} // namespace
#endif

void Audio::Open() {
    if (m_tried) {
        return;
    }
    m_tried = true;
#ifndef __EMSCRIPTEN__
    // A browser always has Web Audio; there is no device file to look for.
    if (!std::getenv("SDL_AUDIODRIVER") && !SoundDeviceLikely()) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
#endif
    if (!TryOpenDevice()) {
        // No sound card: the dummy driver still mixes, so voices end as they would aloud.
        // The hint must override, or an SDL_AUDIODRIVER naming the failed driver wins.
        Log::Debug(std::string("audio: no sound device (") + Mix_GetError() + "), using the dummy driver");
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!TryOpenDevice()) {
            Log::Debug(std::string("audio: cannot open any audio driver (") + Mix_GetError() +
                       "), playing silently");
            return;
        }
    }
    m_open = true;
    if (Mix_AllocateChannels(-1) < kMinChannels) {
        Mix_AllocateChannels(kMinChannels);
    }
}

void Audio::OpenSilent() {
    Close();
    m_tried = true;
}

void Audio::Close() {
    if (!m_open) {
        return;
    }
    // Only our own channels: another Audio may share the mixer.
    for (const Voice& v : m_voices) {
        if (OwnsChannel(v.channel, v.id)) {
            Mix_HaltChannel(v.channel);
            SetOwner(v.channel, 0);
        }
    }
    m_voices.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_open = false;
}

// ---- Audio: voices ------------------------------------------------------------------------

bool Audio::Decode(AudioClip* clip) {
    if (clip->m_failed) {
        return false;
    }
    auto fail = [clip](const std::string& why) {
        clip->m_failed = true;
        Log::Error("audio: cannot read " + clip->m_path + ": " + why);
        return false;
    };
    if (m_open) {
        if (!clip->m_chunk) {
            SDL_RWops* file = SDL_RWFromFile(clip->m_path.c_str(), "rb");
            if (!file) {
                return fail(SDL_GetError());
            }
            // We close the file ourselves: the mixer leaks it on some malformed files.
            Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
            SDL_RWclose(file);
            if (!chunk) {
                return fail(Mix_GetError());
            }
            clip->m_chunk = chunk;
            int freq = 0;
            int channels = 0;
            Uint16 format = 0;
            if (Mix_QuerySpec(&freq, &format, &channels) != 0 && freq > 0 && channels > 0) {
                const int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
                clip->m_length = static_cast<float>(static_cast<double>(chunk->alen) / frameBytes / freq);
                clip->m_measured = true;
            }
        }
        return true;
    }
    if (!clip->m_measured) {
        std::string error;
        const auto length = ReadWavLength(clip->m_path, error);
        if (!length) {
            return fail(error);
        }
        clip->m_length = static_cast<float>(*length);
        clip->m_measured = true;
    }
    return true;
}

int Audio::StartChannel(AudioClip* clip, bool looping, int volume) {
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) {
        const int count = Mix_AllocateChannels(-1);
        Mix_AllocateChannels(count * 2);
        channel = count;
    }
    // Volume first, so the first samples already come out at the right level.
    Mix_Volume(channel, volume);
    if (Mix_PlayChannel(channel, static_cast<Mix_Chunk*>(clip->m_chunk), looping ? -1 : 0) < 0) {
        Log::Debug("audio: cannot play " + clip->m_path + ": " + Mix_GetError());
        return -1;
    }
    return channel;
}

int Audio::PlayVoice(AudioClip* clip, bool looping, float volume, bool muted) {
    if (!clip || !Decode(clip)) {
        return 0;
    }
    m_played.push_back(clip->m_path);
    if (m_played.size() > kMaxPlayed) {
        m_played.erase(m_played.begin(), m_played.begin() + kMaxPlayed / 2);
    }
    if (m_listener) {
        m_listener(clip->m_path);
    }
    DropFinished();

    Voice v;
    v.id = NextVoiceId();
    v.start = Now();
    v.length = clip->m_length;
    v.volume = volume;
    v.looping = looping;
    v.muted = muted;
    if (m_open) {
        v.channel = StartChannel(clip, looping, MixVolume(volume, muted));
        if (v.channel < 0) {
            return 0;
        }
        SetOwner(v.channel, v.id);
    }
    m_voices.push_back(v);
    return v.id;
}

void Audio::StopVoice(int voice) {
    auto it =
        std::find_if(m_voices.begin(), m_voices.end(), [voice](const Voice& v) { return v.id == voice; });
    if (it == m_voices.end()) {
        return;
    }
    if (m_open && OwnsChannel(it->channel, it->id)) {
        Mix_HaltChannel(it->channel);
        SetOwner(it->channel, 0);
    }
    m_voices.erase(it);
}

void Audio::SetVoiceMuted(int voice, bool muted) {
    Voice* v = Find(voice);
    if (!v) {
        return;
    }
    v->muted = muted;
    if (m_open && OwnsChannel(v->channel, v->id)) {
        Mix_Volume(v->channel, MixVolume(v->volume, muted));
    }
}

bool Audio::IsVoicePlaying(int voice, double now) const {
    const Voice* v = Find(voice);
    return v && Sounding(*v, now);
}

bool Audio::Sounding(const Voice& v, double now) const {
    if (m_open) {
        return OwnsChannel(v.channel, v.id) && Mix_Playing(v.channel) != 0;
    }
    return v.looping || now < v.start + v.length;
}

Audio::Voice* Audio::Find(int voice) {
    auto it =
        std::find_if(m_voices.begin(), m_voices.end(), [voice](const Voice& v) { return v.id == voice; });
    return it == m_voices.end() ? nullptr : &*it;
}

const Audio::Voice* Audio::Find(int voice) const {
    return const_cast<Audio*>(this)->Find(voice);
}

void Audio::DropFinished() {
    const double now = Now();
    std::erase_if(m_voices, [&](const Voice& v) {
        const bool done = !Sounding(v, now);
        if (done && OwnsChannel(v.channel, v.id)) {
            SetOwner(v.channel, 0);
        }
        return done;
    });
}

// ---- Audio: record ------------------------------------------------------------------------

std::vector<std::string> Audio::TakePlayed() {
    std::vector<std::string> out;
    out.swap(m_played);
    return out;
}

// ---- AudioSource --------------------------------------------------------------------------

Audio* AudioSource::Backend() const {
    Engine* engine = nullptr;
    if (object() && object()->scene()) {
        engine = object()->scene()->engine();
    }
    if (!engine) {
        engine = Engine::Current();
    }
    return engine ? &engine->audio() : nullptr;
}

void AudioSource::SetMute(bool m) {
    m_mute = m;
    if (Audio* audio = Backend()) {
        audio->SetVoiceMuted(m_voice, m);
        for (int v : m_oneShots) {
            audio->SetVoiceMuted(v, m);
        }
    }
}

void AudioSource::Play() {
    Audio* audio = Backend();
    if (!audio) {
        return;
    }
    audio->StopVoice(m_voice);
    m_voice = clip ? audio->PlayVoice(clip, loop, volume, m_mute) : 0;
}

void AudioSource::Stop() {
    Audio* audio = Backend();
    if (!audio) {
        return;
    }
    audio->StopVoice(m_voice);
    m_voice = 0;
    for (int v : m_oneShots) {
        audio->StopVoice(v);
    }
    m_oneShots.clear();
}

void AudioSource::PlayOneShot(AudioClip* c) {
    Audio* audio = Backend();
    if (!audio || !c) {
        return;
    }
    const double now = audio->Now();
    std::erase_if(m_oneShots, [&](int v) { return !audio->IsVoicePlaying(v, now); });
    if (int v = audio->PlayVoice(c, false, volume, m_mute)) {
        m_oneShots.push_back(v);
    }
}

bool AudioSource::isPlaying() const {
    Audio* audio = Backend();
    if (!audio) {
        return false;
    }
    const double now = audio->Now();
    return audio->IsVoicePlaying(m_voice, now) ||
           std::any_of(m_oneShots.begin(), m_oneShots.end(),
                       [&](int v) { return audio->IsVoicePlaying(v, now); });
}

void AudioSource::OnDestroy() {
    Stop();
}

} // namespace platform
