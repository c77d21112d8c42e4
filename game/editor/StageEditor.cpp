/*
 * Lets a user edit the stages of one file by clicking cells, and shows the faults and win figures
 * of the current stage as it changes. Create loads and checks the file, then builds the window.
 * Edits put a copy of the stage on the undo list, change the record, and lead to Refresh, which
 * recomputes the faults and the text. Each edit also restarts a countdown in Update, after which a
 * worker thread measures a copy of the stage. Save writes only when the whole file passes the
 * checks.
 */
#include "game/editor/StageEditor.h"

#include "game/core/Registration.h"
#include "game/rules/BoardGeometry.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

bool SamePlace(const TileData& t, int row, int col, int floor) {
    return t.row == row && t.col == col && t.floor == floor;
}

Text* MakeText(Object* parent, const char* name, Vec2 size, Vec3 pos, float fontSize, TextAlign align) {
    Object* obj = Engine::Current()->scene().CreateObject(name, parent);
    obj->node().SetSize(size);
    obj->node().SetLocalPosition(pos);
    Text* text = obj->AddComponent<Text>();
    text->fontSize = fontSize;
    text->alignment = align;
    text->bold = false;
    text->color = {0.23f, 0.16f, 0.09f, 1};
    return text;
}

// Why the file may not be saved over, or empty. A save writes a new file and renames it over
// the old one: a link would become a plain file (the file it names left as it was) and a
// read-only file would be replaced all the same, so both are refused rather than guessed at.
std::string SaveRefusal(const std::filesystem::path& file) {
    struct stat st {};
    // The call must not follow links, or the link test below would see the target's type and never
    // hold.
    if (::lstat(file.c_str(), &st) != 0) {
        // A path that does not exist yet is no reason to refuse: the save creates it.
        return errno == ENOENT ? std::string()
                               : std::string("cannot be looked at (") + std::strerror(errno) + ")";
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
        return "is a symbolic link" + (ec ? std::string() : " to " + target.string()) +
               ", which a save would replace with a plain file; open the file it names to save there";
    }
    if (!S_ISREG(st.st_mode)) {
        return "is not a regular file";
    }
    // Both tests are needed: access() grants a privileged user writing even where no write bit is
    // set, while the bits alone do not tell whether this user may write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0) {
        return "is read-only; make it writable to save over it";
    }
    return {};
}

} // namespace

// Returns null with the reason in *error, which is written without a null check. Everything built
// hangs below one root object, so the later failures clean up by destroying that root, editor
// included.
StageEditor* StageEditor::Create(const std::filesystem::path& file, std::string* error) {
    Engine& engine = *Engine::Current();
    // The editor builds the game's tile template: a damaged resource folder is refused as the
    // game refuses it, before anything is built from it.
    if (std::string problem = platform::CheckResources(); !problem.empty()) {
        *error = problem;
        return nullptr;
    }
    RegisterGameComponents();
    engine.scene().Load("ToolScene");
    Object* root = engine.scene().CreateObject("ToolScene");
    root->AddComponent<ToolScene>();
    StageEditor* editor = root->AddComponent<StageEditor>();

    DataMgr& store = editor->m_store;
    store.sourcePath = file;
    store.savePath = file;
    // A file that does not exist is accepted: the list stays empty and the blank stage below takes
    // its place.
    if (std::filesystem::exists(file)) {
        // Read with the store's own rules but not through its loader, which also logs the
        // fault: the caller prints it once.
        std::optional<std::string> text = ReadStageFileText(file, error);
        JsonData data;
        // When the read failed, the problem stays empty because *error already holds the message;
        // only parse and check messages still need the file name put in front.
        std::string problem = text ? ParseStageFile(*text, data) : std::string();
        if (text && problem.empty()) {
            problem = ValidateStages(data.Stages, store.maxIcons);
        }
        if (!text || !problem.empty()) {
            if (text) {
                *error = file.string() + ": " + problem;
            }
            Destroy(root);
            return nullptr;
        }
        editor->m_data.Stages = std::move(data.Stages);
    }
    // There must always be one stage, since Current() is used throughout and NextStage clamps to
    // count - 1, which would be -1 for an empty list.
    if (editor->m_data.Stages.empty()) {
        editor->m_data.Stages.push_back(StageData{1, 1, true, {}, {}});
    }
    editor->m_tilePref = engine.assets().LoadPrefab("Tile", error);
    if (!editor->m_tilePref) {
        Destroy(root);
        return nullptr;
    }

    Object* canvasObj = engine.scene().CreateObject("Canvas", root);
    canvasObj->node().SetSize({720, 1280});
    Canvas* canvas = canvasObj->AddComponent<Canvas>();
    canvas->screenSpace = true;
    canvas->FitScreen();
    Object* back = engine.scene().CreateObject("Background", canvasObj);
    back->node().SetAnchorMin({0, 0});
    back->node().SetAnchorMax({1, 1});
    Image* backImage = back->AddComponent<Image>();
    backImage->color = {0.96f, 0.93f, 0.86f, 1};
    backImage->raycastTarget = false;
    // The board area as the game lays it out: pivot at its top-left corner.
    Object* area = engine.scene().CreateObject("Tiles", canvasObj);
    area->node().SetPivot({0, 1});
    area->node().SetSize({static_cast<float>(rules::kBoardWidth), static_cast<float>(rules::kBoardHeight)});
    // Turns offsets from the top-left corner into positions from the centre of the 720 by 1280
    // canvas: offsets of 0 and 0 would give (-360, 640), its top-left corner.
    area->node().SetLocalPosition({kLeft - 360, 640 - kTop, 0});
    area->node().SetLocalScale(Vec3::Uniform(kScale));
    editor->m_area = area;
    editor->m_hud = MakeText(canvasObj, "Hud", {690, 180}, {0, 545, 0}, 24, TextAlign::Left);
    editor->m_help = MakeText(canvasObj, "Help", {690, 170}, {0, -545, 0}, 21, TextAlign::Left);
    editor->m_help->text = "click: tile / empty cell    Ctrl+Z, Ctrl+Y: undo, redo\n"
                           "PgUp, PgDn: floor    Left, Right: stage    N: new stage\n"
                           "+, -: icons    B: drop the difficulty band    Ctrl+S: save";
    editor->Rebuild();
    editor->StartMeasure();
    return editor;
}

