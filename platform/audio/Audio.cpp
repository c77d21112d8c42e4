#include "platform/audio/Audio.h"

#include "platform/assets/JsonReader.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Vorbis.h"
#include "platform/loop/Engine.h"
#include "platform/loop/StartupLog.h"
#include "platform/scene/Scene.h"
#include "platform/services/Log.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

// Sections: WAV header, late files, device, AudioClip, Audio (device, voices, record),
// AudioSource, page exports.

#ifdef __EMSCRIPTEN__
extern "C" {
// In web/library.js: fetches `url` once the first board is up and writes it to `path`.
void pf_js_fetch_later(const char* url, const char* path);
}
#endif

namespace platform {
namespace {

// Plays kept for TakePlayed when nobody takes them (a normal run), so they cannot pile up.
constexpr size_t kMaxPlayed = 1024;

int NextVoiceId() {
    static int next = 0;
    next = next == std::numeric_limits<int>::max() ? 1 : next + 1;
    return next;
}

// ---- WAV header ---------------------------------------------------------------------------

uint32_t Le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::optional<double> WavDuration(std::string_view bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<double> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return fail("not a WAV file (no RIFF WAVE header)");
    }
    uint32_t byteRate = 0;
    for (std::size_t at = 12;;) {
        if (bytes.size() - at < 8) {
            return fail("no sample data");
        }
        const std::string_view id = bytes.substr(at, 4);
        const uint32_t size = Le32(p + at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16) {
                return fail("damaged format header");
            }
            const unsigned channels = p[body + 2] | p[body + 3] << 8;
            const uint32_t rate = Le32(p + body + 4);
            byteRate = Le32(p + body + 8);
            const unsigned blockAlign = p[body + 12] | p[body + 13] << 8;
            if (channels == 0 || rate == 0 || byteRate == 0 || blockAlign == 0) {
                return fail("damaged format header (no channels, rate or frame size)");
            }
        } else if (id == "data") {
            if (byteRate == 0) {
                return fail("sample data before a valid format header");
            }
            // Streaming writers leave the size open; the file's end is the truth.
            const uint64_t length = std::min<uint64_t>(size, available);
            if (length == 0) {
                return fail("holds no samples");
            }
            return static_cast<double>(length) / byteRate;
        }
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        if (next > bytes.size()) {
            return fail("no sample data");
        }
        at = static_cast<std::size_t>(next);
    }
}

std::optional<double> ClipDuration(std::string_view bytes, std::string* error) {
    if (LooksLikeOgg(bytes)) {
        return VorbisDuration(bytes, error);
    }
    if (bytes.substr(0, 4) == "RIFF") {
        return WavDuration(bytes, error);
    }
    if (error) {
        *error = "neither a WAV nor an Ogg Vorbis file";
    }
    return std::nullopt;
}

std::optional<std::string> ReadClipFile(const std::string& path, std::string* error) {
    std::string why;
    auto bytes = ReadFileLimited(path, kMaxClipBytes, &why);
    if (!bytes && error) {
        // The caller names the file.
        *error = why.starts_with(path + ": ") ? why.substr(path.size() + 2) : why;
    }
    return bytes;
}

// ---- late files ---------------------------------------------------------------------------

namespace {

std::vector<std::string>& Later() {
    static std::vector<std::string> list = [] {
        std::vector<std::string> out;
#ifdef PEBBLEFORD_LATE_SOUNDS
        // The page build's list, separated by ';'.
        std::string_view all = PEBBLEFORD_LATE_SOUNDS;
        while (!all.empty()) {
            const auto end = std::min(all.find(';'), all.size());
            if (end > 0) {
                out.emplace_back(all.substr(0, end));
            }
            all.remove_prefix(std::min(end + 1, all.size()));
        }
#endif
        return out;
    }();
    return list;
}

// The late file's name relative to the resources, if `path` is one.
std::optional<std::string> LateName(std::string_view path) {
    for (const std::string& rel : Later()) {
        if (path == rel ||
            (path.size() > rel.size() && path.ends_with(rel) && path[path.size() - rel.size() - 1] == '/')) {
            return rel;
        }
    }
    return std::nullopt;
}

// Late files the page could not fetch, with the reason.
std::map<std::string, std::string>& Unavailable() {
    static std::map<std::string, std::string> paths;
    return paths;
}

// Every Audio alive: a late file's arrival starts the clips waiting in any of them.
std::vector<Audio*>& LiveAudios() {
    static auto* list = new std::vector<Audio*>;
    return *list;
}

} // namespace

