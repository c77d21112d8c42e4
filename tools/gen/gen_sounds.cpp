// gen_sounds: synthesizes the game's sound clips in resources/sounds/ and writes
// resources/SoundPlayer.json: the music and the longer effects as Ogg Vorbis (compressed with
// Debian's oggenc, from vorbis-tools), the shortest effects as 16-bit mono WAV (Vorbis headers
// alone weigh more than they do). Run from the repository root. Output is the same bytes on
// every run: all noise comes from a seeded generator, nothing reads the clock and each Ogg
// stream has a fixed serial number.
//
// Sections: buffers and helpers, instruments, the effect clips, the music loop, writers.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

// ---------------------------------------------------------------------------------------------
// Buffers and helpers.

struct Noise {
    uint64_t state;
    double Next() { // uniform in [-1, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }
};

Buffer Make(double seconds) {
    return Buffer(static_cast<size_t>(std::lround(seconds * kRate)), 0.0);
}

double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Smooth rise from 0 to 1 over `len` seconds (raised cosine), so no onset clicks.
double Rise(double t, double len) {
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= len) {
        return 1.0;
    }
    return 0.5 - 0.5 * std::cos(kPi * t / len);
}

// Attack, then exponential decay with time constant `tau`.
double Pluck(double t, double attack, double tau) {
    return Rise(t, attack) * std::exp(-t / tau);
}

// Fades the last `len` seconds to silence so every clip ends at exactly zero.
void FadeTail(Buffer& b, double len) {
    const size_t n = std::min(b.size(), static_cast<size_t>(len * kRate));
    for (size_t i = 0; i < n; ++i) {
        const double g = static_cast<double>(i) / static_cast<double>(n);
        b[b.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * g);
    }
}

void Normalize(Buffer& b, double peak) {
    double m = 0.0;
    for (double v : b) {
        m = std::max(m, std::abs(v));
    }
    if (m > 0.0) {
        for (double& v : b) {
            v *= peak / m;
        }
    }
}

// Adds `voice(t)` for t in [0, seconds) starting at `start`; with `wrap`, what runs past the end
// continues at the start, which makes a loop whose seam cannot be heard.
void AddVoice(Buffer& b, double start, double seconds, bool wrap,
              const std::function<double(double)>& voice) {
    const long first = std::lround(start * kRate);
    const long count = std::lround(seconds * kRate);
    const long size = static_cast<long>(b.size());
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (wrap) {
            at = ((at % size) + size) % size;
        } else if (at >= size) {
            break;
        }
        b[static_cast<size_t>(at)] += voice(static_cast<double>(i) / kRate);
    }
}

struct OnePole { // low-pass; high-pass is the input minus this
    double a, z = 0.0;
    explicit OnePole(double cutoff) : a(1.0 - std::exp(-2.0 * kPi * cutoff / kRate)) {}
    double Step(double x) { return z += a * (x - z); }
};

struct BandPass { // Chamberlin state-variable filter, band-pass output
    double low = 0.0, band = 0.0;
    double Step(double x, double cutoff, double q) {
        const double f = 2.0 * std::sin(kPi * cutoff / kRate);
        low += f * band;
        const double high = x - low - band / q;
        band += f * high;
        return band;
    }
};

// ---------------------------------------------------------------------------------------------
// Instruments.

// Bell-like chime: a sine with a soft octave and one inharmonic partial that dies first.
double Chime(double t, double freq, double tau) {
    const double env = Pluck(t, 0.004, tau);
    return env * (std::sin(2 * kPi * freq * t) +
                  0.35 * std::sin(2 * kPi * 2.0 * freq * t) * std::exp(-t / (tau * 0.5)) +
                  0.18 * std::sin(2 * kPi * 2.76 * freq * t) * std::exp(-t / (tau * 0.25)));
}

// Soft plucked string: harmonics that fall off in level and die faster the higher they are.
double SoftPluck(double t, double freq, double tau) {
    double s = 0.0;
    for (int h = 1; h <= 5; ++h) {
        s += std::sin(2 * kPi * freq * h * t) * std::exp(-t * h / tau) / std::pow(h, 1.6);
    }
    return Rise(t, 0.006) * s;
}

// Warm brassy tone for the fanfare: many harmonics, gentle vibrato after the onset.
double Horn(double t, double freq, double len) {
    const double vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.5 * t) * Rise(t - 0.08, 0.15);
    double s = 0.0;
    for (int h = 1; h <= 6; ++h) {
        s += std::sin(2 * kPi * freq * vib * h * t) / (h * h * 0.8 + 0.2);
    }
    const double env =
        Rise(t, 0.018) * (0.75 + 0.25 * std::exp(-t / 0.08)) * (1.0 - Rise(t - (len - 0.12), 0.12));
    return env * s;
}