// Builds one tile on the board for Rebuild. Hidden tiles are made as well as shown ones, so that
// an empty cell also has something to click and to fill.
Tile* StageEditor::MakeTile(int row, int col, int floor, bool shown, bool dim) {
    Object* obj = Instantiate(m_tilePref, m_area.get(), Engine::Current()->assets());
    Tile* tile = obj->GetComponent<Tile>();
    tile->Set(0, row, col, floor, Current().even_interval_y);
    if (shown) {
        tile->Show();
    } else {
        tile->Hide();
    }
    if (tile->Dim) {
        tile->Dim->SetActive(dim);
    }
    // Clicks are resolved by ClickAt from the tiles' boxes, so the tile's own buttons stay off.
    tile->SetBtnEnables(false);
    // The tile's canvas group hides its children with it; the empty cell's green grid must
    // show while the tile is hidden, so it moves out to the board, right above its tile.
    if (Object* grid = tile->greenGrid.get()) {
        grid->SetParent(m_area.get(), true);
    }
    return tile;
}

// Throws away the board and builds it again for the current stage and floor. It is needed whenever
// either of them changes, or when a whole record is swapped by undo or redo.
void StageEditor::Rebuild() {
    Object* area = m_area.get();
    // Counting down keeps the remaining indexes valid even if destroying a child takes it out of
    // the list at once.
    for (size_t i = area->childCount(); i-- > 0;) {
        Destroy(area->child(i));
    }
    m_cells.clear();
    const StageData& s = Current();
    // The floors below for orientation, dimmed; then every cell of the current floor.
    for (const TileData& t : s.tiles) {
        // These tiles are not put in m_cells, so a click cannot toggle a lower floor. Tiles above
        // the current floor are not drawn.
        if (t.floor < m_floor) {
            MakeTile(t.row, t.col, t.floor, true, true);
        }
    }
    // The order matters: with the vertical cell outside and the horizontal one inside, Toggle can
    // compute a cell's index in m_cells.
    for (int col = 0; col <= STAGE_MAX_COL; ++col) {
        for (int row = 0; row <= STAGE_MAX_ROW; ++row) {
            const bool present = std::any_of(s.tiles.begin(), s.tiles.end(), [&](const TileData& t) {
                return SamePlace(t, row, col, m_floor);
            });
            m_cells.push_back(MakeTile(row, col, m_floor, present, false));
        }
    }
    Refresh();
}