bool ArrivesLater(std::string_view path) {
    return LateName(path).has_value();
}

void SetArrivingLater(std::vector<std::string> relatives) {
    Later() = std::move(relatives);
    Unavailable().clear();
}

namespace {

// ---- device -------------------------------------------------------------------------------

constexpr int kRate = 44100; // the clips' own rate: no resampling where the device takes it
constexpr int kChannels = 2;
// Frames per callback: 46 ms at 44.1 kHz, so the audio thread wakes about 22 times a second
// (1024 woke it 43 times). A tap's sound starts within one or two such periods, which still
// reads as at once; 4096 would let it lag by up to a fifth of a second.
constexpr int kDeviceFrames = 2048;

// The process's one device, shared by every Audio that opened it (two engines in one process)
// and counted by them. Main thread only, except the mixer, which the callback also uses:
// every touch of the mixer from the main thread holds the device lock.
struct Device {
    SDL_AudioDeviceID id = 0;
    int rate = 0;
    int users = 0;
    int held = 0;        // users holding it paused
    bool paused = false; // as last set
    // While paused the main thread holds the device's lock: SDL's audio thread, which keeps
    // running for a paused device, then sleeps on it instead of waking for every buffer.
    bool locked = false;
    std::unique_ptr<Mixer> mixer;
};

Device& Shared() {
    // Never destroyed: clips freed during exit may still ask it.
    static Device* device = new Device;
    return *device;
}

class DeviceLock {
public:
    DeviceLock() : m_id(Shared().id) { SDL_LockAudioDevice(m_id); }
    ~DeviceLock() { SDL_UnlockAudioDevice(m_id); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID m_id;
};

void SDLCALL MixCallback(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    const auto frames = static_cast<size_t>(len) / (sizeof(int16_t) * kChannels);
    mixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

bool AcquireDevice(std::string& error) {
    Device& d = Shared();
    if (d.users > 0) {
        ++d.users;
        return true;
    }
    // TERM and INT stay the program's: SDL's handler would make them a quit event that only
    // the game's own loops read (they install their own), so nothing else could be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    auto mixer = std::make_unique<Mixer>(kChannels);
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kDeviceFrames;
    want.callback = MixCallback;
    want.userdata = mixer.get();
    SDL_AudioSpec got{};
    // A device at another rate gets each clip resampled once, when it is decoded.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    d.id = id;
    d.rate = got.freq;
    d.mixer = std::move(mixer);
    d.users = 1;
    // Opened paused, and kept so until something is heard: an idle game wakes no thread.
    d.paused = true;
    SDL_LockAudioDevice(id);
    d.locked = true;
    return true;
}

void ReleaseDevice() {
    Device& d = Shared();
    if (d.users == 0 || --d.users > 0) {
        return;
    }
    if (d.locked) {
        SDL_UnlockAudioDevice(d.id); // the thread must run to end
        d.locked = false;
    }
    SDL_CloseAudioDevice(d.id); // joins the audio thread: the mixer is ours alone after it
    d.id = 0;
    d.rate = 0;
    d.held = 0;
    d.paused = false;
    d.mixer.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A decoded clip longer than this is refused (ten minutes at 48 kHz).
constexpr std::size_t kMaxClipFrames = 10 * 60 * 48000;

// Decodes a WAV or Ogg Vorbis file into the device's format, except that a mono clip stays
// mono (the mixer plays it on every channel): half the memory for the music.
bool DecodeForDevice(const std::string& path, int rate, std::vector<int16_t>& out, int& channels,
                     std::string& error) {
    const auto fileBytes = ReadClipFile(path, &error);
    if (!fileBytes) {
        return false;
    }
    SDL_AudioSpec wavFormat{};
    Uint8* wav = nullptr;
    Uint32 bytes = 0;
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> owned(nullptr, SDL_FreeWAV);
    std::optional<DecodedVorbis> vorbis;
    if (LooksLikeOgg(*fileBytes)) {
        vorbis = DecodeVorbis(*fileBytes, kMaxClipFrames, &error);
        if (!vorbis) {
            return false;
        }
        if (vorbis->channels > 8) {
            error = "too many channels (" + std::to_string(vorbis->channels) + ")";
            return false;
        }
        wavFormat.format = AUDIO_S16SYS;
        wavFormat.channels = static_cast<Uint8>(vorbis->channels);
        wavFormat.freq = vorbis->rate;
        wav = reinterpret_cast<Uint8*>(vorbis->samples.data());
        bytes = static_cast<Uint32>(vorbis->samples.size() * sizeof(int16_t));
    } else {
        SDL_RWops* file = SDL_RWFromConstMem(fileBytes->data(), static_cast<int>(fileBytes->size()));
        if (!file) {
            error = SDL_GetError();
            return false;
        }
        const bool loaded = SDL_LoadWAV_RW(file, 0, &wavFormat, &wav, &bytes) != nullptr;
        SDL_RWclose(file);
        if (!loaded) {
            error = SDL_GetError();
            return false;
        }
        owned.reset(wav);
    }
    // SDL_AudioCVT rather than SDL_AudioStream: this SDL's stream drops the last 1024 frames
    // of a resampled clip.
    SDL_AudioCVT cvt;
    channels = wavFormat.channels == 1 ? 1 : kChannels;
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS, channels,
                          rate) < 0) {
        error = std::string("cannot convert its samples: ") + SDL_GetError();
        return false;
    }
    const size_t frameBytes = SDL_AUDIO_BITSIZE(wavFormat.format) / 8 * wavFormat.channels;
    const size_t inBytes = frameBytes == 0 ? 0 : bytes / frameBytes * frameBytes;
    if (inBytes > static_cast<size_t>(std::numeric_limits<int>::max() / std::max(cvt.len_mult, 1))) {
        error = "too long to convert (" + std::to_string(bytes) + " bytes of samples)";
        return false;
    }
    // Converted in place: room for the largest stage of the conversion, in whole samples.
    std::vector<int16_t> buffer((inBytes * static_cast<size_t>(cvt.len_mult) + 1) / sizeof(int16_t) + 1);
    if (inBytes == 0) {
        error = "holds no samples";
        return false;
    }
    std::memcpy(buffer.data(), wav, inBytes);
    cvt.buf = reinterpret_cast<Uint8*>(buffer.data());
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed && inBytes > 0 && SDL_ConvertAudio(&cvt) < 0) {
        error = std::string("cannot convert its samples: ") + SDL_GetError();
        return false;
    }
    const size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : inBytes;
    const auto perFrame = static_cast<size_t>(channels);
    buffer.resize(outBytes / sizeof(int16_t) / perFrame * perFrame); // whole frames
    if (buffer.empty()) {
        error = "holds no whole sample frame";
        return false;
    }
    buffer.shrink_to_fit();
    out = std::move(buffer);
    return true;
}

} // namespace