// ---------------------------------------------------------------------------------------------
// Effect clips.

Buffer Tile() { // wooden tock: a few damped modes of a small block, plus a tiny strike noise
    Buffer b = Make(0.085);
    Noise noise{0x7173};
    OnePole lp(3500.0);
    const double modes[][3] = {
        {610.0, 1.0, 0.022}, {1370.0, 0.55, 0.012}, {2290.0, 0.28, 0.007}, {3400.0, 0.12, 0.004}};
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0.0;
        for (const auto& m : modes) {
            const double f = m[0] * (1.0 + 0.04 * std::exp(-t / 0.01)); // a slight pitch drop on impact
            s += m[1] * std::sin(2 * kPi * f * t) * Pluck(t, 0.0008, m[2]);
        }
        s += 0.5 * lp.Step(noise.Next()) * Pluck(t, 0.0004, 0.0025);
        b[i] = s;
    }
    FadeTail(b, 0.015);
    Normalize(b, 0.7);
    return b;
}

Buffer Match() { // bright rising chime: E6, G6, C7
    Buffer b = Make(0.36);
    const double notes[] = {88, 91, 96};
    for (int k = 0; k < 3; ++k) {
        const double freq = Midi(notes[k]);
        AddVoice(b, 0.07 * k, 0.36, false,
                 [=](double t) { return (k == 2 ? 1.0 : 0.8) * Chime(t, freq, 0.11); });
    }
    FadeTail(b, 0.04);
    Normalize(b, 0.75);
    return b;
}

Buffer Fail() { // gentle descending tones: G4, E4, C4 then a low, soft B3 sigh
    Buffer b = Make(0.8);
    const double notes[] = {67, 64, 60, 59};
    const double starts[] = {0.0, 0.17, 0.34, 0.5};
    for (int k = 0; k < 4; ++k) {
        const double freq = Midi(notes[k]);
        const double len = k == 3 ? 0.3 : 0.26;
        AddVoice(b, starts[k], len, false, [=](double t) {
            const double bend = k == 3 ? 1.0 - 0.02 * Rise(t, len) : 1.0; // the last one sags a little
            const double env = Rise(t, 0.02) * (1.0 - Rise(t - len * 0.45, len * 0.55));
            return env *
                   (std::sin(2 * kPi * freq * bend * t) + 0.2 * std::sin(2 * kPi * 2 * freq * bend * t) +
                    0.06 * std::sin(2 * kPi * 3 * freq * bend * t));
        });
    }
    FadeTail(b, 0.03);
    Normalize(b, 0.6);
    return b;
}

Buffer Clear() { // cheerful arpeggio into a held major chord, with a sparkle on top
    Buffer b = Make(1.2);
    const double arp[] = {72, 76, 79, 84};
    for (int k = 0; k < 4; ++k) {
        const double freq = Midi(arp[k]);
        AddVoice(b, 0.1 * k, 0.22, false, [=](double t) { return 0.7 * Horn(t, freq, 0.22); });
    }
    const double chord[] = {72, 76, 79, 84, 88};
    for (double n : chord) {
        const double freq = Midi(n);
        AddVoice(b, 0.42, 0.78, false, [=](double t) { return 0.32 * Horn(t, freq, 0.78); });
    }
    for (int k = 0; k < 5; ++k) {
        const double freq = Midi(96 + (k % 2 == 0 ? 0 : 4) + (k / 2) * 3);
        AddVoice(b, 0.45 + 0.08 * k, 0.4, false, [=](double t) { return 0.18 * Chime(t, freq, 0.08); });
    }
    FadeTail(b, 0.1);
    Normalize(b, 0.75);
    return b;
}

Buffer Popup() { // soft whoosh rising into a round pop
    Buffer b = Make(0.15);
    Noise noise{0x909};
    BandPass bp;
    OnePole soften(4000.0);
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double u = t / 0.15;
        const double swell = std::sin(kPi * std::min(1.0, u * 1.2));
        const double whoosh = soften.Step(bp.Step(noise.Next(), 400.0 + 2200.0 * u * u, 2.5)) * swell * swell;
        const double f = 300.0 + 500.0 * Rise(t - 0.06, 0.05);
        phase += 2 * kPi * f / kRate;
        const double pop = std::sin(phase) * Pluck(t - 0.07, 0.004, 0.025) * (t > 0.07 ? 1.0 : 0.0);
        b[i] = 1.2 * whoosh + pop;
    }
    FadeTail(b, 0.02);
    Normalize(b, 0.6);
    return b;
}