// Recomputes the fault list from nothing and then the text, so it can be called after any change,
// and more than once, without piling up old faults.
void StageEditor::Refresh() {
    const StageData& s = Current();
    m_faults.clear();
    if (std::string problem = ValidateStage(s, m_store.maxIcons); !problem.empty()) {
        m_faults.push_back(problem);
    }
    for (std::string& f : stagetools::LayoutFaults(s)) {
        m_faults.push_back(std::move(f));
    }
    // The live figures, once measured, as the check judges them.
    if (!measuring() && m_stats.deals > 0) {
        // Both ends belong to the band: with a band of 40 to 60, exactly 60 passes and 60.5 is a
        // fault.
        if (s.band && (m_stats.Greedy7Pct() < s.band->min || m_stats.Greedy7Pct() > s.band->max)) {
            m_faults.push_back(
                fmt::format("stage {}: the greedy player clears {:.1f} % of {} deals, outside its "
                            "band {} to {} %",
                            s.stage, m_stats.Greedy7Pct(), m_stats.deals, s.band->min, s.band->max));
        }
        if (m_stats.SolvablePct() < stagetools::kMinSolvable) {
            m_faults.push_back(
                fmt::format("stage {}: {:.1f} % of {} deals proven winnable ({} lost, {} unknown), "
                            "under {} %",
                            s.stage, m_stats.SolvablePctShown(), m_stats.deals, m_stats.lost, m_stats.unknown,
                            stagetools::kMinSolvable));
        }
    }
    if (m_hud) {
        m_hud->text = HudText();
    }
}

std::string StageEditor::HudText() const {
    const StageData& s = Current();
    const size_t n = s.tiles.size();
    std::string text = fmt::format("{} - stage {} of {}, floor {}\n", m_store.savePath.filename().string(),
                                   s.stage, m_data.Stages.size(), m_floor);
    // With 7 tiles the remainder is 1, so the hint asks for 2 more. With no tiles the remainder is
    // 0: no hint appears, and the count of free tiles is given as 0 without being computed.
    text +=
        fmt::format("{} tiles{}, {} icons, {} free at the start\n", n,
                    n % 3 == 0 ? std::string() : fmt::format(" ({} more for a multiple of three)", 3 - n % 3),
                    s.blockTypeCnt, n > 0 ? stagetools::FreeAtStart(s) : 0);
    if (measuring()) {
        text += "greedy win rate: measuring...\n";
    } else if (m_stats.deals > 0) {
        text += fmt::format("greedy {:.1f} %, {:.1f} % solvable ({} deals)", m_stats.Greedy7Pct(),
                            m_stats.SolvablePctShown(), m_stats.deals);
        // The figures above end without a line break, so either branch here has to supply it.
        text += s.band ? fmt::format("\nband {}-{} % greedy\n", s.band->min, s.band->max) : "\n";
    } else {
        text += "\n";
    }
    for (const std::string& f : m_faults) {
        text += "<color=#c0392b>" + f + "</color>\n";
    }
    // The status comes after the faults because Save's short message points to what is in red
    // above it.
    if (!m_status.empty()) {
        text += m_status;
    }
    return text;
}

// ---- Edits ------------------------------------------------------------------------------------

bool StageEditor::ClickAt(Vec2 screen) {
    Engine& engine = *Engine::Current();
    // Screen points of the renderer have their origin at the bottom left.
    const Vec2 p{screen.x, static_cast<float>(engine.screen().height) - screen.y};
    // Later cells are drawn on top: the last box that holds the point wins.
    for (size_t i = m_cells.size(); i-- > 0;) {
        Tile* tile = m_cells[i].get();
        if (!tile) {
            continue;
        }
        // The clickable box is the image on the tile's first child; a tile without one is passed
        // over.
        Object* face = tile->object()->childCount() > 0 ? tile->object()->child(0) : nullptr;
        const Image* box = face ? face->GetComponent<Image>() : nullptr;
        if (box && box->ScreenRect(engine).Contains(p)) {
            // The row is the horizontal cell in the stage records, so it is read from pos_x and
            // the column from pos_y.
            Toggle(tile->TileInfo.pos_x, tile->TileInfo.pos_y);
            return true;
        }
    }
    return false;
}

