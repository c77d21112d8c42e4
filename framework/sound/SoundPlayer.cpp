/*
 * Checks the authored sound list, turns it into keyed clips and plays them on pooled audio
 * sources. The inherited Create routine runs Read, publishes the instance and then calls Load,
 * which applies the stored switches. PlaySound looks up the clip, refuses a second start in the
 * same frame and takes an idle source from the pool; PlayBGM takes one source from that pool and
 * keeps it. The two components at the end reach the player through Instance(), so they stay silent
 * until the asset has been created.
 */
#include "framework/sound/SoundPlayer.h"

#include "platform/assets/ResourceCheck.h"
#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Graphics.h"

#include <algorithm>

namespace Vornhale {

namespace {

// Both container type names begin with a vowel, so "an " fits "object" and "array" alike. Numbers,
// booleans and null are shown as written, such as "found 3".
std::string Found(const nlohmann::json& j) {
    return j.is_string()                   ? "a string"
           : j.is_object() || j.is_array() ? std::string("an ") + j.type_name()
                                           : j.dump();
}

} // namespace

// Stops at the first problem and returns it with its place, such as soundDatas[2]: "soundKey" must
// be a string, and is missing. A repeated soundKey is not refused.
std::string SoundPlayer::Check(const nlohmann::json& json) {
    if (!json.is_object()) {
        return "the sound list must be an object, found " + Found(json);
    }
    if (!json.contains("soundDatas")) {
        return "missing key \"soundDatas\" (an array of {\"soundKey\", \"audioData\"} entries)";
    }
    const nlohmann::json& list = json.at("soundDatas");
    if (!list.is_array()) {
        return "\"soundDatas\" must be an array, found " + Found(list);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = "soundDatas[" + std::to_string(i) + "]";
        const nlohmann::json& e = list[i];
        if (!e.is_object()) {
            return where + " must be an object, found " + Found(e);
        }
        for (const char* key : {"soundKey", "audioData"}) {
            if (!e.contains(key) || !e.at(key).is_string()) {
                return where + ": \"" + key + "\" must be a string" +
                       (e.contains(key) ? ", found " + Found(e.at(key)) : std::string(", and is missing"));
            }
        }
        // A sound file lies inside the resource folder, as an atlas's image does.
        if (std::string problem = platform::CheckSoundFile(e.at("audioData").get<std::string>());
            !problem.empty()) {
            return where + ": \"audioData\": " + problem;
        }
    }
    return {};
}

namespace {
// The comma expression registers the check while globals are initialized; the constant itself
// carries no information.
[[maybe_unused]] const bool kChecked =
    (platform::RegisterResourceFile("SoundPlayer.json", &SoundPlayer::Check), true);
} // namespace

// Clearing first makes a second Read replace the list. A missing or mistyped field throws, and
// Create then reports it and leaves the instance unset.
void SoundPlayer::Read(const nlohmann::json& json) {
    auto& assets = platform::Engine::Current()->assets();
    soundDatas.clear();
    for (const auto& e : json.at("soundDatas")) {
        soundDatas.push_back(
            {e.at("soundKey").get<std::string>(), assets.GetClip(e.at("audioData").get<std::string>())});
    }
}

// Keys match exactly and the first match wins, so a later entry with the same key is not reached.
// An unknown key gives null.
platform::AudioClip* SoundPlayer::GetSoundData(std::string_view key) const {
    for (const SoundData& d : soundDatas) {
        if (d.soundKey == key) {
            return d.audioData;
        }
    }
    return nullptr;
}

platform::AudioSource* SoundPlayer::GetAudioSource() {
    // Empty references must go first, because the search below dereferences what is left.
    cachedSources.erase(
        std::remove_if(cachedSources.begin(), cachedSources.end(), [](auto& s) { return !s; }),
        cachedSources.end());
    // The first source that is not playing is reused, so the pool grows only when all are busy.
    for (auto& s : cachedSources) {
        if (!s->isPlaying()) {
            return s.get();
        }
    }
    auto& scene = platform::Engine::Current()->scene();
    platform::Object* obj = scene.CreateObject("sound entity");
    auto* source = obj->AddComponent<platform::AudioSource>();
    cachedSources.push_back(source);
    // Without an active "GameRoot" the new object keeps the place CreateObject gave it.
    if (platform::Object* root = scene.FindActiveByName("GameRoot")) {
        obj->SetParent(root, true);
    }
    return source;
}

void SoundPlayer::PlaySound(std::string_view key) {
    if (!soundOn) {
        return;
    }
    platform::AudioClip* clip = GetSoundData(key);
    if (!clip) {
        return;
    }
    // A clip started again between the same two frames would sound as one, only louder; each
    // start would take a source of its own, and taps without a frame between have no bound.
    const uint64_t frame = platform::Engine::Current()->frameCount();
    const auto started = std::find_if(m_lastStart.begin(), m_lastStart.end(),
                                      [clip](const auto& s) { return s.first == clip; });
    // Two taps in frame 120 start the clip once: the second finds 120 stored and only records its
    // key. In frame 121 it starts again. The comparison is by clip, so two keys sharing a clip
    // count as one.
    if (started != m_lastStart.end() && started->second == frame) {
        m_played.emplace_back(key);
        return;
    }
    // Updating the entry in place keeps one per clip, so the list does not grow with each start.
    if (started != m_lastStart.end()) {
        started->second = frame;
    } else {
        m_lastStart.emplace_back(clip, frame);
    }
    platform::AudioSource* source = GetAudioSource();
    // A reused source keeps its earlier settings, so looping is turned off explicitly.
    source->loop = false;
    source->PlayOneShot(clip);
    m_played.emplace_back(key);
}

void SoundPlayer::PlayBGM(std::string_view key) {
    if (!BGMSource) {
        BGMSource = GetAudioSource();
    }
    BGMSource->loop = true;
    // Music that is switched off is started muted rather than skipped, so switching it on later
    // needs only an unmute.
    BGMSource->SetMute(!bgmOn);
    BGMSource->clip = GetSoundData(key);
    BGMSource->Play();
    // An unknown key replaces the former clip with null and is not recorded as played.
    if (BGMSource->clip) {
        m_played.emplace_back(key);
    }
}

void SoundPlayer::Load() {
    if (platform::Settings* s = platform::Engine::Current()->settings()) {
        // The fallback 1 means on when nothing is stored. Without settings both switches keep
        // their present values.
        soundOn = s->GetInt(SOUND_ON_KEY, 1) != 0;
        SetBGMVolumeOn(s->GetInt(MUSIC_ON_KEY, 1) != 0);
    }
}

// The switch is read at the start of PlaySound, so an effect already sounding is not stopped.
void SoundPlayer::StoreSoundOn(bool v) {
    soundOn = v;
    if (platform::Settings* s = platform::Engine::Current()->settings()) {
        s->SetInt(SOUND_ON_KEY, v ? 1 : 0);
        s->Save();
    }
}

void SoundPlayer::StoreMusicOn(bool v) {
    SetBGMVolumeOn(v);
    if (platform::Settings* s = platform::Engine::Current()->settings()) {
        s->SetInt(MUSIC_ON_KEY, v ? 1 : 0);
        s->Save();
    }
}

// Before any music has been started only the flag changes; PlayBGM applies it to the source later.
void SoundPlayer::SetBGMVolumeOn(bool v) {
    if (BGMSource) {
        BGMSource->SetMute(!v);
    }
    bgmOn = v;
}

void PlaySoundButtonClick::Awake() {
    if (auto* button = GetComponent<platform::Button>()) {
        button->AddListener([this] {
            // The player is looked up at each click, since it may not exist yet when the button
            // awakes.
            if (SoundPlayer* player = SoundPlayer::Instance()) {
                player->PlaySound(keySound);
            }
        });
    }
}

void PlaySoundButtonClick::Deserialize(const platform::Fields& f) {
    f.Get("keySound", keySound);
}

void PlaySoundEnable::OnEnable() {
    // A sound that comes due before the player exists is dropped, not played later.
    if (SoundPlayer* player = SoundPlayer::Instance()) {
        player->PlaySound(keySound);
    }
}

void PlaySoundEnable::Deserialize(const platform::Fields& f) {
    f.Get("keySound", keySound);
}

} // namespace Vornhale