Buffer Btn() { // short soft click
    Buffer b = Make(0.05);
    Noise noise{0xb7};
    OnePole lp(6000.0);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        b[i] = std::sin(2 * kPi * 1750.0 * t) * Pluck(t, 0.0006, 0.006) +
               0.6 * std::sin(2 * kPi * 520.0 * t) * Pluck(t, 0.001, 0.011) +
               0.25 * lp.Step(noise.Next()) * Pluck(t, 0.0003, 0.0015);
    }
    FadeTail(b, 0.01);
    Normalize(b, 0.55);
    return b;
}

Buffer Warning() { // two soft tones, the second lower: the bar has one slot left
    Buffer b = Make(0.34);
    const double notes[] = {81, 77};
    for (int k = 0; k < 2; ++k) {
        const double freq = Midi(notes[k]);
        AddVoice(b, 0.13 * k, 0.2, false, [=](double t) { return 0.8 * Chime(t, freq, 0.07); });
    }
    FadeTail(b, 0.03);
    Normalize(b, 0.5);
    return b;
}

Buffer Blocked() { // a soft, dull knock, low and short: that tile lies under another
    Buffer b = Make(0.12);
    OnePole lp(900.0);
    Noise noise{0xb10c};
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 190.0 * (1.0 - 0.15 * Rise(t, 0.06));
        b[i] = std::sin(2 * kPi * f * t) * Pluck(t, 0.002, 0.03) +
               0.25 * lp.Step(noise.Next()) * Pluck(t, 0.001, 0.008);
    }
    FadeTail(b, 0.03);
    Normalize(b, 0.35);
    return b;
}

Buffer Star() { // a bright bell with a short sparkle: one star of a clear lands
    Buffer b = Make(0.32);
    const double notes[] = {91, 98};
    for (int k = 0; k < 2; ++k) {
        const double freq = Midi(notes[k]);
        AddVoice(b, 0.04 * k, 0.28 - 0.04 * k, false,
                 [=](double t) { return (k == 0 ? 0.8 : 0.35) * Chime(t, freq, 0.09); });
    }
    FadeTail(b, 0.04);
    Normalize(b, 0.5);
    return b;
}

Buffer Shuffle() { // cards riffled: a quick run of soft clacks, rising a little
    Buffer b = Make(0.32);
    Noise noise{0x5f1e};
    OnePole lp(4200.0);
    for (int k = 0; k < 9; ++k) {
        const double start = 0.012 + k * 0.03;
        const double freq = 880.0 + 40.0 * k;
        AddVoice(b, start, 0.06, false, [&noise, &lp, freq](double t) {
            return 0.55 * std::sin(2 * kPi * freq * t) * Pluck(t, 0.0006, 0.008) +
                   0.5 * lp.Step(noise.Next()) * Pluck(t, 0.0004, 0.004);
        });
    }
    FadeTail(b, 0.02);
    Normalize(b, 0.5);
    return b;
}

Buffer Buy() { // coin: two quick bright notes, then a shimmer of tiny pings
    Buffer b = Make(0.4);
    const double coin[][2] = {{83, 0.0}, {88, 0.07}};
    for (const auto& c : coin) {
        const double freq = Midi(c[0]);
        const bool second = c[1] > 0.0;
        AddVoice(b, c[1], 0.33, false, [=](double t) {
            const double env = second ? Pluck(t, 0.002, 0.09) : Pluck(t, 0.002, 0.03);
            // A touch of odd harmonics gives the metallic edge of a coin.
            return env * (std::sin(2 * kPi * freq * t) + 0.25 * std::sin(2 * kPi * 3 * freq * t) +
                          0.08 * std::sin(2 * kPi * 5 * freq * t));
        });
    }
    Noise noise{0xc01};
    for (int k = 0; k < 7; ++k) {
        const double freq = Midi(100.0 + 8.0 * (0.5 + 0.5 * noise.Next()));
        const double at = 0.1 + 0.035 * k;
        AddVoice(b, at, 0.2, false,
                 [=](double t) { return 0.22 * std::sin(2 * kPi * freq * t) * Pluck(t, 0.001, 0.03); });
    }
    FadeTail(b, 0.04);
    Normalize(b, 0.65);
    return b;
}

