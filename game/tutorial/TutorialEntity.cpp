/*
 * Loads tutorial steps from template fields and carries out each kind of step. StartEntity shows a
 * step's objects; a per-frame tap test or a timed routine then ends it through Done, which hides
 * them and raises the completion flag that the runner polls. Control taps go one stage further, as
 * the step first finishes itself and then invokes the real button. All position work goes through
 * the engine's single camera, which turns world points into screen, viewport or rectangle-local
 * ones.
 */
#include "game/tutorial/TutorialEntity.h"

#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

using namespace platform;

// ---- Template fields ----------------------------------------------------------------------

int ReadTutorialEnum(const Fields& f, const char* key, std::span<const char* const> names, int current) {
    if (!f.Has(key)) {
        return current;
    }
    const auto& j = f.json().at(key);
    if (j.is_number_integer()) {
        const int v = j.get<int>();
        // Numbers are checked against the size of the name table, so a table of 20 names accepts 0
        // to 19.
        if (v < 0 || v >= static_cast<int>(names.size())) {
            f.Fail(key, "the value is 0 to " + std::to_string(names.size() - 1));
        }
        return v;
    }
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        for (size_t i = 0; i < names.size(); ++i) {
            if (name == names[i]) {
                // The position in the table is the enumeration value: "ShopBtn" stands at index 8,
                // which is TutorialIdent::ShopBtn. Matching is exact, including case.
                return static_cast<int>(i);
            }
        }
        f.Fail(key, "no value named \"" + name + "\"");
    }
    // Any other JSON type ends here. No return follows, so the function relies on Fail not coming
    // back.
    f.Fail(key, "a number or a name is expected");
}

TutorialIdent ReadTutorialIdent(const Fields& f, const char* key, TutorialIdent current) {
    // The order must match TutorialIdent value for value. A new label has to be added at the same
    // position in both, or names would map to the wrong label and its number would be refused.
    static const char* const kNames[] = {
        "None",          "QuestRoot",       "QuestFirstSlot",     "CardEquipHeader",   "CardEquipRoomStat",
        "CardEquipCard", "CardEquipScroll", "CardEquipConfirm",   "ShopBtn",           "ShopTabbar",
        "ShopTabChest",  "ShopGoldChest",   "ShopCloseBtn",       "ChestPopupReceive", "RewardReceiveBtn",
        "CardEquipAuto", "CardInfoImg",     "CardInfoUpgradeBtn", "CardInfoCloseBtn",  "CardEquipCloseBtn",
    };
    return static_cast<TutorialIdent>(ReadTutorialEnum(f, key, kNames, static_cast<int>(current)));
}

void TutorialEntity::Deserialize(const Fields& f) {
    f.Get("activeList", activeList);
}

void TutorialEntityClickAny::Deserialize(const Fields& f) {
    TutorialEntity::Deserialize(f);
    f.Get("ClickAble", ClickAble);
}

void TutorialEntityClickWait::Deserialize(const Fields& f) {
    static const char* const kBtnTypes[] = {"Slot",       "OpenBtn",       "Jailer",           "UIEquipCard",
                                            "UIEquipBtn", "UIEquipedCard", "UIEquipedCardInfo"};
    // The base reads activeList, so each kind that overrides Deserialize has to call it or its
    // objects would stay unlisted.
    TutorialEntity::Deserialize(f);
    f.Get("mask", mask);
    f.Get("maskTrans", maskTrans);
    f.Get("paddingSize", paddingSize);
    f.Get("paddingPosition", paddingPosition);
    id = ReadTutorialIdent(f, "id", id);
    f.Get("clickobj", clickobj);
    f.Get("roomIdx", roomIdx);
    btnType =
        static_cast<CustomBtnType>(ReadTutorialEnum(f, "btnType", kBtnTypes, static_cast<int>(btnType)));
    f.Get("tutoStep", tutoStep);
    f.Get("ClickAble", ClickAble);
    f.Get("Offset", Offset);
    f.Get("target", target);
}

void TutorialEntityWaitTime::Deserialize(const Fields& f) {
    TutorialEntity::Deserialize(f);
    f.Get("waitTime", waitTime);
}

// ---- Base step ----------------------------------------------------------------------------

void TutorialEntity::StartEntity() {
    for (const Ref<Object>& o : activeList) {
        // A reference that no longer leads to an object is skipped, so one lost object does not
        // stop the others from being shown.
        if (Object* obj = o.get()) {
            obj->SetActive(true);
        }
    }
}

