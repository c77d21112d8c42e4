// The stage file reader and its check on arbitrary text: one message or a valid stage list.
#include "game/data/DataMgr.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JsonData stages;
    const std::string problem =
        ParseStageFile(std::string_view(reinterpret_cast<const char*>(data), size), stages);
    if (!problem.empty()) {
        if (!stages.Stages.empty() || problem.find('\n') != std::string::npos) {
            std::abort();
        }
        return 0;
    }
    const std::string invalid = ValidateStages(stages.Stages, DEFAULT_MAX_ICONS);
    if (invalid.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
