// The registry of firmware modules. A module slots in with one line here.
#include "common/board_message.h"
#include "firmware/block_test_module.h"
#include "firmware/debug_text_module.h"
#include "firmware/firmware_module.h"
#include "firmware/status_module.h"
#include "tirm/tirm_module.h"

namespace boardsim {

const ModuleRegistry& BuiltinModules() {
    static const ModuleRegistry registry = [] {
        ModuleRegistry r;
        r.Add(MODULE_DEBUGTEXT, [] { return std::make_unique<DebugTextModule>(); });
        r.Add(MODULE_STATUS, [] { return std::make_unique<StatusModule>(); });
        r.Add(MODULE_BLOCKTEST, [] { return std::make_unique<BlockTestModule>(); });
        r.Add(MODULE_TIRM, [] { return std::make_unique<TirmModule>(); });
        return r;
    }();
    return registry;
}

}  // namespace boardsim
