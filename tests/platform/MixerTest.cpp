/*
 * Checks how 16-bit clips are mixed into one interleaved buffer: gain, summing with clamping,
 * spreading mono over channels, looping, ending and removal. The tests describe clips as MixVoice
 * records, add them to a Mixer and compare the samples it writes with values worked out by hand. A
 * voice points at its clip's samples instead of holding them, so the clip must live as long as the
 * mixer may read it. The mixer keeps each voice's position from call to call, so successive mixes
 * in a test continue one timeline and their order matters.
 */
#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using platform::Mixer;
using platform::MixVoice;

namespace {

using Samples = std::vector<int16_t>;

// Never pass a temporary as data: the voice keeps only its address.
MixVoice Voice(int id, const Samples& data, int channels, float volume = 1, bool looping = false) {
    MixVoice v;
    v.id = id;
    v.data = data.data();
    // Frames, not samples: six stereo samples are three frames.
    v.frames = data.size() / channels;
    v.channels = channels;
    v.gain = Mixer::Gain(volume, false);
    v.looping = looping;
    return v;
}

Samples Mix(Mixer& mixer, size_t frames) {
    // Filled with noise first: the mixer must write every sample.
    Samples out(frames * mixer.channels(), 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

// Volumes outside 0 to 1 are held at the nearer end, and mute wins over volume. NaN needs its own
// case because it fails every ordered comparison, so a simple clamp can let it through.
TEST(MixerTest, GainOfAVolume) {
    EXPECT_EQ(Mixer::Gain(1, false), Mixer::kUnity);
    EXPECT_EQ(Mixer::Gain(0.5f, false), Mixer::kUnity / 2);
    EXPECT_EQ(Mixer::Gain(2, false), Mixer::kUnity);
    EXPECT_EQ(Mixer::Gain(-1, false), 0);
    EXPECT_EQ(Mixer::Gain(1, true), 0);
    EXPECT_EQ(Mixer::Gain(std::numeric_limits<float>::quiet_NaN(), false), 0);
}

TEST(MixerTest, SumsVoicesByVolumeAndClamps) {
    struct Case {
        const char* name;
        Samples a, b;
        float volumeA, volumeB;
        // In the "volumes" case 1000 * 0.5 + 400 * 0.25 = 600, and 30000 * 0.5 + 2 * 0.25 comes
        // out as 15000, without the half.
        Samples expected;
    };
    const Case cases[] = {
        {"plain sum", {1000, -1000, 7}, {300, 300, -7}, 1, 1, {1300, -700, 0}},
        {"volumes", {1000, -1000, 30000}, {400, -400, 2}, 0.5f, 0.25f, {600, -600, 15000}},
        {"clamped high", {30000, 32767, 20000}, {30000, 1, 20000}, 1, 1, {32767, 32767, 32767}},
        {"clamped low", {-30000, -32768, -20000}, {-30000, -1, -20000}, 1, 1, {-32768, -32768, -32768}},
        {"silence beyond the clips", {5}, {6, 7}, 1, 1, {11, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer(1);
        mixer.Add(Voice(1, c.a, 1, c.volumeA));
        mixer.Add(Voice(2, c.b, 1, c.volumeB));
        // Three frames are asked for even where the clips are shorter: 5 + 6 = 11, then 7 alone,
        // then 0.
        EXPECT_EQ(Mix(mixer, 3), c.expected);
    }
}

TEST(MixerTest, MonoClipPlaysOnEveryChannelBesideAStereoOne) {
    Mixer mixer(2);
    const Samples mono{100, -200, 30000};
    const Samples stereo{1, 2, 3, 4, 5000, 6000};
    mixer.Add(Voice(1, mono, 1, 0.5f, true)); // loops: its first frame comes again
    mixer.Add(Voice(2, stereo, 2));
    // At half volume the mono clip gives 50, -100, 15000, each added to both channels: 50 + 1 and
    // 50 + 2 in the first frame. In the fourth the stereo clip is over and the mono one has
    // wrapped to 50.
    EXPECT_EQ(Mix(mixer, 4), (Samples{51, 52, -97, -96, 20000, 21000, 50, 50}));
}

TEST(MixerTest, MutedVoiceKeepsTimeAndGainAppliesAtOnce) {
    const Samples music{10, 20, 30, 40, 50, 60};
    Mixer mixer(1);
    MixVoice v = Voice(7, music, 1, 0.5f, true);
    // Replaces the audible gain from Voice with the muted one, which is 0.
    v.gain = Mixer::Gain(0.5f, true);
    mixer.Add(v);
    EXPECT_EQ(Mix(mixer, 2), (Samples{0, 0}));
    EXPECT_TRUE(mixer.Playing(7));
    mixer.SetGain(7, Mixer::Gain(0.5f, false));
    // The muted call used up 10 and 20, so 30, 40 and 50 follow at half volume.
    EXPECT_EQ(Mix(mixer, 3), (Samples{15, 20, 25})); // went on from where it was, muted
    mixer.SetGain(8, Mixer::kUnity);                 // another voice's id: nothing
    EXPECT_EQ(Mix(mixer, 1), (Samples{30}));
}

TEST(MixerTest, LoopsWrapAndOneShotsEnd) {
    const Samples stereo{1, -1, 2, -2, 3, -3}; // three frames
    Mixer mixer(2);
    mixer.Add(Voice(1, stereo, 2, 1, true));
    mixer.Add(Voice(2, stereo, 2, 1, false));
    // Five frames: the loop wraps after three, the one-shot is silent after its three.
    EXPECT_EQ(Mix(mixer, 5), (Samples{2, -2, 4, -4, 6, -6, 1, -1, 2, -2}));
    EXPECT_TRUE(mixer.Playing(1));
    EXPECT_FALSE(mixer.Playing(2));
    // The finished one-shot has left the list, not just fallen silent.
    EXPECT_EQ(mixer.voices().size(), 1u);
    // A wrap that falls on a call's boundary.
    EXPECT_EQ(Mix(mixer, 1), (Samples{3, -3}));
    EXPECT_EQ(Mix(mixer, 2), (Samples{1, -1, 2, -2}));
}

// The voice must be gone after the call that plays its last frame, without a further mix to notice
// the end.
TEST(MixerTest, OneShotEndingExactlyAtTheBufferEndIsDone) {
    const Samples clip{1, 2};
    Mixer mixer(1);
    mixer.Add(Voice(1, clip, 1));
    EXPECT_EQ(Mix(mixer, 2), (Samples{1, 2}));
    EXPECT_FALSE(mixer.Playing(1));
    EXPECT_TRUE(mixer.voices().empty());
}

// With no frames, wrapping to the start never yields a sample, so looping must not keep such a
// voice alive.
TEST(MixerTest, EmptyClipEndsEvenWhenLooping) {
    const Samples empty;
    Mixer mixer(1);
    mixer.Add(Voice(1, empty, 1, 1, true));
    EXPECT_EQ(Mix(mixer, 2), (Samples{0, 0}));
    EXPECT_FALSE(mixer.Playing(1));
}

TEST(MixerTest, LongBuffersSpanSeveralPasses) {
    // Longer than one pass of the mixer, stereo, with a loop of an odd length.
    Samples ramp;
    for (int i = 0; i < 777; ++i) {
        ramp.push_back(static_cast<int16_t>(i));
        ramp.push_back(static_cast<int16_t>(-i));
    }
    Mixer mixer(2);
    mixer.Add(Voice(1, ramp, 2, 1, true));
    // 5000 = 6 * 777 + 338, so the loop wraps six times within one call.
    const size_t frames = 5000;
    const Samples out = Mix(mixer, frames);
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(out[2 * f], static_cast<int16_t>(f % 777)) << f;
        ASSERT_EQ(out[2 * f + 1], static_cast<int16_t>(-static_cast<int>(f % 777))) << f;
    }
}

TEST(MixerTest, RemovesByIdOwnerAndSource) {
    const Samples clip{100, 100, 100, 100};
    const Samples other{1, 1, 1, 1};
    // Only the addresses of the owners matter; their values are not read.
    int ownerA = 0;
    int ownerB = 0;
    Mixer mixer(1);
    auto add = [&](int id, const Samples& data, const void* owner) {
        // Looping, so that a voice can leave only by being removed.
        MixVoice v = Voice(id, data, 1, 1, true);
        v.owner = owner;
        v.source = &data;
        mixer.Add(v);
    };
    add(1, clip, &ownerA);
    add(2, other, &ownerA);
    add(3, clip, &ownerB);
    add(4, other, &ownerB);
    // The four voices pair two clips with two owners, and the sum tells who is left: 202 for all,
    // 201 without voice 4, 1 once both voices of clip are gone.
    EXPECT_EQ(Mix(mixer, 1), (Samples{202}));

    mixer.Remove(4);
    EXPECT_EQ(Mix(mixer, 1), (Samples{201}));
    mixer.RemoveSource(&clip);
    EXPECT_EQ(Mix(mixer, 1), (Samples{1}));
    EXPECT_TRUE(mixer.Playing(2));
    mixer.RemoveOwner(&ownerA);
    EXPECT_EQ(Mix(mixer, 1), (Samples{0}));
    EXPECT_TRUE(mixer.voices().empty());
}

} // namespace
