/*
 * Turns an Ogg Vorbis file held in memory into its length or its interleaved 16-bit samples. Both
 * go through Open, which checks the signature, opens the decoder, measures the stream and rewinds
 * it, so a decoder it hands back stands at the first sample. stb_vorbis reads straight from the
 * caller's bytes, which must outlive the decoder; both callers drop it before they return. A
 * failure is nullopt, with the reason in *error unless that pointer is null.
 */
#include "platform/audio/Vorbis.h"

#include <algorithm>
#include <memory>

// The decoder's implementation is compiled here, once; the header is a system header, so its
// own style is not held to the game's warnings.
#include <stb/stb_vorbis.h>

namespace platform {
namespace {

std::string Why(int code) {
    switch (code) {
    case VORBIS_need_more_data:
    case VORBIS_unexpected_eof:
        return "the file ends too soon";
    case VORBIS_outofmem:
        return "out of memory";
    case VORBIS_feature_not_supported:
        return "it uses a Vorbis feature the decoder lacks";
    case VORBIS_too_many_channels:
        return "too many channels";
    case VORBIS_invalid_setup:
        return "damaged setup header";
    case VORBIS_invalid_stream:
    case VORBIS_invalid_stream_structure_version:
    case VORBIS_continued_packet_flag_invalid:
    case VORBIS_incorrect_stream_serial_number:
        return "damaged Ogg stream";
    case VORBIS_missing_capture_pattern:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type:
        return "not an Ogg Vorbis stream (damaged or missing Vorbis headers)";
    case VORBIS_cant_find_last_page:
        return "its last page cannot be found (the file is cut short)";
    case VORBIS_ogg_skeleton_not_supported:
        return "an Ogg skeleton stream, not Vorbis";
    default:
        return "stb_vorbis error " + std::to_string(code);
    }
}

// As the unique_ptr's deleter this closes the decoder on the early returns too; unique_ptr does
// not call it for null.
struct Close {
    void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};
using Decoder = std::unique_ptr<stb_vorbis, Close>;

struct Opened {
    Decoder decoder;
    stb_vorbis_info info{};
    unsigned frames = 0;
};

std::optional<Opened> Open(std::string_view bytes, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Opened> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!LooksLikeOgg(bytes)) {
        return fail("not an Ogg file (no OggS page)");
    }
    // Filled in when opening fails; later errors are asked of the decoder itself.
    int code = 0;
    Opened o;
    o.decoder.reset(stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &code, nullptr));
    if (!o.decoder) {
        return fail(Why(code));
    }
    o.info = stb_vorbis_get_info(o.decoder.get());
    // The rate is a divisor later on and the channel count sizes the sample buffer, so neither may
    // be zero.
    if (o.info.channels <= 0 || o.info.sample_rate == 0) {
        return fail("damaged identification header (no channels or rate)");
    }
    o.frames = stb_vorbis_stream_length_in_samples(o.decoder.get());
    // Zero can mean a failed measurement or an empty stream; the decoder's last error tells them
    // apart.
    if (o.frames == 0) {
        const int last = stb_vorbis_get_error(o.decoder.get());
        return fail(last != VORBIS__no_error ? Why(last) : std::string("holds no samples"));
    }
    // Measuring the length moved the decoder to the last page.
    if (!stb_vorbis_seek_start(o.decoder.get())) {
        return fail(Why(stb_vorbis_get_error(o.decoder.get())));
    }
    return o;
}

} // namespace

bool LooksLikeOgg(std::string_view bytes) {
    // Input shorter than four bytes gives a shorter piece, which compares unequal.
    return bytes.substr(0, 4) == "OggS";
}

std::optional<double> VorbisDuration(std::string_view bytes, std::string* error) {
    const auto o = Open(bytes, error);
    if (!o) {
        return std::nullopt;
    }
    // The cast comes before the division: 66150 frames at 44100 Hz give 1.5, where whole numbers
    // would give 1.
    return static_cast<double>(o->frames) / o->info.sample_rate;
}

std::optional<DecodedVorbis> DecodeVorbis(std::string_view bytes, std::size_t maxFrames, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<DecodedVorbis> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    auto o = Open(bytes, error);
    if (!o) {
        return std::nullopt;
    }
    // Checked before the buffer is sized, so that a huge stated length is refused without
    // allocating for it.
    if (o->frames > maxFrames) {
        return fail("too long (" + std::to_string(o->frames / o->info.sample_rate) + " s)");
    }
    DecodedVorbis out;
    out.channels = o->info.channels;
    out.rate = static_cast<int>(o->info.sample_rate);
    const auto channels = static_cast<std::size_t>(out.channels);
    out.samples.resize(static_cast<std::size_t>(o->frames) * channels);
    std::size_t done = 0;
    while (done < o->frames) {
        // The decoder takes its room in shorts but returns frames. With 1000 stereo frames and 400
        // done, room is 1200 and writing goes on at index 800. The cap keeps the count within an
        // int.
        const std::size_t room = (o->frames - done) * channels;
        const int got = stb_vorbis_get_samples_short_interleaved(
            o->decoder.get(), out.channels, out.samples.data() + done * channels,
            static_cast<int>(std::min<std::size_t>(room, 1 << 20)));
        // Without progress the loop would not end; the shortfall is reported below.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done < o->frames) {
        const int code = stb_vorbis_get_error(o->decoder.get());
        // The samples decoded so far are dropped. With no error code the stream simply ended
        // early.
        return fail("damaged: " + std::to_string(done) + " of its " + std::to_string(o->frames) +
                    " samples decode" + (code != VORBIS__no_error ? " (" + Why(code) + ")" : std::string()));
    }
    return out;
}

} // namespace platform
