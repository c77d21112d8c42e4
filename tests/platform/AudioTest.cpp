/*
 * Plays small WAV and Ogg files through the mixer and checks what it reports: voice ids, clip
 * lengths, the list of plays and the error log. Helpers write or copy the sounds into a temporary
 * directory per test. Each test first picks a backend: the silent one, where voices end by the
 * clock, or the device one, whose voices can be listed with their gains. The component tests drive
 * the same mixer through an engine advanced frame by frame. The late-file list is set by free
 * functions outside any mixer, so the test that fills it also empties it.
 */
#include "platform/audio/Audio.h"

#include "platform/loop/Engine.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Audio;
using platform::AudioClip;
using platform::AudioSource;
using platform::Log;
using platform::LogLevel;

namespace {

// The defaults give half a second: 4000 frames at 8000 Hz. Tests that write a WAV without a format
// depend on that length in their timings.
struct WavFormat {
    int rate = 8000;
    int channels = 1;
    int bits = 16;
    int frames = 4000;
    bool extraChunk = false; // a metadata chunk between the format and the samples
};

// WAV numbers are little-endian, so the low byte goes first whatever the byte order of the host.
void Put16(std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
}
void Put32(std::ofstream& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// Writes a RIFF header, a format chunk, optionally an extra chunk, then the samples. With zero
// frames the result is a valid 44-byte header with an empty sample chunk, which one test relies
// on.
void WriteWav(const fs::path& path, const WavFormat& f) {
    // Bytes for one frame across all channels: 8-bit stereo gives 2 * 8 / 8 = 2, and 16-bit mono
    // also gives 2.
    const uint32_t blockAlign = f.channels * f.bits / 8;
    const uint32_t dataSize = f.frames * blockAlign;
    // An odd-sized chunk, followed by its pad byte.
    const uint32_t extraSize = f.extraChunk ? 8 + 5 + 1 : 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte preamble. For the default format it is 4 + 24 + 0 +
    // 8 + 8000 = 8036, in a file of 8044 bytes.
    Put32(out, 4 + (8 + 16) + extraSize + (8 + dataSize));
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, static_cast<uint16_t>(f.channels));
    Put32(out, f.rate);
    Put32(out, f.rate * blockAlign);
    Put16(out, static_cast<uint16_t>(blockAlign));
    Put16(out, static_cast<uint16_t>(f.bits));
    if (f.extraChunk) {
        out.write("note", 4);
        // The chunk size says 5 although 6 bytes follow, because RIFF does not count the pad byte.
        // A reader that fails to round up to an even offset would miss the sample chunk.
        Put32(out, 5);
        out.write("tests", 5);
        out.put('\0');
    }
    out.write("data", 4);
    Put32(out, dataSize);
    // A quiet square wave, 100 Hz.
    for (int i = 0; i < f.frames; ++i) {
        // Each half-wave lasts 1/200 s. At 8000 Hz frames 0 to 39 give 0 (high), frames 40 to 79
        // give 1 (low), and so on.
        const bool high = (i * 200 / f.rate) % 2 == 0;
        for (int c = 0; c < f.channels; ++c) {
            if (f.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so these are 8 above and 8
                // below it; 16-bit samples are signed around 0.
                out.put(static_cast<char>(high ? 136 : 120));
            } else {
                Put16(out, static_cast<uint16_t>(high ? 2000 : -2000));
            }
        }
    }
}

// Gives each test its own directory and captures error log lines for the length of the test. Clips
// are created in the test body, so they are gone before TearDown deletes their files.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name
        // separates the tests within one process.
        m_dir = fs::temp_directory_path() / ("pf-audio-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        // SetSink hands back the sink it replaces, which is kept for TearDown. Lines below Error
        // are dropped, so an empty list means no errors, not that nothing was logged.
        m_oldSink = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) {
                errors.emplace_back(line);
            }
        });
    }
    void TearDown() override {
        // The capturing sink holds a pointer to this fixture, so it has to be replaced before the
        // fixture is destroyed.
        Log::SetSink(std::move(m_oldSink));
        fs::remove_all(m_dir);
    }

    std::string Wav(const std::string& name, const WavFormat& f = {}) {
        const fs::path path = m_dir / name;
        WriteWav(path, f);
        return path.string();
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // A copy of a fixture of tests/fixtures/sounds (tone.ogg: 2 s of a fading 440 Hz tone,
    // mono at 8 kHz; damaged.ogg: the same with its audio page's capture pattern broken).
    std::string Fixture(const std::string& fixture, const std::string& name) {
        fs::copy_file(fs::path(PEBBLEFORD_FIXTURES) / "sounds" / fixture, m_dir / name,
                      fs::copy_options::overwrite_existing);
        return Path(name);
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned.
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }

    // Waits, without any bound on how soon, for the device to finish a voice.
    static bool EndsWithin(const Audio& audio, int voice, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Time 0 is passed because the device, not the caller's clock, decides when such a voice
        // ends.
        while (audio.IsVoicePlaying(voice, 0)) {
            // Past the limit the wait gives up, so a device that never finishes the voice fails
            // the test instead of hanging it.
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Collects over the whole test. Tests that loop over several cases clear it at the start of
    // each case so that their counts start from zero.
    std::vector<std::string> errors;
    // Clock value in seconds for tests that install a clock reading it; assigning to it moves time
    // without waiting.
    double now = 0;

private:
    fs::path m_dir;
    Log::Sink m_oldSink;
};

// ---- silent backend: decisions by the clock ----

TEST_F(AudioTest, ClipLengthIsReadFromTheHeader) {
    // The expected seconds are frames divided by rate, whatever the channels and bits: 11025
    // frames at 44100 Hz give 0.25 s.
    struct Case {
        const char* name;
        WavFormat format;
        float seconds;
    };
    const Case cases[] = {
        {"mono16.wav", {8000, 1, 16, 4000, false}, 0.5f},
        {"stereo16.wav", {44100, 2, 16, 11025, false}, 0.25f},
        {"mono8.wav", {22050, 1, 8, 33075, false}, 1.5f},
        {"stereo8.wav", {11025, 2, 8, 2205, false}, 0.2f},
        {"withExtraChunk.wav", {8000, 1, 16, 6000, true}, 0.75f},
    };
    Audio audio;
    audio.OpenSilent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClip clip(Wav(c.name, c.format));
        // A new clip has not been read yet and reports 0; the first play is what loads the file
        // and fills in the length.
        EXPECT_EQ(clip.length(), 0.0f);
        EXPECT_NE(audio.PlayVoice(&clip, false, 1, false), 0);
        EXPECT_NEAR(clip.length(), c.seconds, 1e-4);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioTest, OggVorbisClipsAreMeasuredAndDecoded) {
    const std::string tone = Fixture("tone.ogg", "tone.ogg");
    {
        Audio audio;
        audio.OpenSilent();
        AudioClip clip(tone);
        EXPECT_NE(audio.PlayVoice(&clip, false, 1, false), 0);
        EXPECT_FLOAT_EQ(clip.length(), 2.0f); // from the last page, not decoded
    }
    {
        Audio audio;
        audio.Open();
        ASSERT_TRUE(audio.isOpen());
        AudioClip clip(tone);
        const int v = audio.PlayVoice(&clip, true, 0.5f, false);
        ASSERT_NE(v, 0);
        // Every sample decoded, at the device's rate (8 kHz resampled).
        EXPECT_NEAR(clip.length(), 2.0f, 0.01f);
        ASSERT_EQ(audio.DeviceVoices().size(), 1u);
        EXPECT_TRUE(audio.DeviceVoices()[0].looping);
        EXPECT_EQ(audio.TakePlayed(), std::vector<std::string>{tone});
    }
    std::string error;
    // A readable file yields its length in seconds. One that cannot be read yields an empty result
    // that tests as false, with the reason placed in the error string.
    EXPECT_EQ(platform::ClipDuration(Bytes(tone), &error), 2.0) << error;
    EXPECT_FALSE(platform::ClipDuration("ID3 an mp3", &error));
    EXPECT_EQ(error, "neither a WAV nor an Ogg Vorbis file");
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioTest, SilentVoicesFollowTheClock) {
    Audio audio;
    audio.OpenSilent();
    // The lambda reads the fixture's field at each call, so later changes to it take effect
    // without installing the clock again.
    audio.SetClock([this] { return now; });
    AudioClip clip(Wav("half.wav")); // 0.5 s

    // The voice takes its start time from the clock when played, so a 0.5 s clip started at 10
    // ends at 10.5. The end is exclusive: it plays at 10.49 but no longer at 10.5.
    now = 10;
    const int once = audio.PlayVoice(&clip, false, 1, false);
    const int looped = audio.PlayVoice(&clip, true, 1, false);
    ASSERT_TRUE(audio.isSilent());
    ASSERT_NE(once, 0);
    ASSERT_NE(looped, once);

    EXPECT_TRUE(audio.IsVoicePlaying(once, 10.0));
    EXPECT_TRUE(audio.IsVoicePlaying(once, 10.49));
    EXPECT_FALSE(audio.IsVoicePlaying(once, 10.5));

    EXPECT_TRUE(audio.IsVoicePlaying(looped, 10.5));
    EXPECT_TRUE(audio.IsVoicePlaying(looped, 1000.0));
    audio.StopVoice(looped);
    EXPECT_FALSE(audio.IsVoicePlaying(looped, 1000.0));

    // Muted voices still run their course.
    now = 20;
    const int muted = audio.PlayVoice(&clip, false, 1, true);
    EXPECT_TRUE(audio.IsVoicePlaying(muted, 20.25));
    EXPECT_FALSE(audio.IsVoicePlaying(muted, 20.5));
    // 0 is the id returned when a play fails, so asking about it has to answer that nothing is
    // playing.
    EXPECT_FALSE(audio.IsVoicePlaying(0, 20.0));
}

TEST_F(AudioTest, RecordsEveryPlayInOrder) {
    Audio audio;
    audio.OpenSilent();
    AudioClip a(Wav("a.wav"));
    AudioClip b(Wav("b.wav"));
    std::vector<std::string> heard;
    audio.SetPlayListener([&](const std::string& path) { heard.push_back(path); });

    // Muted plays and plays at volume 0 are recorded like others, while a null clip adds nothing.
    // Four calls therefore leave three entries.
    audio.PlayVoice(&a, false, 1, false);
    audio.PlayVoice(&b, true, 0.5f, true);
    audio.PlayVoice(&a, false, 0, false);
    audio.PlayVoice(nullptr, false, 1, false);

    const std::vector<std::string> expected{a.path(), b.path(), a.path()};
    EXPECT_EQ(audio.TakePlayed(), expected);
    EXPECT_EQ(heard, expected);
    // Taking the list also empties it, so a second call returns just what was played since the
    // first.
    EXPECT_TRUE(audio.TakePlayed().empty());
}

TEST_F(AudioTest, UnreadableClipLogsOnceAndPlaysNothing) {
    { std::ofstream(Path("text.wav")) << "not a sound"; }
    const std::string noSamples = Wav("noSamples.wav", {8000, 1, 16, 0, false});
    // 12 bytes of RIFF header plus the 24-byte format chunk make 36, so the cut falls exactly
    // where the sample chunk would begin.
    fs::resize_file(noSamples, 36); // header cut off before the sample chunk
    // A whole header and an empty sample chunk (44 bytes): the mixer was handed a null pointer.
    const std::string header = Wav("headerOnly.wav", {8000, 1, 16, 0, false});
    ASSERT_EQ(fs::file_size(header), 44u);
    // Neither a FIFO (which held the first play until a writer came) nor a link is read.
    ASSERT_EQ(::mkfifo(Path("fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(Wav("real.wav"), Path("link.wav"));

    // Ogg Vorbis files damaged in each part: its headers, its pages, its length.
    Fixture("damaged.ogg", "damaged.ogg");
    const std::string ogg = Bytes(Fixture("tone.ogg", "tone.ogg"));
    // The first Ogg page is 58 bytes long: a 27-byte header, one segment length and the 30-byte
    // Vorbis identification packet. Searching from there finds the second page.
    const size_t audioPage = ogg.find("OggS", 58); // after the identification page: the setup
    ASSERT_NE(audioPage, std::string::npos);
    // Starting 4 bytes further on skips the page marker just found; otherwise the search would
    // return the same page again.
    const size_t firstAudio = ogg.find("OggS", audioPage + 4);
    ASSERT_NE(firstAudio, std::string::npos);
    Write("cutInSetup.ogg", ogg.substr(0, audioPage + 100));
    Write("headersOnly.ogg", ogg.substr(0, firstAudio));
    Write("cutInAudio.ogg", ogg.substr(0, ogg.size() - 300));
    std::string flipped = ogg;
    // XOR with a non-zero value is certain to change the byte, so the checksum in the page header
    // no longer matches while the file keeps its size.
    flipped[ogg.size() - 200] = static_cast<char>(flipped[ogg.size() - 200] ^ 0x55);
    Write("flippedAudio.ogg", flipped);
    Write("capture.ogg", "OggS and nothing of a stream");

    for (const char* name :
         {"missing.wav", "text.wav", "noSamples.wav", "headerOnly.wav", "fifo.wav", "link.wav", "damaged.ogg",
          "cutInSetup.ogg", "headersOnly.ogg", "cutInAudio.ogg", "flippedAudio.ogg", "capture.ogg"}) {
        // Both backends must refuse the same files, so the silent one cannot accept a sound that
        // the device would fail to play.
        for (bool silent : {true, false}) {
            SCOPED_TRACE(std::string(name) + (silent ? " silent" : " device"));
            errors.clear();
            Audio audio;
            silent ? audio.OpenSilent() : audio.Open();
            AudioClip clip(Path(name));
            EXPECT_EQ(audio.PlayVoice(&clip, false, 1, false), 0);
            // The second play of the same clip must fail too, but without logging again: the count
            // of one below covers both calls.
            EXPECT_EQ(audio.PlayVoice(&clip, true, 1, false), 0);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(name), std::string::npos) << errors[0];
            EXPECT_TRUE(audio.TakePlayed().empty());
            EXPECT_TRUE(audio.DeviceVoices().empty());
        }
    }
}

// ---- late files (the page's music) ----

TEST_F(AudioTest, LateFileWaitsThenStartsWhereItWasLeft) {
    // Names are matched against the end of a clip's path including the directory, so a music.ogg
    // outside late/ does not count as arriving later.
    platform::SetArrivingLater({"late/music.ogg", "late/gone.ogg"});
    fs::create_directories(Path("late"));
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "device");
        errors.clear();
        // The first pass leaves the file behind, and the second has to start without it.
        fs::remove(Path("late/music.ogg"));
        Audio audio;
        silent ? audio.OpenSilent() : audio.Open();
        AudioClip music(Path("late/music.ogg"));
        EXPECT_TRUE(platform::ArrivesLater(music.path()));
        EXPECT_FALSE(platform::ArrivesLater(Path("music.ogg")));

        // Not there yet: the loop waits and counts as playing; a one-shot plays nothing.
        const int loop = audio.PlayVoice(&music, true, 0.5f, false);
        ASSERT_NE(loop, 0);
        EXPECT_TRUE(audio.IsVoicePlaying(loop, 1e9));
        EXPECT_EQ(audio.PlayVoice(&music, false, 1, false), 0);
        EXPECT_TRUE(audio.DeviceVoices().empty());
        audio.SetVoiceMuted(loop, true);
        // Another clip's play meanwhile leaves the waiting one alone.
        AudioClip blip(Wav("blip.wav", {8000, 1, 16, 80, false}));
        audio.PlayVoice(&blip, false, 1, false);
        EXPECT_TRUE(audio.IsVoicePlaying(loop, 1e9));

        fs::copy_file(fs::path(PEBBLEFORD_FIXTURES) / "sounds" / "tone.ogg", Path("late/music.ogg"));
        // The waiting loop starts under the id it was given when requested, so a caller can go on
        // using that id to mute or stop it.
        platform::ClipFileArrived(music.path());
        EXPECT_TRUE(audio.IsVoicePlaying(loop, 1e9));
        // Rounded because the device backend measures the decoded and resampled sound, which may
        // differ slightly from 2 s.
        EXPECT_FLOAT_EQ(std::round(music.length()), 2.0f);
        // The device's loops (the blip may still be sounding).
        auto loops = [&] {
            std::vector<Audio::DeviceVoice> out;
            for (const auto& v : audio.DeviceVoices()) {
                if (v.looping) {
                    out.push_back(v);
                }
            }
            return out;
        };
        if (!silent) {
            ASSERT_EQ(loops().size(), 1u);
            EXPECT_EQ(loops()[0].id, loop);
            // Muting during the wait is remembered, and so is the requested volume: the voice
            // starts at gain 0 and returns to 0.5 once unmuted.
            EXPECT_FLOAT_EQ(loops()[0].gain, 0.0f); // muted while it waited
            audio.SetVoiceMuted(loop, false);
            EXPECT_FLOAT_EQ(loops()[0].gain, 0.5f);
        }
        // Heard once: when the game asked for it.
        EXPECT_EQ(audio.TakePlayed(), (std::vector<std::string>{music.path(), blip.path()}));

        // One the page could not fetch: said once, with the reason, and never played.
        AudioClip gone(Path("late/gone.ogg"));
        const int waiting = audio.PlayVoice(&gone, true, 1, false);
        ASSERT_NE(waiting, 0);
        platform::ClipFileUnavailable(gone.path(), "HTTP 404");
        EXPECT_FALSE(audio.IsVoicePlaying(waiting, 0));
        // Once a file is reported unavailable, a new loop is refused instead of waiting, and the
        // error count stays at one.
        EXPECT_EQ(audio.PlayVoice(&gone, true, 1, false), 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("late/gone.ogg: HTTP 404"), std::string::npos) << errors[0];
        // A clip freed while it waits is forgotten (no arrival reaches it).
        {
            fs::remove(Path("late/music.ogg"));
            AudioClip brief(Path("late/music.ogg"));
            EXPECT_NE(audio.PlayVoice(&brief, true, 1, false), 0);
        }
        fs::copy_file(fs::path(PEBBLEFORD_FIXTURES) / "sounds" / "tone.ogg", Path("late/music.ogg"));
        platform::ClipFileArrived(Path("late/music.ogg"));
        // The remaining loop is the music clip still in scope. A second one here would mean the
        // freed clip's voice had been started by the arrival.
        EXPECT_EQ(loops().size(), silent ? 0u : 1u);
        platform::SetArrivingLater({"late/music.ogg", "late/gone.ogg"}); // forgets "gone"
    }
    // The list outlives the mixers, so it is emptied to keep later tests in this process from
    // seeing these names.
    platform::SetArrivingLater({});
}

// ---- device backend (dummy driver) ----

TEST_F(AudioTest, OpensTheDummyDriverAndPlays) {
    Audio audio;
    audio.Open();
    // Opening an already open mixer must do no harm.
    audio.Open();
    ASSERT_TRUE(audio.isOpen());

    // Another rate and 8-bit stereo: converted once to the device's format.
    AudioClip clip(Wav("tone.wav", {22050, 2, 8, 11025, false}));
    const int v = audio.PlayVoice(&clip, true, 0.25f, false);
    ASSERT_NE(v, 0);
    EXPECT_NEAR(clip.length(), 0.5f, 0.01f); // measured after conversion to the device format
    EXPECT_TRUE(audio.IsVoicePlaying(v, 0));
    const auto voices = audio.DeviceVoices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].id, v);
    EXPECT_FLOAT_EQ(voices[0].gain, 0.25f);
    EXPECT_TRUE(voices[0].looping);
    audio.StopVoice(v);
    EXPECT_FALSE(audio.IsVoicePlaying(v, 0));
    EXPECT_TRUE(audio.DeviceVoices().empty());
    EXPECT_EQ(audio.TakePlayed(), std::vector<std::string>{clip.path()});
}