// Adds a tile at the place on the current floor, or removes the one there. Places off the board
// are ignored before the undo list is touched.
void StageEditor::Toggle(int row, int col) {
    if (row < 0 || row > STAGE_MAX_ROW || col < 0 || col > STAGE_MAX_COL) {
        return;
    }
    // The copy must be taken before the change. Redo is emptied because its records follow from a
    // state this edit has just left.
    m_undo.push_back({m_stage, Current()});
    m_redo.clear();
    StageData& s = m_data.Stages[m_stage];
    const auto it = std::find_if(s.tiles.begin(), s.tiles.end(),
                                 [&](const TileData& t) { return SamePlace(t, row, col, m_floor); });
    if (it != s.tiles.end()) {
        s.tiles.erase(it);
    } else {
        s.tiles.push_back({row, col, m_floor});
    }
    // Drawing order: floor by floor, lowest first, then top to bottom, left to right.
    std::stable_sort(s.tiles.begin(), s.tiles.end(), [](const TileData& a, const TileData& b) {
        // The floor leads because the stage check wants every tile listed after those it covers:
        // floor 1, col 9 comes before floor 2, col 0.
        return std::tie(a.floor, a.col, a.row) < std::tie(b.floor, b.col, b.row);
    });
    // Matches the order in which Rebuild fills m_cells, 9 cells to a line: row 2, col 1 gives 1 *
    // 9 + 2 = 11.
    const size_t index = static_cast<size_t>(col * (STAGE_MAX_ROW + 1) + row);
    // The cell is updated in place, by the same call for adding and removing, so the board need
    // not be rebuilt for one click.
    if (index < m_cells.size() && m_cells[index]) {
        m_cells[index]->AddTile();
    }
    Edited();
}

void StageEditor::ChangeIcons(int delta) {
    m_undo.push_back({m_stage, Current()});
    m_redo.clear();
    StageData& s = m_data.Stages[m_stage];
    // The count stops at either end: with a limit of 40, one more than 40 stays 40, and one less
    // than 1 stays 1.
    s.blockTypeCnt = std::clamp(s.blockTypeCnt + delta, 1, m_store.maxIcons);
    Edited();
}

void StageEditor::DropBand() {
    // Leaving before the copy is taken keeps an undo step that changes nothing off the list.
    if (!Current().band) {
        return;
    }
    m_undo.push_back({m_stage, Current()});
    m_redo.clear();
    m_data.Stages[m_stage].band.reset();
    Edited();
}

// The common end of edits that leave the board objects valid. Undo and Redo do not use it, because
// they may switch stage and so need Rebuild.
void StageEditor::Edited() {
    m_status.clear();
    Refresh();
    StartMeasure();
}

// Swaps the latest copy with the stage's present record, which goes to the redo list first. It
// also returns to the stage that was edited: after a change on stage 3 and a move to stage 5, undo
// shows stage 3.
void StageEditor::Undo() {
    if (m_undo.empty()) {
        return;
    }
    Snapshot back = std::move(m_undo.back());
    m_undo.pop_back();
    // The copy names its stage by index. This stays right because stages are only appended here,
    // never removed or reordered.
    m_redo.push_back({back.stage, m_data.Stages[back.stage]});
    m_data.Stages[back.stage] = std::move(back.data);
    m_stage = back.stage;
    m_status.clear();
    Rebuild();
    StartMeasure();
}

// The mirror of Undo: the present record goes back on the undo list before the later one replaces
// it, so the two can alternate without loss.
void StageEditor::Redo() {
    if (m_redo.empty()) {
        return;
    }
    Snapshot next = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back({next.stage, m_data.Stages[next.stage]});
    m_data.Stages[next.stage] = std::move(next.data);
    m_stage = next.stage;
    m_status.clear();
    Rebuild();
    StartMeasure();
}

// No new measurement is started, since the figures belong to the whole stage and not to the floor
// on view.
void StageEditor::NextFloor(int delta) {
    m_floor = std::clamp(m_floor + delta, 1, kFloors);
    Rebuild();
}

void StageEditor::NextStage(int delta) {
    const int count = static_cast<int>(m_data.Stages.size());
    // The index becomes a signed int before the step is added: from 0, a step of -1 then gives -1
    // and is clamped to 0, where an unsigned index would wrap round.
    m_stage = static_cast<size_t>(std::clamp(static_cast<int>(m_stage) + delta, 0, count - 1));
    m_floor = 1;
    m_status.clear();
    Rebuild();
    StartMeasure();
}

