// The UI system: loading by class, popup stacking and closing, caching, hide-all and
// show-all, front and recovery of sorting, and its errors.

#include "framework/ui/UISystem.h"
#include "platform/assets/Resources.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/ui/Graphics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
using Vornhale::UIBase;
using Vornhale::UIPathAttribute;
using Vornhale::UISystem;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
using Names = std::vector<std::string>;

// Counts the instances made of each element class.
template <class Self> class Element : public UIBase {
public:
    // The class passes itself as Self, so each element class gets a counter of its own. The
    // counter is static and outlives a Rig; the Rig constructor sets only PopupA's back to zero.
    static inline int created = 0;

protected:
    void Awake() override {
        ++created;
        UIBase::Awake();
    }
};

#define TEST_ELEMENT(Name, address, hud)                                                                     \
    class Name final : public Element<Name> {                                                                \
    public:                                                                                                  \
        static constexpr const char* ClassName = #Name;                                                      \
        static constexpr UIPathAttribute uiPath{address, hud};                                               \
    }

TEST_ELEMENT(PopupA, "UIPopupA", false);
TEST_ELEMENT(PopupB, "UIPopupB", false);
TEST_ELEMENT(PopupC, "UIPopupC", false);
TEST_ELEMENT(PopupBare, "UIPopupBare", false); // its template has no canvas
TEST_ELEMENT(IngameHud, "UIIngameHud", true);
TEST_ELEMENT(PageMain, "UIPageMain", false);
TEST_ELEMENT(PageLoading, "UIPageLoading", false);
TEST_ELEMENT(TopBar, "UITopBar", true);
TEST_ELEMENT(Mislabelled, "UIPopupA", false); // that template carries a PopupA
TEST_ELEMENT(Late, "UILate", false);          // its template is written during the test
#undef TEST_ELEMENT

class NoPath final : public Element<NoPath> {
public:
    static constexpr const char* ClassName = "NoPath";
};
class Unnamed final : public Element<Unnamed> {
public:
    static constexpr UIPathAttribute uiPath{"UIPopupB"};
};

// The strings must match the "type" entries in the template files, as "UISystemTest.Late" does in
// the JSON written by the Late test. NoPath, Mislabelled and Unnamed are not registered; their
// tests expect an error and no instance. This runs for every Rig, so the same names are registered
// again within one process.
void RegisterElements() {
    ComponentRegistry::Register<PopupA>("UISystemTest.PopupA");
    ComponentRegistry::Register<PopupB>("UISystemTest.PopupB");
    ComponentRegistry::Register<PopupC>("UISystemTest.PopupC");
    ComponentRegistry::Register<PopupBare>("UISystemTest.PopupBare");
    ComponentRegistry::Register<IngameHud>("UISystemTest.IngameHud");
    ComponentRegistry::Register<PageMain>("UISystemTest.PageMain");
    ComponentRegistry::Register<PageLoading>("UISystemTest.PageLoading");
    ComponentRegistry::Register<TopBar>("UISystemTest.TopBar");
    ComponentRegistry::Register<Late>("UISystemTest.Late");
}