TEST_F(AudioTest, DeviceEndsOneShotsAndKeepsLoops) {
    Audio audio;
    audio.Open();
    ASSERT_TRUE(audio.isOpen());
    AudioClip blip(Wav("blip.wav", {8000, 1, 16, 80, false})); // 10 ms
    AudioClip tone(Wav("tone.wav"));
    const int loop = audio.PlayVoice(&blip, true, 1, false);
    const int once = audio.PlayVoice(&blip, false, 1, false);
    const int muted = audio.PlayVoice(&blip, false, 1, true); // muted voices still run their course
    EXPECT_TRUE(EndsWithin(audio, once, std::chrono::seconds(10)));
    EXPECT_TRUE(EndsWithin(audio, muted, std::chrono::seconds(10)));
    EXPECT_TRUE(audio.IsVoicePlaying(loop, 0));

    // Many at once: the mixer has no channel limit.
    std::vector<int> voices;
    for (int i = 0; i < 40; ++i) {
        voices.push_back(audio.PlayVoice(&tone, true, 1, false));
    }
    for (int v : voices) {
        EXPECT_TRUE(audio.IsVoicePlaying(v, 0)) << v;
    }
    // The 40 tones plus the first loop make 41; the two one-shots have ended and must no longer be
    // listed.
    EXPECT_EQ(audio.DeviceVoices().size(), 41u);
}