void StageEditor::NewStage() {
    // The next number in line keeps the stages numbered 1 to N, as the stage check demands.
    const int number = static_cast<int>(m_data.Stages.size()) + 1;
    m_data.Stages.push_back(StageData{number, 1, true, {}, {}});
    // The number is passed as a step that is sure to reach the end: with 4 stages and index 2 on
    // view, 2 + 5 = 7 is clamped to 4, the new stage 5. No copy is taken, so undo does not remove
    // the stage.
    NextStage(number);
}

// Returns true only when the file was written; *message gets the full outcome either way and must
// not be null.
bool StageEditor::Save(std::string* message) {
    // What is written must pass the stage check, every stage of the file.
    std::vector<std::string> faults;
    if (std::string refusal = SaveRefusal(m_store.savePath); !refusal.empty()) {
        faults.push_back(m_store.savePath.string() + " " + refusal);
    } else if (std::string problem = ValidateStages(m_data.Stages, m_store.maxIcons); !problem.empty()) {
        faults.push_back(problem);
    }
    for (const StageData& s : m_data.Stages) {
        for (std::string& f : stagetools::LayoutFaults(s)) {
            faults.push_back(std::move(f));
        }
    }
    // The last check takes the very text that would be written, and runs only if the path and the
    // records have passed.
    if (faults.empty()) {
        JsonData checked;
        faults =
            stagetools::CheckFile(StageFileText(m_data), m_store.maxIcons, stagetools::kBandDeals, checked);
    }
    if (!faults.empty()) {
        *message = "not saved: " + faults.front();
    } else {
        // One record at a time through the store, which rewrites the whole file atomically;
        // the store's list is the editor's, so each write holds every stage.
        m_store.Stages = m_data.Stages;
        const StageData& s = Current();
        if (m_store.SaveData(s.stage, s)) {
            *message = "saved " + m_store.savePath.string();
        } else {
            *message = "not saved: " + m_store.savePath.string() + " could not be written (see the log)";
            faults.push_back(*message);
        }
    }
    // The fault list must be current before the first reason is looked up in it; the second call
    // below then puts the status into the text.
    Refresh();
    // A reason the window shows in red already is not said a second time.
    const bool shown =
        !faults.empty() && std::find(m_faults.begin(), m_faults.end(), faults.front()) != m_faults.end();
    m_status = shown ? "not saved: the stage check refuses what is in red above" : *message;
    Refresh();
    return faults.empty();
}

// ---- Live figures -----------------------------------------------------------------------------

void StageEditor::StartMeasure() {
    // Every call starts the countdown again, so a run of quick edits leads to one measurement
    // after the last of them.
    m_delay = kStatsDelay;
    // Clearing the figures keeps those of the earlier state from being shown or judged against the
    // changed stage.
    m_stats = {};
    Refresh();
}

// Works in two phases: while the countdown runs, no result is collected; once it has ended, a
// finished measurement is picked up.
void StageEditor::Update(float dt) {
    if (m_delay > 0) {
        m_delay -= dt;
        if (m_delay <= 0) {
            m_delay = 0;
            if (m_pending.valid()) {
                m_pending.wait(); // a measurement of an older state: its figures are dropped
            }
            // The worker gets its own copy, so edits made meanwhile cannot change the record under
            // it.
            StageData copy = Current();
            m_pending = std::async(std::launch::async, [copy] {
                stagetools::StatsOptions o;
                o.deals = kStatsDeals;
                o.greedy8 = false;
                o.nodeBudget = 200'000;
                o.retryBudget = 2'000'000;
                // A stage with no tiles, or with a count such as 7 that is no multiple of three,
                // gets blank figures without being measured.
                return copy.tiles.empty() || copy.tiles.size() % 3 != 0 ? stagetools::StageStats{}
                                                                        : stagetools::MeasureStage(copy, o);
            });
        }
        return;
    }
    // Waiting for zero seconds only asks whether the worker is done, so the frame is not held up.
    // get() leaves the future invalid, so each result is taken once.
    if (m_pending.valid() && m_pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_stats = m_pending.get();
        Refresh();
    }
}

// Blocks until the figures of the current state are in, for a caller that cannot wait for later
// frames.
void StageEditor::FinishMeasuring() {
    if (m_delay > 0) {
        // The small excess makes sure the countdown ends despite rounding, so this one call starts
        // the measurement.
        Update(m_delay + 0.001f);
    }
    if (m_pending.valid()) {
        m_pending.wait();
        // The countdown is over by now, so a step of 0 goes straight to collecting the finished
        // result.
        Update(0);
    }
}