// ---------------------------------------------------------------------------------------------
// Music loop: 8 bars at 96 beats a minute, exactly 20 s. Every voice is written with wrap-around,
// so the chord ringing at the end carries on into the start and the loop has no seam.

Buffer Bgm() {
    constexpr double kBeat = 60.0 / 96.0;
    constexpr double kBar = 4 * kBeat;
    Buffer b = Make(8 * kBar);

    // Root, then the chord tones of each bar: C, G, Am, Em, F, C, F, G.
    struct Chord {
        int root;
        std::vector<int> tones;
    };
    const Chord chords[8] = {
        {48, {60, 64, 67, 71}}, {43, {59, 62, 67, 69}}, {45, {57, 60, 64, 67}}, {40, {59, 64, 67, 71}},
        {41, {57, 60, 65, 69}}, {48, {60, 64, 67, 72}}, {41, {57, 60, 65, 67}}, {43, {59, 62, 65, 67}},
    };

    // Pad: two slightly detuned sines per tone, slow swell and release overlapping the next bar.
    for (int bar = 0; bar < 8; ++bar) {
        for (int tone : chords[bar].tones) {
            const double freq = Midi(tone);
            const double len = kBar + 0.9;
            AddVoice(b, bar * kBar, len, true, [=](double t) {
                const double env = Rise(t, 0.6) * (1.0 - Rise(t - kBar, 0.9));
                const double shimmer = 1.0 + 0.08 * std::sin(2 * kPi * 0.35 * t + tone);
                return 0.05 * env * shimmer *
                       (std::sin(2 * kPi * freq * 0.9983 * t) + std::sin(2 * kPi * freq * 1.0017 * t) +
                        0.15 * std::sin(2 * kPi * 2 * freq * t));
            });
        }
        // Bass: soft round notes on beats 1 and 3, the second one a fifth up on alternate bars.
        for (int half = 0; half < 2; ++half) {
            const double freq = Midi(chords[bar].root + (half == 1 && bar % 2 == 1 ? 7 : 0));
            AddVoice(b, bar * kBar + half * 2 * kBeat, 2 * kBeat + 0.3, true, [=](double t) {
                const double env = Rise(t, 0.02) * std::exp(-t / 0.9) * (1.0 - Rise(t - 2 * kBeat, 0.3));
                return 0.16 * env * (std::sin(2 * kPi * freq * t) + 0.2 * std::sin(2 * kPi * 2 * freq * t));
            });
        }
        // Off-beat arpeggio, quiet, to keep a gentle pulse.
        for (int e = 0; e < 8; ++e) {
            if (e % 2 == 0) {
                continue;
            }
            const auto& tones = chords[bar].tones;
            const double freq =
                Midi(tones[static_cast<size_t>((e / 2 + bar) % static_cast<int>(tones.size()))]);
            AddVoice(b, bar * kBar + e * kBeat / 2, 0.6, true, [=](double t) {
                return 0.035 * SoftPluck(t, freq, 0.35) * (1.0 - Rise(t - 0.45, 0.15));
            });
        }
    }

    // Melody: (bar, beat, note, length in beats).
    struct Note {
        int bar;
        double beat;
        int note;
        double len;
    };
    // clang-format off
    const Note melody[] = {
        {0, 0, 76, 1},   {0, 1, 79, 1},     {0, 2, 76, 0.5}, {0, 2.5, 74, 0.5}, {0, 3, 72, 1},
        {1, 0, 74, 1.5}, {1, 1.5, 71, 0.5}, {1, 2, 74, 2},
        {2, 0, 72, 1},   {2, 1, 76, 1},     {2, 2, 81, 1.5}, {2, 3.5, 79, 0.5},
        {3, 0, 79, 2},   {3, 2, 76, 1},     {3, 3, 71, 1},
        {4, 0, 69, 1},   {4, 1, 72, 1},     {4, 2, 77, 1},   {4, 3, 76, 0.5},   {4, 3.5, 77, 0.5},
        {5, 0, 79, 2},   {5, 2, 76, 1},     {5, 3, 72, 1},
        {6, 0, 81, 1},   {6, 1, 79, 0.5},   {6, 1.5, 77, 0.5}, {6, 2, 76, 1},   {6, 3, 74, 1},
        {7, 0, 74, 1},   {7, 1, 71, 1},     {7, 2, 74, 2},
    };
    // clang-format on
    for (const Note& n : melody) {
        const double freq = Midi(n.note);
        const double len = n.len * kBeat + 0.5;
        AddVoice(b, n.bar * kBar + n.beat * kBeat, len, true, [=](double t) {
            return 0.13 * SoftPluck(t, freq, 0.55) * (1.0 - Rise(t - (len - 0.25), 0.25));
        });
    }

    Normalize(b, 0.42);
    return b;
}