TEST_F(AudioTest, MixersSharingTheDeviceKeepToTheirOwnVoices) {
    // Two engines in one process share the one device.
    Audio first;
    Audio second;
    first.Open();
    second.Open();
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    AudioClip clip(Wav("tone.wav"));

    const int a = first.PlayVoice(&clip, true, 1, false);
    const int b = second.PlayVoice(&clip, true, 1, false);
    // Ids are distinct across mixers, which is what lets each one recognise and ignore an id
    // belonging to the other.
    ASSERT_NE(a, b);
    first.StopVoice(b); // not the first's to stop
    second.SetVoiceMuted(a, true);
    EXPECT_TRUE(first.IsVoicePlaying(a, 0));
    EXPECT_TRUE(second.IsVoicePlaying(b, 0));
    EXPECT_FALSE(first.IsVoicePlaying(b, 0));
    ASSERT_EQ(first.DeviceVoices().size(), 1u);
    EXPECT_FLOAT_EQ(first.DeviceVoices()[0].gain, 1.0f);

    // The first going silent leaves the device to the second.
    first.OpenSilent();
    EXPECT_TRUE(second.isOpen());
    EXPECT_TRUE(second.IsVoicePlaying(b, 0));
    ASSERT_EQ(second.DeviceVoices().size(), 1u);
    EXPECT_EQ(second.DeviceVoices()[0].id, b);
}