// ---- AudioClip ----------------------------------------------------------------------------

AudioClip::~AudioClip() {
    for (Audio* audio : LiveAudios()) {
        audio->ForgetWaiting(this);
    }
    if (m_rate != 0 && Shared().mixer) {
        DeviceLock lock;
        Shared().mixer->RemoveSource(this);
    }
}

// ---- Audio: device ------------------------------------------------------------------------

Audio::Audio() {
    m_clock = [start = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    LiveAudios().push_back(this);
}

Audio::~Audio() {
    Close();
    std::erase(LiveAudios(), this);
}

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
    std::string error;
    if (!AcquireDevice(error)) {
        // No sound card: the dummy driver still mixes, so voices end as they would aloud.
        // The hint must override, or an SDL_AUDIODRIVER naming the failed driver wins.
        Log::Debug("audio: no sound device (" + error + "), using the dummy driver");
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!AcquireDevice(error)) {
            Log::Debug("audio: cannot open any audio driver (" + error + "), playing silently");
            return;
        }
    }
    m_open = true;
}

void Audio::OpenSilent() {
    Close();
    m_tried = true;
}

void Audio::Close() {
    if (!m_open) {
        return;
    }
    {
        // Only our own voices: another Audio may share the device.
        DeviceLock lock;
        Shared().mixer->RemoveOwner(this);
    }
    if (m_held) {
        --Shared().held;
        m_held = false;
    }
    m_voices.clear();
    UpdateDevice();
    ReleaseDevice();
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
        const Device& d = Shared();
        if (clip->m_rate != d.rate) {
            std::vector<int16_t> samples;
            int channels = 0;
            std::string error;
            {
                StartupPhase phase("sound-decode");
                if (!DecodeForDevice(clip->m_path, d.rate, samples, channels, error)) {
                    return fail(error);
                }
            }
            {
                DeviceLock lock; // nothing may still read the samples being replaced
                d.mixer->RemoveSource(clip);
            }
            clip->m_samples = std::move(samples);
            clip->m_rate = d.rate;
            clip->m_channels = channels;
            clip->m_length = static_cast<float>(
                static_cast<double>(clip->m_samples.size() / static_cast<size_t>(channels)) / d.rate);
            clip->m_measured = true;
        }
        return true;
    }
    if (!clip->m_measured) {
        std::string error;
        const auto bytes = ReadClipFile(clip->m_path, &error);
        const auto length = bytes ? ClipDuration(*bytes, &error) : std::nullopt;
        if (!length) {
            return fail(error);
        }
        clip->m_length = static_cast<float>(*length);
        clip->m_measured = true;
    }
    return true;
}