// ---------------------------------------------------------------------------------------------
// Writers.

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

bool WriteWav(const std::string& path, const Buffer& b) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(b.size() * 2);
    for (char c : std::string("RIFF")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    Put32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    for (char c : std::string("data")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    Put32(out, dataBytes);
    for (double v : b) {
        const long s = std::clamp(std::lround(v * 32767.0), -32767L, 32767L);
        Put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(s))));
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// Clips at least this long are compressed: below it the Vorbis headers (about 4 KB) outweigh
// the samples saved.
constexpr double kCompressFrom = 0.1;
// oggenc's quality (-1 to 10): 3 is about 64 kbit/s for these mono clips.
constexpr int kQuality = 3;

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Compresses `b` into the Ogg Vorbis file `path` through a WAV file in `scratch`.
bool WriteOgg(const std::string& path, const Buffer& b, const std::filesystem::path& scratch, int serial) {
    const std::string wav = (scratch / "clip.wav").string();
    if (!WriteWav(wav, b)) {
        return false;
    }
    const std::string command = "oggenc -Q -q " + std::to_string(kQuality) + " --serial " +
                                std::to_string(serial) + " -o " + Quoted(path) + " " + Quoted(wav);
    const int status = std::system(command.c_str());
    std::error_code ec;
    std::filesystem::remove(wav, ec);
    return status == 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "resources";
    std::error_code ec;
    std::filesystem::create_directories(root + "/sounds", ec);
    if (std::system("oggenc --version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "oggenc is missing: scripts/deps.sh gen installs it (vorbis-tools)\n");
        return 1;
    }
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("gen_sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch, ec);
    struct Clip {
        const char* key;
        Buffer (*make)();
    };
    // The order of this list is the order of the sound table.
    const Clip clips[] = {{"bgm", Bgm},         {"tile", Tile},       {"match", Match},     {"fail", Fail},
                          {"clear", Clear},     {"popup", Popup},     {"btn", Btn},         {"buy", Buy},
                          {"shuffle", Shuffle}, {"warning", Warning}, {"blocked", Blocked}, {"star", Star}};

    nlohmann::ordered_json table;
    table["soundDatas"] = nlohmann::ordered_json::array();
    int serial = 0;
    for (const Clip& c : clips) {
        const Buffer b = c.make();
        const bool compressed = static_cast<double>(b.size()) / kRate >= kCompressFrom;
        const std::string base = root + "/sounds/" + c.key;
        const std::string rel = std::string("sounds/") + c.key + (compressed ? ".ogg" : ".wav");
        // The other form, from an earlier run, would be left behind unused.
        std::filesystem::remove(base + (compressed ? ".wav" : ".ogg"), ec);
        const bool written =
            compressed ? WriteOgg(root + "/" + rel, b, scratch, ++serial) : WriteWav(root + "/" + rel, b);
        if (!written) {
            std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), rel.c_str());
            std::filesystem::remove_all(scratch, ec);
            return 1;
        }
        double peak = 0.0, sum = 0.0;
        for (double v : b) {
            peak = std::max(peak, std::abs(v));
            sum += v * v;
        }
        std::printf("%-6s %6.3f s  %7ju bytes  peak %5.1f dBFS  rms %5.1f dBFS  edges %+.4f %+.4f\n", c.key,
                    static_cast<double>(b.size()) / kRate,
                    static_cast<uintmax_t>(std::filesystem::file_size(root + "/" + rel, ec)),
                    20 * std::log10(peak), 10 * std::log10(sum / static_cast<double>(b.size())), b.front(),
                    b.back());
        nlohmann::ordered_json entry;
        entry["soundKey"] = c.key;
        entry["audioData"] = rel;
        table["soundDatas"].push_back(entry);
    }
    std::filesystem::remove_all(scratch, ec);
    std::ofstream f(root + "/SoundPlayer.json", std::ios::binary | std::ios::trunc);
    f << table.dump(2) << "\n";
    if (!f) {
        std::fprintf(stderr, "cannot write %s/SoundPlayer.json\n", root.c_str());
        return 1;
    }
    return 0;
}