TEST_F(AudioTest, FreedClipLeavesTheDevice) {
    Audio audio;
    audio.Open();
    ASSERT_TRUE(audio.isOpen());
    AudioClip kept(Wav("kept.wav"));
    const int stays = audio.PlayVoice(&kept, true, 1, false);
    int gone = 0;
    {
        AudioClip freed(Wav("freed.wav"));
        gone = audio.PlayVoice(&freed, true, 1, false);
        ASSERT_TRUE(audio.IsVoicePlaying(gone, 0));
    }
    // Destroying a clip ends the voices playing it, so the device cannot go on reading freed
    // samples. Voices of other clips carry on.
    EXPECT_FALSE(audio.IsVoicePlaying(gone, 0));
    EXPECT_TRUE(audio.IsVoicePlaying(stays, 0));
}

// ---- AudioSource ----

class AudioSourceTest : public AudioTest {
protected:
    // Frames last 1/60 s, so 60 steps advance the engine by one second. The silent tests below
    // count their timings in these frames.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine.Step(1.0f / 60);
        }
    }
    AudioSource* NewSource() { return engine.scene().CreateObject("speaker")->AddComponent<AudioSource>(); }

    platform::Engine engine;
};

TEST_F(AudioSourceTest, PlayReplacesTheClipAndNothingStopsIt) {
    engine.audio().OpenSilent();
    AudioClip music(Wav("music.wav"));                               // 0.5 s
    AudioClip jingle(Wav("jingle.wav", {8000, 1, 16, 8000, false})); // 1 s
    AudioSource* source = NewSource();

    source->clip = &music;
    source->loop = true;
    source->Play();
    // 120 frames are 2 s, four times the clip's length, so it can still be playing only because it
    // loops.
    Step(120);
    EXPECT_TRUE(source->isPlaying());

    // A clip that ends on its own: the looping music must have been stopped by the switch.
    source->clip = &jingle;
    source->loop = false;
    source->Play();
    // 50 frames are about 0.83 s, inside the 1 s jingle; the next 20 bring it to about 1.17 s,
    // past its end. Music still looping underneath would keep the source playing.
    Step(50);
    EXPECT_TRUE(source->isPlaying());
    Step(20);
    EXPECT_FALSE(source->isPlaying());

    source->clip = &music;
    source->loop = true;
    source->Play();
    source->clip = nullptr;
    // Playing with no clip set stops the current one and adds nothing to the list of plays.
    source->Play();
    EXPECT_FALSE(source->isPlaying());

    const std::vector<std::string> expected{music.path(), jingle.path(), music.path()};
    EXPECT_EQ(engine.audio().TakePlayed(), expected);
}