// An engine with the two UI roots, the test templates in a scratch resource folder, and the
// error log captured.
class Rig {
public:
    Rig() {
        RegisterElements();
        // The process id keeps parallel test processes apart and the counter keeps Rigs within one
        // process apart: the first gets a folder ending in -0, the next -1.
        static std::atomic<int> serial{0};
        dir = std::filesystem::temp_directory_path() /
              ("pf-uisystem-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(dir);
        std::filesystem::copy(std::filesystem::path(PEBBLEFORD_FIXTURES) / "uisystem", dir,
                              std::filesystem::copy_options::recursive);
        Resources::SetRoot(dir);
        // Only error lines are kept; other levels are dropped while the Rig lives. The sink
        // captures this, so it must be taken out before the Rig's members are destroyed.
        m_previousSink = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) {
                errors.emplace_back(line);
            }
        });
        // These two are the scene's only root objects, which is why tests can look for stray
        // instances by comparing rootCount() with 2.
        mainRoot = engine.scene().CreateObject("UIRoot");
        mainRoot->AddComponent<Canvas>();
        hudRoot = engine.scene().CreateObject("HUDRoot");
        hudRoot->AddComponent<Canvas>();
        ui.SetMainUI(mainRoot);
        ui.SetHudUI(hudRoot);
        PopupA::created = 0;
    }
    // The old sink goes back first, since the captured one writes into errors. The body runs
    // before the members are destroyed, so whatever ui and engine log on their way out goes to the
    // old sink. The error_code overload keeps a failed delete from throwing out of the destructor.
    ~Rig() {
        Log::SetSink(std::move(m_previousSink));
        Resources::SetRoot({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Step(kFrame);
        }
    }
    // Null when the element is not cached and also when it has no canvas, so tests that
    // dereference the result must have opened an element with one.
    template <class T> Canvas* CanvasOf() const {
        T* element = ui.GetUI<T>();
        return element ? element->template GetComponent<Canvas>() : nullptr;
    }
    // Gives -1 when there is no canvas to read, which stays distinct from 0, the order of a closed
    // popup that is still cached.
    template <class T> int Order() const {
        Canvas* canvas = CanvasOf<T>();
        return canvas ? canvas->sortingOrder : -1;
    }
    template <class T> bool Active() const {
        T* element = ui.GetUI<T>();
        return element && element->object()->activeSelf();
    }
    std::vector<UIBase*> OpenPopups() const {
        std::vector<UIBase*> out;
        for (const Ref<UIBase>& popup : ui.openPopupList) {
            out.push_back(popup.get());
        }
        return out;
    }
    // Error lines of the UI system itself (the loader adds its own for a missing file).
    Names OwnErrors() const {
        Names out;
        for (const std::string& line : errors) {
            if (line.rfind("UIBase::", 0) == 0 || line.rfind("UISystem:", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    std::filesystem::path dir;
    // Members are destroyed in reverse order, so ui goes before the engine whose scene holds the
    // objects under both roots.
    Engine engine;
    Object* mainRoot = nullptr;
    Object* hudRoot = nullptr;
    UISystem ui;
    Names errors;

private:
    Log::Sink m_previousSink;
};

// A popup's order is its place in the open list times 100. With A, B and C open that gives 100,
// 200 and 300; once B closes, C moves from third place to second and drops to 200, while A stays
// at 100.
TEST(UISystem, PopupsAreStackedInStepsOfAHundredAndRestackedWhenOneCloses) {
    Rig rig;
    Names closed;
    rig.ui.OpenUI<PopupA>();
    rig.Frames(2);
    rig.ui.OpenUI<PopupB>({}, [&] { closed.push_back("B"); });
    rig.Frames(2);
    rig.ui.OpenUI<PopupC>();
    rig.Frames(2);
    EXPECT_EQ(rig.Order<PopupA>(), 100);
    EXPECT_EQ(rig.Order<PopupB>(), 200);
    EXPECT_EQ(rig.Order<PopupC>(), 300);
    for (Canvas* canvas : {rig.CanvasOf<PopupA>(), rig.CanvasOf<PopupB>(), rig.CanvasOf<PopupC>()}) {
        EXPECT_EQ(canvas->sortingLayerName, "Popup");
        EXPECT_TRUE(canvas->overrideSorting);
    }

    rig.ui.CloseUI<PopupB>();
    // No frame is stepped after CloseUI, so the callback, the hiding and the restacking must all
    // happen inside that call.
    EXPECT_EQ(closed, (Names{"B"}));
    EXPECT_FALSE(rig.Active<PopupB>());
    EXPECT_EQ(rig.Order<PopupB>(), 0) << "a closed popup gives up its order";
    EXPECT_EQ(rig.Order<PopupA>(), 100);
    EXPECT_EQ(rig.Order<PopupC>(), 200);
    EXPECT_EQ(rig.OpenPopups(), (std::vector<UIBase*>{rig.ui.GetUI<PopupA>(), rig.ui.GetUI<PopupC>()}));
    EXPECT_EQ(rig.ui.GetOpenPopupCount(), 2);
}

// PopupBare has no sorting order to set but still holds second place in the list, so C gets 3 x
// 100 = 300 and not 200. Closing it moves C to second place and 200.
TEST(UISystem, APopupWithoutACanvasStillUsesUpItsStep) {
    Rig rig;
    rig.ui.OpenUI<PopupA>();
    rig.ui.OpenUI<PopupBare>();
    rig.ui.OpenUI<PopupC>();
    rig.Frames(2);
    ASSERT_EQ(rig.ui.GetOpenPopupCount(), 3);
    EXPECT_EQ(rig.Order<PopupA>(), 100);
    EXPECT_EQ(rig.Order<PopupC>(), 300);
    rig.ui.CloseUI<PopupBare>();
    EXPECT_EQ(rig.Order<PopupC>(), 200);
}

TEST(UISystem, AnOpenPopupOpenedAgainKeepsItsPlaceAndOrder) {
    Rig rig;
    rig.ui.OpenUI<PopupA>();
    rig.ui.OpenUI<PopupB>();
    rig.ui.OpenUI<PopupC>();
    rig.Frames(2);
    const std::vector<UIBase*> before = rig.OpenPopups();

    int loads = 0;
    // PopupA is already cached, so this call must run the callback before it returns; no frame is
    // stepped before loads is checked.
    rig.ui.OpenUI<PopupA>([&](PopupA* popup) {
        ++loads;
        EXPECT_EQ(popup, rig.ui.GetUI<PopupA>());
    });
    EXPECT_EQ(loads, 1) << "a cached element is shown at once";
    EXPECT_EQ(rig.OpenPopups(), before);
    EXPECT_EQ(rig.Order<PopupA>(), 100);
    EXPECT_EQ(rig.Order<PopupB>(), 200);
    EXPECT_EQ(rig.Order<PopupC>(), 300);
}

// AllUIHide leaves no element active, and AllUIShow brings back just part of them. The popup and
// the top bar stay hidden, and PageLoading does too although it is a page like PageMain.
TEST(UISystem, AllUIShowAfterAllUIHideBringsBackIngameAndPageElementsOnly) {
    Rig rig;
    rig.ui.OpenUI<IngameHud>();
    rig.ui.OpenUI<PageMain>();
    rig.ui.OpenUI<PageLoading>();
    rig.ui.OpenUI<TopBar>();
    rig.ui.OpenUI<PopupA>();
    rig.Frames(2);
    ASSERT_EQ(rig.ui.GetOpendedUI().size(), 5u);

    rig.ui.AllUIHide();
    EXPECT_TRUE(rig.ui.CheatHide);
    EXPECT_TRUE(rig.ui.GetOpendedUI().empty());

    rig.ui.AllUIShow();
    EXPECT_FALSE(rig.ui.CheatHide);
    struct Row {
        const char* what;
        bool active, expected;
    };
    const Row rows[] = {
        {"Ingame", rig.Active<IngameHud>(), true},
        {"Page", rig.Active<PageMain>(), true},
        {"Page named Loading", rig.Active<PageLoading>(), false},
        {"Top", rig.Active<TopBar>(), false},
        {"Popup", rig.Active<PopupA>(), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.active, row.expected) << row.what;
    }
}

// Caching needs both the argument of OpenUI and the system's cacheMode. With both on, closing
// hides the one instance and reopening shows it again (created stays 1); with either off, closing
// destroys it and reopening builds a second (created becomes 2).
TEST(UISystem, APopupOpenedWithoutCachingIsLoadedAgainAfterItCloses) {
    struct Case {
        const char* name;
        bool caching, cacheMode;
        int instances; // after closing and opening again
    };
    const Case cases[] = {
        {"cached", true, true, 1},
        {"caching off", false, true, 2},
        {"cacheMode off", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.ui.cacheMode = c.cacheMode;
        int loads = 0;
        auto onLoad = [&](PopupA*) { ++loads; };
        rig.ui.OpenUI<PopupA>(onLoad, {}, c.caching);
        // The first request is still loading, so this one is dropped along with its callback:
        // loads ends at 1, not 2.
        rig.ui.OpenUI<PopupA>(onLoad, {}, c.caching);
        rig.Frames(2);
        EXPECT_EQ(loads, 1) << "a request while loading is dropped";
        EXPECT_EQ(PopupA::created, 1);
        // A Ref turns false when its object is destroyed, so it can still be tested after the
        // close, when a raw pointer might dangle.
        const Ref<Object> first = rig.ui.GetUI<PopupA>()->object();

        rig.ui.CloseUI<PopupA>();
        rig.Frames(1);
        const bool cached = c.instances == 1;
        EXPECT_EQ(rig.ui.GetUI<PopupA>() != nullptr, cached);
        EXPECT_EQ(static_cast<bool>(first), cached) << "an uncached popup is destroyed once hidden";

        rig.ui.OpenUI<PopupA>(onLoad, {}, c.caching);
        rig.Frames(2);
        EXPECT_EQ(PopupA::created, c.instances);
        EXPECT_EQ(loads, 2);
        EXPECT_TRUE(rig.Active<PopupA>());
        EXPECT_EQ(rig.Order<PopupA>(), 100);
    }
}

// Moving the page in front of PopupB puts it on B's layer at B's order plus 99: 200 + 99 = 299,
// just under the 300 the next popup would get. RecoveryUIOrder then restores the layer and order
// it had before, Page and 7.
TEST(UISystem, FrontUIbyUIThenRecoveryUIOrderRestoresLayerAndOrder) {
    Rig rig;
    rig.ui.OpenUI<PageMain>();
    rig.ui.OpenUI<PopupA>();
    rig.ui.OpenUI<PopupB>();
    rig.Frames(2);
    Canvas* page = rig.CanvasOf<PageMain>();
    ASSERT_EQ(page->sortingLayerName, "Page");
    ASSERT_EQ(page->sortingOrder, 7);

    rig.ui.FrontUIbyUI<PageMain, TopBar>();
    EXPECT_EQ(page->sortingLayerName, "Page") << "nothing happens beside a missing element";
    EXPECT_EQ(page->sortingOrder, 7);

    rig.ui.FrontUIbyUI<PageMain, PopupB>();
    EXPECT_EQ(page->sortingLayerName, "Popup");
    EXPECT_EQ(page->sortingOrder, 299);
    rig.ui.RecoveryUIOrder<PageMain>();
    EXPECT_EQ(page->sortingLayerName, "Page");
    EXPECT_EQ(page->sortingOrder, 7);
}

// The root is chosen when an element is first loaded. TopBar is marked for the HUD but stays under
// the main root when OpenUI later shows the preloaded instance, whereas IngameHud, opened
// directly, goes to the HUD root.
TEST(UISystem, ElementsGoUnderTheirRootAndOnTheLayerOfTheirKind) {
    Rig rig;
    rig.ui.PreLoadUI<TopBar>(); // marked for the HUD, but preloading always uses the main root
    rig.ui.OpenUI<IngameHud>();
    rig.ui.OpenUI<PageMain>();
    rig.Frames(2);
    EXPECT_FALSE(rig.Active<TopBar>()) << "preloaded elements wait inactive";
    rig.ui.OpenUI<TopBar>();
    struct Row {
        const char* what;
        UIBase* element;
        Object* parent;
        const char* layer;
    };
    const Row rows[] = {
        {"preloaded Top", rig.ui.GetUI<TopBar>(), rig.mainRoot, "Top"},
        {"Ingame for the HUD", rig.ui.GetUI<IngameHud>(), rig.hudRoot, "Ingame"},
        {"Page", rig.ui.GetUI<PageMain>(), rig.mainRoot, "Page"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.element, nullptr);
        EXPECT_TRUE(row.element->object()->activeSelf());
        EXPECT_EQ(row.element->object()->parent(), row.parent);
        EXPECT_EQ(row.element->GetComponent<Canvas>()->sortingLayerName, row.layer);
    }
}

TEST(UISystem, ErrorsAreLoggedWordForWordAndNothingOpens) {
    struct Case {
        const char* name;
        void (*run)(UISystem&, int& loads);
        Names expected;
    };
    const Case cases[] = {
        {"no path on the class",
         [](UISystem& ui, int& loads) {
             ui.OpenUI<NoPath>([&](NoPath*) { ++loads; });
             ui.PreLoadUI<NoPath>();
         },
         {"UIBase::OpenUI don't find UIPathAttribute. plz attach them",
          "UIBase::OpenUI don't find UIPathAttribute. plz attach them"}},
        {"the template lacks the class",
         [](UISystem& ui, int& loads) { ui.OpenUI<Mislabelled>([&](Mislabelled*) { ++loads; }); },
         {"UIBase::OpenUI don't load uiBase type: Mislabelled"}},
        {"a class without a name of its own",
         [](UISystem& ui, int& loads) { ui.OpenUI<Unnamed>([&](Unnamed*) { ++loads; }); },
         {"UIBase::OpenUI don't load uiBase type: (anonymous namespace)::Unnamed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        int loads = 0;
        c.run(rig.ui, loads);
        rig.Frames(2);
        // The full error log is compared, not just OwnErrors, so an extra line from the loader
        // would fail the case as well.
        EXPECT_EQ(rig.errors, c.expected);
        EXPECT_EQ(loads, 0);
        EXPECT_TRUE(rig.ui.cachedUIs.empty());
        EXPECT_EQ(rig.engine.scene().rootCount(), 2u) << "no stray instance is left";
    }
}

// A failed load leaves no entry in the cache, so once the file exists the second OpenUI starts a
// new load. Only the second callback runs, so loads ends at 1.
TEST(UISystem, ATemplateThatCannotBeLoadedIsReportedAndTriedAgainLater) {
    Rig rig;
    int loads = 0;
    rig.ui.OpenUI<Late>([&](Late*) { ++loads; });
    rig.Frames(2);
    EXPECT_EQ(rig.OwnErrors(), (Names{"UISystem: cannot load the template \"UILate\" of Late"}));
    EXPECT_FALSE(rig.ui.cachedUIs.Contains(typeid(Late)));

    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before OpenUI reads it.
    std::ofstream(rig.dir / "templates" / "UILate.json")
        << R"({"name": "Late", "components": [{"type": "Canvas"}, {"type": "UISystemTest.Late"}]})";
    rig.ui.OpenUI<Late>([&](Late*) { ++loads; });
    rig.Frames(2);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(rig.Active<Late>());
}

TEST(UISystem, TheBackButtonHidesTheLastOpenedPopup) {
    Rig rig;
    Names closed;
    rig.ui.OpenUI<PopupA>({}, [&] { closed.push_back("A"); });
    rig.ui.OpenUI<PopupB>({}, [&] { closed.push_back("B"); });
    rig.Frames(2);
    EXPECT_EQ(rig.ui.GetOpenPopupLastUI(), rig.ui.GetUI<PopupB>());

    rig.ui.ClosePopupBackBtn();
    EXPECT_EQ(closed, (Names{"B"}));
    EXPECT_FALSE(rig.Active<PopupB>());
    EXPECT_TRUE(rig.Active<PopupA>());
    EXPECT_EQ(rig.ui.GetOpenPopupLastUI(), rig.ui.GetUI<PopupA>());

    rig.ui.ClosePopupBackBtn();
    rig.ui.ClosePopupBackBtn();
    EXPECT_EQ(closed, (Names{"B", "A"}));
    EXPECT_EQ(rig.ui.GetOpenPopupLastUI(), nullptr);
    EXPECT_EQ(rig.ui.GetOpenPopupCount(), 0);
}

TEST(UISystem, ClosePopupAllHidesEveryPopupOldestFirst) {
    Rig rig;
    Names closed;
    rig.ui.OpenUI<PopupA>({}, [&] { closed.push_back("A"); });
    rig.ui.OpenUI<PopupB>({}, [&] { closed.push_back("B"); });
    rig.ui.OpenUI<PopupC>({}, [&] { closed.push_back("C"); });
    rig.ui.OpenUI<PageMain>({}, [&] { closed.push_back("Page"); });
    rig.Frames(2);
    rig.ui.ClosePopupAll();
    EXPECT_EQ(closed, (Names{"A", "B", "C"}));
    EXPECT_EQ(rig.ui.GetOpenPopupCount(), 0);
    EXPECT_TRUE(rig.Active<PageMain>());
}

// Of five elements two are listed: PageMain was only preloaded, PopupA is cached but closed, and
// TopBar has not finished loading. IngameHud comes before PopupB as it was opened first.
TEST(UISystem, GetOpendedUIListsOnlyActiveElementsInCacheOrder) {
    Rig rig;
    rig.ui.PreLoadUI<PageMain>();
    rig.ui.OpenUI<PopupA>();
    rig.ui.OpenUI<IngameHud>();
    rig.ui.OpenUI<PopupB>();
    rig.Frames(2);
    rig.ui.CloseUI<PopupA>();
    rig.ui.OpenUI<TopBar>(); // still loading
    EXPECT_EQ(rig.ui.GetOpendedUI(),
              (std::vector<Object*>{rig.ui.GetUI<IngameHud>()->object(), rig.ui.GetUI<PopupB>()->object()}));
}

// The load outlives the system that asked for it. Its template is still instantiated, so created
// reaches 1, but the instance must then be removed: it may remain neither as a scene root nor
// under mainRoot, and the callback must not run.
TEST(UISystem, ALoadThatCompletesAfterTheSystemIsGoneLeavesNothingBehind) {
    Rig rig;
    auto other = std::make_unique<UISystem>();
    other->SetMainUI(rig.mainRoot);
    int loads = 0;
    other->OpenUI<PopupA>([&](PopupA*) { ++loads; });
    other.reset();
    rig.Frames(2);
    EXPECT_EQ(PopupA::created, 1) << "the template was instantiated";
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(rig.engine.scene().rootCount(), 2u);
    EXPECT_EQ(rig.mainRoot->childCount(), 0u);
}

} // namespace
