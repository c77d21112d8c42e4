#pragma once
// The sound of a screen's control, played through the sound player when it is loaded.

#include "framework/sound/SoundPlayer.h"

inline void PlayScreenSound(const char* key) {
    if (Vornhale::SoundPlayer* player = Vornhale::SoundPlayer::Instance()) {
        player->PlaySound(key);
    }
}