TEST_F(AudioSourceTest, OneShotsSoundBesideTheClip) {
    engine.audio().OpenSilent();
    AudioClip music(Wav("music.wav"));                                 // 0.5 s
    AudioClip click(Wav("click.wav", {8000, 1, 16, 800, false}));      // 0.1 s
    AudioClip fanfare(Wav("fanfare.wav", {8000, 1, 16, 8000, false})); // 1 s
    AudioSource* source = NewSource();

    source->clip = &music;
    source->loop = true;
    source->Play();
    source->PlayOneShot(&click);
    // 30 frames are 0.5 s, so the 0.1 s click is long over and what still plays is the looping
    // music.
    Step(30);
    EXPECT_TRUE(source->isPlaying()); // the one-shot left the music alone

    source->PlayOneShot(&fanfare);
    source->clip = nullptr;
    source->Play();
    EXPECT_TRUE(source->isPlaying()); // stopping the clip left the one-shot alone
    // 65 frames are about 1.08 s, enough for the 1 s fanfare to end. With the music already
    // stopped, nothing is left.
    Step(65);
    EXPECT_FALSE(source->isPlaying());

    source->PlayOneShot(&fanfare);
    source->PlayOneShot(nullptr);
    // Stop ends one-shots as well, unlike playing with no clip, which leaves them sounding.
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    // Music, click and the fanfare twice; the two calls with a null clip are not counted.
    EXPECT_EQ(engine.audio().TakePlayed().size(), 4u);
}