Audio::Readiness Audio::Prepare(AudioClip* clip, bool looping) {
    if (clip->m_failed) {
        return Readiness::Failed;
    }
    if (clip->m_decoding.valid()) {
        return Readiness::Waiting;
    }
    if (const auto name = LateName(clip->m_path)) {
        if (const auto it = Unavailable().find(clip->m_path); it != Unavailable().end()) {
            clip->m_failed = true;
            Log::Error("audio: cannot read " + clip->m_path + ": " + it->second);
            return Readiness::Failed;
        }
        std::error_code ec;
        if (!std::filesystem::exists(clip->m_path, ec)) {
            if (!clip->m_requested) {
                clip->m_requested = true;
#ifdef __EMSCRIPTEN__
                pf_js_fetch_later(name->c_str(), clip->m_path.c_str());
#endif
            }
            return Readiness::Waiting;
        }
    }
#ifndef __EMSCRIPTEN__
    if (looping && m_loopsInBackground && m_open && clip->m_rate != Shared().rate) {
        // The music is long to decode: the stage shows meanwhile, and it starts when ready.
        clip->m_decoding = std::async(std::launch::async, [path = clip->m_path, rate = Shared().rate] {
            AudioClip::Decoded out;
            out.rate = rate;
            if (!DecodeForDevice(path, rate, out.samples, out.channels, out.error)) {
                out.samples.clear();
                out.rate = 0;
            }
            return out;
        });
        return Readiness::Waiting;
    }
#else
    (void)looping;
#endif
    return Decode(clip) ? Readiness::Ready : Readiness::Failed;
}

