/*
 * Pairs the game's component classes with the names by which templates find them, then sets up
 * what the game needs from the platform. It runs in two parts: first a plain list of types, each
 * given with its name, then the native class and the source of the language code. The list holds
 * no game state; it only tells the registries which C++ type a name stands for.
 */
#include "game/core/Registration.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "framework/ui/UIBaseStateMachine.h"
#include "game/components/ImageColorSetting.h"
#include "game/components/LocalizeString.h"
#include "game/components/TextColorSetting.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/core/LanguageChoice.h"
#include "game/core/Tile.h"
#include "game/screens/GoodsEffect.h"
#include "game/screens/ItemStage.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/PopupMap.h"
#include "game/screens/PopupOption.h"
#include "game/screens/PopupShopAds.h"
#include "game/screens/PopupStage.h"
#include "game/screens/PopupStop.h"
#include "game/services/Banner.h"
#include "game/services/VornhaleNative.h"
#include "game/tutorial/FirstRun.h"
#include "game/tutorial/TutorialMap.h"
#include "platform/anim/Animator.h"
#include "platform/assets/Template.h"

// Has to run before the first template that uses one of these names is instantiated. A new
// component type that templates use needs its own line here.
void RegisterGameComponents() {
    using platform::ComponentRegistry;
    ComponentRegistry::Register<GameRoot>("GameRoot");
    ComponentRegistry::Register<GameBoard>("GameBoard");
    ComponentRegistry::Register<Banner>("Banner");
    ComponentRegistry::Register<Tile>("Tile");
    // The name is given without the namespace. It is a plain string, so renaming the C++ class
    // leaves it as it was, while changing the string cuts off templates that use the old one.
    ComponentRegistry::Register<Vornhale::PlaySoundButtonClick>("PlaySoundButtonClick");
    ComponentRegistry::Register<Vornhale::PlaySoundEnable>("PlaySoundEnable");
    ComponentRegistry::Register<PopupClear>("PopupClear");
    ComponentRegistry::Register<PopupFail>("PopupFail");
    ComponentRegistry::Register<PopupStop>("PopupStop");
    ComponentRegistry::Register<PopupStage>("PopupStage");
    ComponentRegistry::Register<ItemStage>("ItemStage");
    ComponentRegistry::Register<PopupOption>("PopupOption");
    ComponentRegistry::Register<PopupMap>("PopupMap");
    ComponentRegistry::Register<MapPath>("MapPath");
    ComponentRegistry::Register<MapNode>("MapNode");
    ComponentRegistry::Register<PopupShopAds>("PopupShopAds");
    ComponentRegistry::Register<GoodsEffect>("GoodsEffect");
    // Goes to the animator's own registry, since this type listens to an animator instead of
    // sitting on an object as a component.
    platform::Animator::RegisterListener<Vornhale::UIBaseStateMachine>("UIBaseStateMachine");
    ComponentRegistry::Register<LocalizeString>("LocalizeString");
    ComponentRegistry::Register<TextColorSetting>("TextColorSetting");
    ComponentRegistry::Register<ImageColorSetting>("ImageColorSetting");
    ComponentRegistry::Register<TutorialMap>("TutorialMap");
    ComponentRegistry::Register<TutorialEntity>("TutorialEntity");
    ComponentRegistry::Register<TutorialEntityClickAny>("TutorialEntityClickAny");
    ComponentRegistry::Register<TutorialEntityClickWait>("TutorialEntityClickWait");
    ComponentRegistry::Register<TutorialEntityWaitTime>("TutorialEntityWaitTime");
    ComponentRegistry::Register<TutorialRegister>("TutorialRegister");
    ComponentRegistry::Register<TutorialSystem>("TutorialSystem");
    ComponentRegistry::Register<FirstRunTutorial>("FirstRunTutorial");
    ComponentRegistry::Register<FirstRunDoneStep>("FirstRunDoneStep");
    ComponentRegistry::Register<PointerBob>("PointerBob");
    // The desktop stands in for the phone's native class; labels follow its language unless
    // the player chose another.
    platform::NativeBridge::Register(VornhaleNative::MakeDesktopClass());
    // Comes after the registration, so that a native class looked up earlier is not kept in place
    // of the new one.
    VornhaleNative::ForgetClass();
    // Hands over a function, not a code: the player's choice is read when the function is called,
    // not fixed at startup.
    Vornhale::LocalizeExtention::SetLocaleSource([] { return LanguageChoice::Code(); });
}