TEST_F(AudioSourceTest, MuteAppliesToThePlayingClipAtOnce) {
    engine.audio().Open();
    ASSERT_TRUE(engine.audio().isOpen());
    AudioClip music(Wav("music.wav"));
    AudioSource* source = NewSource();
    source->clip = &music;
    source->loop = true;
    source->volume = 0.5f;
    source->SetMute(true);
    source->Play();

    auto gain = [&] {
        const auto voices = engine.audio().DeviceVoices();
        // Returns -1, which no check below expects, unless exactly one voice exists, so a lost or
        // doubled voice fails as well as a wrong gain.
        return voices.size() == 1 ? voices[0].gain : -1.0f;
    };
    EXPECT_FLOAT_EQ(gain(), 0.0f);
    source->SetMute(false);
    EXPECT_FLOAT_EQ(gain(), 0.5f);
    source->SetMute(true);
    EXPECT_FLOAT_EQ(gain(), 0.0f);
    // One entry shows that muting changes the gain of the running voice and does not play the clip
    // again.
    EXPECT_EQ(engine.audio().TakePlayed(), std::vector<std::string>{music.path()});
}

TEST_F(AudioSourceTest, DestroyingStopsItsVoices) {
    engine.audio().Open();
    ASSERT_TRUE(engine.audio().isOpen());
    AudioClip music(Wav("music.wav"));
    // Long enough that the one-shot cannot end by itself within the test, so its disappearance is
    // due to the destruction.
    AudioClip speech(Wav("speech.wav", {8000, 1, 16, 80000, false})); // 10 s
    for (bool wholeObject : {true, false}) {
        SCOPED_TRACE(wholeObject ? "object destroyed" : "component destroyed");
        AudioSource* source = NewSource();
        source->clip = &music;
        source->loop = true;
        source->Play();
        source->PlayOneShot(&speech);
        ASSERT_EQ(engine.audio().DeviceVoices().size(), 2u);

        if (wholeObject) {
            platform::Destroy(source->object());
        } else {
            platform::Destroy(source);
        }
        // One frame runs before the check, so the test does not require destruction to take effect
        // within the call itself.
        Step();
        EXPECT_TRUE(engine.audio().DeviceVoices().empty());
    }
}

} // namespace

