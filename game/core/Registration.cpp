#include "game/core/Registration.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/core/Tile.h"
#include "platform/assets/Template.h"

void RegisterGameComponents() {
    using platform::ComponentRegistry;
    ComponentRegistry::Register<GameRoot>("GameRoot");
    ComponentRegistry::Register<GameBoard>("GameBoard");
    ComponentRegistry::Register<Tile>("Tile");
    ComponentRegistry::Register<Vornhale::PlaySoundButtonClick>("PlaySoundButtonClick");
    ComponentRegistry::Register<Vornhale::PlaySoundEnable>("PlaySoundEnable");
}
