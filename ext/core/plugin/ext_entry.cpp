#include "plugin/ext_entry.h"

#include <cstring>

#include "plugin/ext_log.h"
#include "platform/module.h"

namespace {

// Module-wide state, one copy per loaded library. The host changes it on its main thread only
// (CREATE, DESTROY and the set-up codes); the callback thread reads the instance during
// ONMESSAGE, which the host never runs at the same time as CREATE or DESTROY.
struct ExtModuleState {
    DialogOwnerFactory factory;
    std::unique_ptr<DialogOwner> instance;
    std::string iniPath;
    bool iniPathSet = false;
};

ExtModuleState& State() {
    static ExtModuleState state;
    return state;
}

// The host hands its functions over as the input pointer itself.
template <class Function>
Function FunctionFrom(void* in) {
    return reinterpret_cast<Function>(in);
}

int32_t Create(void* in) {
    ExtModuleState& state = State();
    if (state.instance) return 4;
    if (!state.factory) return 3;
    try {
        state.instance = state.factory(FunctionFrom<PFN_AppIOCtl>(in));
    } catch (...) {
        // No error leaves the entry point other than as its result.
        state.instance.reset();
    }
    return state.instance ? 0 : 3;
}

int32_t OnMessage(void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (!in || inSize == 0 || (out && outSize < sizeof(uint32_t))) return 1;
    ExtModuleState& state = State();
    if (!state.instance) return 4;
    // The host's flag need not be aligned: the owner writes a local one that is copied out.
    uint32_t claimed = 0;
    int32_t result = state.instance->PostBoardMessage(static_cast<const uint8_t*>(in), inSize, &claimed);
    if (out) std::memcpy(out, &claimed, sizeof claimed);
    return result;
}

int32_t GetVersion(void* out, uint32_t outSize) {
    if (!out || outSize < sizeof(uint32_t)) return 1;
    uint32_t version = kExtTirmVersion;
    std::memcpy(out, &version, sizeof version);
    return 0;
}

int32_t SetName(void* in, uint32_t inSize) {
    if (!in || inSize == 0) return 1;
    SetExtName(static_cast<const char*>(in), inSize);
    return 0;
}

}  // namespace

void SetDialogOwnerFactory(DialogOwnerFactory factory) {
    State().factory = std::move(factory);
}

bool ExtTirmCreated() {
    return State().instance != nullptr;
}

int32_t ExtTirmIOCtl(uint32_t /*board*/, uint32_t code, void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* /*realOutSize*/) {
    ExtHostServices& services = ExtServices();
    switch (code) {
        case VEXOEXTDLLIOCTL_CREATE:
            return Create(in);
        case VEXOEXTDLLIOCTL_ONMESSAGE:
            return OnMessage(in, inSize, out, outSize);
        case VEXOEXTDLLIOCTL_DESTROY:
            State().instance.reset();
            return 0;
        case VEXOEXTDLLIOCTL_SET_HOSTFUNC:
            services.hostFunction = in;
            return 0;
        case VEXOEXTDLLIOCTL_SET_LOGPRINTF:
            services.logPrintf = FunctionFrom<PFN_LogPrintf>(in);
            return 0;
        case VEXOEXTDLLIOCTL_SET_LOGSTRING:
            services.logString = FunctionFrom<PFN_LogString>(in);
            return 0;
        case VEXOEXTDLLIOCTL_SET_LOGARRAY:
            services.logArray = FunctionFrom<PFN_LogArray>(in);
            return 0;
        case VEXOEXTDLLIOCTL_SET_LOGARRAYLINES:
            services.logArrayLines = FunctionFrom<PFN_LogArrayLines>(in);
            return 0;
        case VEXOEXTDLLIOCTL_SET_NAME:
            return SetName(in, inSize);
        case VEXOEXTDLLIOCTL_GET_VERSION:
            return GetVersion(out, outSize);
        default:
            // Board notifications and codes of later hosts.
            return 0;
    }
}

std::string IniPathForModule(std::string_view modulePath) {
    size_t nameStart = modulePath.find_last_of("/\\");
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    size_t dot = modulePath.rfind('.');
    std::string_view base = modulePath;
    if (dot != std::string_view::npos && dot >= nameStart) base = modulePath.substr(0, dot);
    return std::string(base) + ".ini";
}

const std::string& ExtIniPath() {
    ExtModuleState& state = State();
    if (!state.iniPathSet) {
        state.iniPath =
            IniPathForModule(platform::ModulePathOf(reinterpret_cast<const void*>(&ExtTirmIOCtl)));
        state.iniPathSet = true;
    }
    return state.iniPath;
}

void SetExtIniPath(std::string path) {
    ExtModuleState& state = State();
    state.iniPath = std::move(path);
    state.iniPathSet = true;
}