TEST_F(AudioTest, TheDeviceRunsOnlyWhileSomethingSounds) {
    Audio audio;
    audio.Open();
    ASSERT_TRUE(audio.isOpen());
    EXPECT_FALSE(audio.DeviceRunning()) << "opened with nothing to play";
    AudioClip blip(Wav("blip.wav", {8000, 1, 16, 80, false})); // 10 ms
    AudioClip tone(Wav("tone.wav"));
    const int music = audio.PlayVoice(&tone, true, 1, false);
    EXPECT_TRUE(audio.DeviceRunning()) << "the music plays";
    // A negative value means no end is in sight; with just a one-shot left to finish, the value is
    // zero or more.
    EXPECT_LT(audio.QuietIn(), 0) << "a loop that is heard never ends by itself";
    audio.SetVoiceMuted(music, true);
    EXPECT_FALSE(audio.DeviceRunning()) << "the music is muted and nothing else plays";
    const int once = audio.PlayVoice(&blip, false, 1, true);
    EXPECT_TRUE(audio.DeviceRunning()) << "a one-shot runs its course, muted or not";
    EXPECT_GE(audio.QuietIn(), 0);
    EXPECT_TRUE(EndsWithin(audio, once, std::chrono::seconds(10)));
    // The voice ended by itself, with no call to the mixer, so it is polled before the device is
    // expected to have stopped.
    audio.Poll();
    EXPECT_FALSE(audio.DeviceRunning()) << "the one-shot ended: quiet again";
    audio.SetVoiceMuted(music, false);
    EXPECT_TRUE(audio.DeviceRunning());
    // Holding overrides the voices without ending them: the loop is still there and the device
    // runs again on release.
    audio.SetHeld(true);
    EXPECT_FALSE(audio.DeviceRunning()) << "held (the window hidden) whatever plays";
    audio.SetHeld(false);
    EXPECT_TRUE(audio.DeviceRunning());
    audio.StopVoice(music);
    EXPECT_FALSE(audio.DeviceRunning());
}
