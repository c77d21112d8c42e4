#pragma once
// The sound player: keyed clips, effects played as one-shots on a growing pool of sources,
// one looping background music, and the music and effects switches, kept in stored settings
// ("sound_on", "music_on": 1 on, 0 off) so that a player's choice survives a restart.

#include "framework/singleton/Singleton.h"
#include "platform/audio/Audio.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vornhale {

struct SoundData {
    std::string soundKey;
    platform::AudioClip* audioData = nullptr;
};

class SoundPlayer final : public SingletonAsset<SoundPlayer>, public ILoader {
public:
    static constexpr const char* ClassName = "SoundPlayer";

    std::vector<SoundData> soundDatas;
    std::vector<platform::Ref<platform::AudioSource>> cachedSources;
    platform::Ref<platform::AudioSource> BGMSource;
    bool bgmOn = true;
    bool soundOn = true;

    const std::vector<SoundData>& SoundDataList() const { return soundDatas; }
    platform::AudioClip* GetSoundData(std::string_view key) const;
    void PlaySound(std::string_view key);
    void PlayBGM(std::string_view key);
    bool BGMVolumeOn() const { return bgmOn; }
    void SetBGMVolumeOn(bool v);
    bool SoundVolumeOn() const { return soundOn; }
    void SetSoundVolumeOn(bool v) { soundOn = v; }

    static constexpr const char* SOUND_ON_KEY = "sound_on";
    static constexpr const char* MUSIC_ON_KEY = "music_on";
    // Takes the stored switches (on when never stored).
    void Load() override;
    // Sets a switch and stores it at once.
    void StoreSoundOn(bool v);
    void StoreMusicOn(bool v);
    void Read(const nlohmann::json& json);
    // The resource check of SoundPlayer.json: "" or "place: rule".
    static std::string Check(const nlohmann::json& json);

    // Keys started since the last call, effects and music alike (automation and tests).
    std::vector<std::string> TakePlayedKeys() { return std::exchange(m_played, {}); }

private:
    std::vector<std::string> m_played;
    // By clip: the frame it last started in.
    std::vector<std::pair<const platform::AudioClip*, uint64_t>> m_lastStart;
    platform::AudioSource* GetAudioSource();
};

// Plays a keyed sound when its button is clicked.
class PlaySoundButtonClick final : public platform::Component {
public:
    const char* TypeName() const override { return "PlaySoundButtonClick"; }
    std::string keySound;
    void Awake() override;
    void Deserialize(const platform::Fields& f) override;
};

// Plays a keyed sound each time its object becomes active.
class PlaySoundEnable final : public platform::Component {
public:
    const char* TypeName() const override { return "PlaySoundEnable"; }
    std::string keySound;
    void OnEnable() override;
    void Deserialize(const platform::Fields& f) override;
};

} // namespace Vornhale