void Audio::Poll() {
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        AudioClip* clip = it->waiting;
        if (!clip || !clip->m_decoding.valid() ||
            clip->m_decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        AudioClip::Decoded done = clip->m_decoding.get();
        if (done.rate == 0) {
            clip->m_failed = true;
            Log::Error("audio: cannot read " + clip->m_path + ": " + done.error);
        } else if (m_open) {
            {
                DeviceLock lock;
                Shared().mixer->RemoveSource(clip);
            }
            clip->m_samples = std::move(done.samples);
            clip->m_rate = done.rate;
            clip->m_channels = done.channels;
            clip->m_length = static_cast<float>(
                static_cast<double>(clip->m_samples.size() / static_cast<size_t>(done.channels)) / done.rate);
            clip->m_measured = true;
        }
        // Every voice waiting for this clip starts (or goes, when it failed).
        for (auto& v : m_voices) {
            if (v.waiting == clip) {
                v.waiting = nullptr;
                if (!clip->m_failed && m_open && clip->m_rate == Shared().rate) {
                    Start(v, clip);
                }
            }
        }
        it = m_voices.begin();
    }
    DropFinished();
    UpdateDevice();
}

bool Audio::HasPending() const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const Voice& v) { return v.waiting && v.waiting->m_decoding.valid(); });
}

double Audio::QuietIn() const {
    if (!m_open) {
        return -1;
    }
    const double now = Now();
    double last = -1;
    DeviceLock lock;
    for (const MixVoice& m : Shared().mixer->voices()) {
        if (m.owner != this || (m.looping && m.gain <= 0)) {
            continue;
        }
        if (m.looping) {
            return -1; // heard until stopped or muted
        }
        for (const Voice& v : m_voices) {
            if (v.id == m.id) {
                last = std::max(last, std::max(0.0, v.start + v.length - now));
            }
        }
    }
    return last;
}

void Audio::SetHeld(bool held) {
    if (held == m_held || !m_open) {
        m_held = held && m_open;
        return;
    }
    m_held = held;
    Shared().held += held ? 1 : -1;
    UpdateDevice();
}

bool Audio::DeviceRunning() const {
    return m_open && !Shared().paused;
}

void Audio::UpdateDevice() {
    if (!m_open) {
        return;
    }
    Device& d = Shared();
    bool heard = false;
    {
        DeviceLock lock;
        // A muted one-shot still runs its course (its end is awaited); a muted loop is silence.
        for (const MixVoice& m : d.mixer->voices()) {
            heard = heard || m.gain > 0 || !m.looping;
        }
    }
    const bool pause = d.held > 0 || !heard;
    if (pause != d.paused) {
        d.paused = pause;
        if (!pause && d.locked) {
            SDL_UnlockAudioDevice(d.id);
            d.locked = false;
        }
        SDL_PauseAudioDevice(d.id, pause ? 1 : 0);
        if (pause) {
            SDL_LockAudioDevice(d.id);
            d.locked = true;
        }
    }
}

void Audio::Start(Voice& v, AudioClip* clip) {
    v.start = Now();
    v.length = clip->m_length;
    if (m_open) {
        MixVoice mix;
        mix.id = v.id;
        mix.owner = this;
        mix.source = clip;
        mix.data = clip->m_samples.data();
        mix.frames = clip->m_samples.size() / static_cast<size_t>(clip->m_channels);
        mix.channels = clip->m_channels;
        mix.gain = Mixer::Gain(v.volume, v.muted);
        mix.looping = v.looping;
        {
            DeviceLock lock;
            Shared().mixer->Add(mix);
        }
        UpdateDevice();
    }
}

void Audio::ForgetWaiting(const AudioClip* clip) {
    std::erase_if(m_voices, [clip](const Voice& v) { return v.waiting == clip; });
}

