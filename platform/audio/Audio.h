#pragma once
// Audio: clips (decoded WAV files), sources (an object component that plays clips), and the
// backend underneath: our own mixer in an SDL audio device's callback, or a silent backend
// when no device can be opened. Every play is also recorded so tests and the driver can see
// what sounded.

#include "platform/scene/Object.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Sound files larger than this are refused before they are read.
constexpr std::size_t kMaxClipBytes = 64u << 20;
// The length in seconds of a WAV file's samples, from its header; nullopt and *error when it is
// not a WAV file or holds no samples.
std::optional<double> WavDuration(std::string_view bytes, std::string* error);
// The same for a WAV or an Ogg Vorbis file, whichever it is.
std::optional<double> ClipDuration(std::string_view bytes, std::string* error);

// On the page, sound files that are not in its first download but fetched once the first board
// is up (the music), as paths relative to the resource folder. Until one arrives, a looping
// clip of it waits silently (and counts as playing); a one-shot of it plays nothing.
bool ArrivesLater(std::string_view path); // a relative path, or one that ends in one
// Replaces the build's list (tests).
void SetArrivingLater(std::vector<std::string> relatives);
// The page has written a late file where its clip looks for it: waiting clips start.
void ClipFileArrived(const std::string& path);
// The page could not fetch a late file: its clips report `why` once and play nothing.
void ClipFileUnavailable(const std::string& path, const std::string& why);
// The whole of a sound file, read only if it is a regular file (no link, FIFO or device).
std::optional<std::string> ReadClipFile(const std::string& path, std::string* error);

class AudioClip {
public:
    explicit AudioClip(std::string path) : m_path(std::move(path)) {}
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
    const std::string& path() const { return m_path; }
    float length() const { return m_length; } // seconds; 0 until decoded

private:
    friend class Audio;
    friend void ClipFileArrived(const std::string& path);
    friend void ClipFileUnavailable(const std::string& path, const std::string& why);
    std::string m_path;
    // Decoded on first play with a device, in its format (16-bit at m_rate, m_channels
    // interleaved: the device's, or 1 for a mono file); decoded again should a later device
    // differ.
    std::vector<int16_t> m_samples;
    int m_rate = 0;
    int m_channels = 0;
    float m_length = 0;
    bool m_measured = false;  // m_length is known
    bool m_failed = false;    // the file could not be read; reported once
    bool m_requested = false; // a late file: the page was asked for it
    // A looping clip (the music) decodes on a worker thread; its voice waits until it is done.
    struct Decoded {
        std::vector<int16_t> samples;
        int rate = 0;
        int channels = 0;
        std::string error;
    };
    std::future<Decoded> m_decoding;
};

// The mixer. One per engine.
class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the sound device; on failure falls back to the dummy driver, then to silence.
    // Never fails. Safe to call more than once. Until it is called the mixer is silent.
    void Open();
    // Stays silent (closing the device if it was open): voices then end by the clock alone,
    // which makes their timing reproducible.
    void OpenSilent();
    bool isOpen() const { return m_open; }
    // Looping clips (the music) decode on a worker thread, their voices waiting meanwhile, so
    // that starting the music costs the frame nothing (the window); off, they decode at once.
    void DecodeLoopsInBackground(bool on) { m_loopsInBackground = on; }
    // Each frame: starts the voices whose clips have finished decoding, and pauses the device
    // while nothing on it sounds (no voice, or only muted loops) so that its thread sleeps.
    void Poll();
    // A clip is still decoding for a waiting voice.
    bool HasPending() const;
    // Seconds until the last one-shot ends, when the device can pause; -1 when none.
    double QuietIn() const;
    // Holds the device paused whatever plays (a hidden or minimised window); false lets it go on.
    void SetHeld(bool held);
    // Whether the device is running now (tests, diagnostics).
    bool DeviceRunning() const;
    bool isSilent() const { return !m_open; }

    // Called by sources; `looping` plays until stopped. Returns a voice id, also when silent
    // or muted; 0 (and nothing recorded) when there is no clip or it cannot be read.
    int PlayVoice(AudioClip* clip, bool looping, float volume, bool muted);
    void StopVoice(int voice);
    void SetVoiceMuted(int voice, bool muted);
    bool IsVoicePlaying(int voice, double now) const;

    // What the device is mixing for this Audio now (tests, diagnostics); empty when silent.
    struct DeviceVoice {
        int id = 0;
        float gain = 0; // the volume, 0 when muted
        bool looping = false;
    };
    std::vector<DeviceVoice> DeviceVoices() const;

    // Everything started since the last TakePlayed, as clip paths, in order.
    std::vector<std::string> TakePlayed();
    // Notified of every play with the clip's path (tests, driver).
    void SetPlayListener(std::function<void(const std::string&)> f) { m_listener = std::move(f); }

    // Time source used to decide whether a voice is still playing when silent. The default
    // is a steady clock starting at construction.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }
    double Now() const { return m_clock ? m_clock() : 0.0; }

private:
    struct Voice {
        int id = 0;
        double start = 0;
        double length = 0;
        float volume = 1;
        bool looping = false;
        bool muted = false;
        AudioClip* waiting = nullptr; // a late file's looping clip, started when it arrives
    };
    enum class Readiness { Ready, Failed, Waiting };
    friend void ClipFileArrived(const std::string& path);
    friend void ClipFileUnavailable(const std::string& path, const std::string& why);
    friend class AudioClip;
    Readiness Prepare(AudioClip* clip, bool looping);
    void UpdateDevice();
    bool Decode(AudioClip* clip);
    void Start(Voice& v, AudioClip* clip);
    void ForgetWaiting(const AudioClip* clip);
    void Close();
    Voice* Find(int voice);
    const Voice* Find(int voice) const;
    bool Sounding(const Voice& v, double now) const;
    void DropFinished();

    bool m_open = false;
    bool m_tried = false;
    bool m_held = false;
    bool m_loopsInBackground = false;
    std::vector<Voice> m_voices;
    std::vector<std::string> m_played;
    std::function<void(const std::string&)> m_listener;
    std::function<double()> m_clock;
};

// A component that plays clips, like a speaker in the scene.
class AudioSource final : public Component {
public:
    const char* TypeName() const override { return "AudioSource"; }
    void Deserialize(const Fields& f) override; // defined with the UI fields

    bool loop = false;
    bool mute() const { return m_mute; }
    // Applies at once to everything the source is playing.
    void SetMute(bool m);
    float volume = 1; // 0..1, taken when a clip starts
    AudioClip* clip = nullptr;

    // Plays `clip` from its start, replacing the source's previous clip (one-shots go on).
    // Without a clip it only stops the previous one.
    void Play();
    // Stops the clip and the one-shots.
    void Stop();
    // Plays a clip once on top of whatever the source plays.
    void PlayOneShot(AudioClip* c);
    // The clip or any one-shot is still sounding.
    bool isPlaying() const;

    void OnDestroy() override;

private:
    Audio* Backend() const;

    int m_voice = 0;
    std::vector<int> m_oneShots;
    bool m_mute = false;
};

} // namespace platform
