// The reader of a stored stage in progress (stage.json) on arbitrary text: one message, or a
// stage whose model rebuilds exactly, writes back to the same text and plays on to its end.
#include "game/rules/StageSave.h"

#include <cstdlib>
#include <string>

namespace {

// Two floors of the shape the seeds were written for: 12 tiles, four icons.
const StageData& Stage() {
    static const StageData stage = [] {
        StageData s{1, 4, false, {}};
        for (int c = 0; c < 2; ++c) {
            for (int r = 0; r < 4; ++r) {
                s.tiles.push_back({r, c, 1});
            }
        }
        for (int r = 0; r < 4; ++r) {
            s.tiles.push_back({r, 0, 2});
        }
        return s;
    }();
    return stage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto saved = rules::StageSave::Read(text, &problem);
    if (!saved) {
        if (problem.empty() || problem.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    rules::BoardModel model;
    if (!rules::StageSave::Apply(*saved, Stage(), model, &problem)) {
        if (problem.empty()) {
            std::abort();
        }
        return 0;
    }
    // What was taken writes back as it reads, and plays on by the rules to an end.
    const std::string again = rules::StageSave::Write(saved->stage, model);
    const auto reread = rules::StageSave::Read(again, &problem);
    rules::BoardModel copy;
    if (!reread || !rules::StageSave::Apply(*reread, Stage(), copy, &problem) ||
        !(copy.Save() == model.Save())) {
        std::abort();
    }
    if (model.phase() == rules::Phase::Failed) {
        model.Resume();
    }
    for (int guard = 0; model.Playing() && guard < 100; ++guard) {
        int pick = -1;
        for (int id = 0; id < model.TileCount() && pick < 0; ++id) {
            pick = model.IsFree(id) ? id : -1;
        }
        if (pick < 0 || !model.Tap(pick).taken) {
            break;
        }
        model.TakeBack();
        model.Tap(pick);
    }
    return 0;
}