void TutorialEntity::Done() {
    for (const Ref<Object>& o : activeList) {
        if (Object* obj = o.get()) {
            obj->SetActive(false);
        }
    }
    m_complete = true;
}

Vec3 TutorialEntity::worldToUISpace(const Canvas& parentCanvas, Vec3 worldPos) const {
    // One camera draws the world and every canvas.
    const Camera& camera = Engine::Current()->camera();
    // The point goes from world to screen, then into the canvas's own coordinates, and back to
    // world with local z at 0, which puts it on the canvas's plane.
    const Vec3 screen = camera.WorldToScreenPoint(worldPos);
    const Node& canvasNode = parentCanvas.node();
    const Vec2 local = camera.ScreenPointToLocalPoint(canvasNode, screen.xy());
    return canvasNode.TransformPoint({local.x, local.y, 0});
}

bool TutorialEntity::ReleasedInside(const Node* area) {
    Engine& engine = *Engine::Current();
    // Without a release in this frame, or without an area, there is no tap.
    if (!engine.input().pointerUp() || !area) {
        return false;
    }
    // Testing in the area's local space keeps the check right when the node is moved or scaled.
    const Vec2 local = engine.camera().ScreenPointToLocalPoint(*area, engine.input().releasePosition());
    return area->rect().Contains(local);
}

// ---- Click anywhere in an area ------------------------------------------------------------

void TutorialEntityClickAny::Update(float) {
    // A done step waits for the runner to remove it; a second tap must not count again.
    if (!Complete() && ReleasedInside(ClickAble.get())) {
        Done();
    }
}

void TutorialEntityClickAny::Click() {
    Done();
}

// ---- Click a real control -----------------------------------------------------------------

void TutorialEntityClickWait::StartEntity() {
    TutorialEntity::StartEntity();
    Object* targetObj = target.get();
    // Without a target neither pointer nor mask is placed, and ClickAble keeps the value it had.
    if (!targetObj) {
        return;
    }
    targetObj->SetActive(true);
    Node& rectNode = targetObj->node();
    if (Object* pointer = clickobj.get()) {
        const Rect r = rectNode.rect();
        const Vec2 c = r.Center();
        const Vec3 world = rectNode.TransformPoint({c.x, c.y, 0});
        const Vec3 viewport = Engine::Current()->camera().WorldToViewportPoint(world);
        // Viewport coordinates run from 0 to 1 across the view, so they can be used as anchors: a
        // target centred in the view gives (0.5, 0.5). This fits only while the parent of the
        // pointer and of the mask covers the whole view.
        const Vec2 anchor{viewport.x, viewport.y};
        pointer->node().SetAnchorMin(anchor);
        pointer->node().SetAnchorMax(anchor);
        pointer->SetActive(true);
        // The mask is placed only together with a pointer, since it shares the pointer's anchor.
        if (mask) {
            if (Node* m = maskTrans.get()) {
                m->object()->SetActive(true);
                m->SetAnchorMin(anchor);
                m->SetAnchorMax(anchor);
                m->SetAnchoredPosition({paddingPosition.x, paddingPosition.y});
                // Both anchors coincide, so the size delta is the full size: a target 100 wide
                // with a paddingSize.x of 18 gives a lit area 118 wide.
                m->SetSizeDelta({r.w + paddingSize.x, r.h + paddingSize.y});
            }
        }
    }
    // Taps are tested against the target itself, not against the pointer or the padded mask.
    ClickAble = &rectNode;
}

void TutorialEntityClickWait::Update(float) {
    if (!Complete() && ReleasedInside(ClickAble.get())) {
        Click();
    }
}

void TutorialEntityClickWait::Click() {
    if (Node* m = maskTrans.get()) {
        m->object()->SetActive(false);
    }
    // The step is complete before the button runs, so whatever the button's handler sets off
    // already finds it finished, and Update will not click again.
    Done();
    if (Object* targetObj = target.get()) {
        // This engine has buttons only (no toggles); the button acts as if it were tapped.
        if (Button* button = targetObj->GetComponent<Button>()) {
            button->Invoke();
        }
    }
}

// ---- Wait a time --------------------------------------------------------------------------

void TutorialEntityWaitTime::StartEntity() {
    TutorialEntity::StartEntity();
    // This kind has no Update; the routine alone completes it.
    Engine::Current()->routines().Start(this, Wait());
}

Routine TutorialEntityWaitTime::Wait() {
    co_await WaitRealSeconds{waitTime};
    Done();
}