int Audio::PlayVoice(AudioClip* clip, bool looping, float volume, bool muted) {
    if (!clip) {
        return 0;
    }
    const Readiness readiness = Prepare(clip, looping);
    // A one-shot that came late would sound out of its moment.
    if (readiness == Readiness::Failed || (readiness == Readiness::Waiting && !looping)) {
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
    v.volume = volume;
    v.looping = looping;
    v.muted = muted;
    if (readiness == Readiness::Waiting) {
        v.start = Now();
        v.waiting = clip;
    } else {
        Start(v, clip);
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
    if (m_open) {
        {
            DeviceLock lock;
            Shared().mixer->Remove(it->id);
        }
        m_voices.erase(it);
        UpdateDevice();
        return;
    }
    m_voices.erase(it);
}

void Audio::SetVoiceMuted(int voice, bool muted) {
    Voice* v = Find(voice);
    if (!v) {
        return;
    }
    v->muted = muted;
    if (m_open) {
        {
            DeviceLock lock;
            Shared().mixer->SetGain(v->id, Mixer::Gain(v->volume, muted));
        }
        UpdateDevice();
    }
}

bool Audio::IsVoicePlaying(int voice, double now) const {
    const Voice* v = Find(voice);
    return v && Sounding(*v, now);
}

bool Audio::Sounding(const Voice& v, double now) const {
    if (v.waiting) {
        return true;
    }
    if (m_open) {
        DeviceLock lock;
        return Shared().mixer->Playing(v.id);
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
    if (m_open) {
        DeviceLock lock;
        const Mixer& mixer = *Shared().mixer;
        std::erase_if(m_voices, [&](const Voice& v) { return !v.waiting && !mixer.Playing(v.id); });
        return;
    }
    const double now = Now();
    std::erase_if(m_voices, [&](const Voice& v) { return !Sounding(v, now); });
}

std::vector<Audio::DeviceVoice> Audio::DeviceVoices() const {
    std::vector<DeviceVoice> out;
    if (!m_open) {
        return out;
    }
    DeviceLock lock;
    for (const MixVoice& v : Shared().mixer->voices()) {
        if (v.owner == this) {
            out.push_back({v.id, static_cast<float>(v.gain) / Mixer::kUnity, v.looping});
        }
    }
    return out;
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

// ---- late files: arrival ------------------------------------------------------------------

void ClipFileArrived(const std::string& path) {
    for (Audio* audio : LiveAudios()) {
        auto& voices = audio->m_voices;
        for (auto it = voices.begin(); it != voices.end();) {
            AudioClip* clip = it->waiting;
            if (!clip || clip->m_path != path) {
                ++it;
                continue;
            }
            it->waiting = nullptr;
            if (audio->Decode(clip)) {
                audio->Start(*it, clip);
                ++it;
            } else {
                it = voices.erase(it); // Decode said why, once
            }
        }
    }
}

void ClipFileUnavailable(const std::string& path, const std::string& why) {
    Unavailable()[path] = why;
    for (Audio* audio : LiveAudios()) {
        std::erase_if(audio->m_voices, [&](const Audio::Voice& v) {
            if (!v.waiting || v.waiting->m_path != path) {
                return false;
            }
            if (!v.waiting->m_failed) {
                v.waiting->m_failed = true;
                Log::Error("audio: cannot read " + path + ": " + why);
            }
            return true;
        });
    }
}

} // namespace platform

// ---- page exports ---------------------------------------------------------------------------

#ifdef __EMSCRIPTEN__
extern "C" {
EMSCRIPTEN_KEEPALIVE void pf_audio_arrived(const char* path) {
    platform::ClipFileArrived(path);
}
EMSCRIPTEN_KEEPALIVE void pf_audio_unavailable(const char* path, const char* why) {
    platform::ClipFileUnavailable(path, why);
}
}
#endif
