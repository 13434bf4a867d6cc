// The library's one entry point. CREATE builds the library objects from the bench, DESTROY
// stops and frees them; every other request goes to the objects while they exist.
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_location.h"
#include "boardsim/sim_codes.h"
#include "common/vexo_ioctl.h"
#include "library/library.h"

namespace {

using boardsim::Library;

// Guards the pointer g_library, not the library's work: requests copy the pointer under the lock
// and run after letting it go.
std::mutex g_mutex;
// Set by Create and emptied by Destroy. Each request under way holds a copy of its own, so the
// object outlives a Destroy until the last of them has returned.
std::shared_ptr<Library> g_library;

// Writes the whole result or nothing: when the host's buffer is missing or too small, the real
// size is reported as 0. Either pointer may be null.
void WriteResult(void* out, uint32_t outSize, uint32_t* realOutSize, const VEXOResult& r) {
    if (realOutSize) *realOutSize = 0;
    if (out && outSize >= sizeof(VEXOResult)) {
        std::memcpy(out, &r, sizeof r);
        if (realOutSize) *realOutSize = sizeof r;
    }
}

VEXOResult Failure(uint32_t simError, uint32_t apiError = 0) {
    VEXOResult r{};
    r.VEXOIOCtlErr = simError;
    r.WinAPIErr = apiError;
    return r;
}

// Checks for an existing library twice: first to refuse before the bench is read, then again when
// storing the new one, since another CREATE may have finished while the lock was free.
uint32_t Create(void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize) {
    // in points to the callback pointer, not to the function itself; the size must match exactly,
    // and the copy below makes no demand on the alignment.
    if (!in || inSize != sizeof(PFN_VEXOCallback)) {
        WriteResult(out, outSize, realOutSize, Failure(boardsim::RET_BAD_ARGUMENTS));
        return boardsim::RET_BAD_ARGUMENTS;
    }
    PFN_VEXOCallback callback;
    std::memcpy(&callback, in, sizeof callback);
    if (!callback) {
        WriteResult(out, outSize, realOutSize, Failure(boardsim::RET_BAD_ARGUMENTS));
        return boardsim::RET_BAD_ARGUMENTS;
    }
    auto alreadyCreated = [&] {
        WriteResult(out, outSize, realOutSize, Failure(boardsim::RET_WRONG_STATE));
        return boardsim::RET_WRONG_STATE;
    };
    {
        std::lock_guard<std::mutex> g(g_mutex);
        if (g_library) return alreadyCreated();
    }
    // The bench is read, and a refusal reported, without the lock: the host may call in again
    // from its callback.
    boardsim::BenchLocation where = boardsim::LocateBench();
    boardsim::Bench bench = boardsim::DefaultBench();
    std::error_code ec;
    // A missing file counts as an error only when the location is required; otherwise the default
    // bench stands. With ec given, a failed check does not throw and counts as missing.
    if (where.required || std::filesystem::exists(where.path, ec)) {
        std::string error;
        if (!boardsim::LoadBench(where.path, bench, error)) {
            std::string text = "Bench file refused: " + error;
            // The callback gets a writable copy that lives only for the call. The size passed to
            // it includes the terminating zero.
            std::vector<char> copy(text.begin(), text.end());
            copy.push_back('\0');
            callback(VEXO_BOARD_LIBRARY, VEXOIOCTL_ERROR_INTERNAL, copy.data(),
                     static_cast<uint32_t>(copy.size()), nullptr, 0, nullptr);
            WriteResult(out, outSize, realOutSize, Failure(boardsim::SIMERR_BENCH));
            return boardsim::RET_BENCH_ERROR;
        }
    }
    auto library = std::make_shared<Library>(callback, std::move(bench));
    {
        std::lock_guard<std::mutex> g(g_mutex);
        // Another CREATE got here first: its library stays, and the one built here is shut down
        // before it is freed.
        if (g_library) {
            library->Shutdown();
            return alreadyCreated();
        }
        g_library = std::move(library);
    }
    WriteResult(out, outSize, realOutSize, VEXOResult{});
    return boardsim::RET_OK;
}

uint32_t Destroy(void* out, uint32_t outSize, uint32_t* realOutSize) {
    std::shared_ptr<Library> library;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        // Only a copy is taken at first, so that a refused call from the library's own thread
        // leaves g_library in place.
        library = g_library;
    }
    // From the library's own thread (inside the callback) the threads could not be stopped.
    if (library && library->OnOwnThread()) {
        WriteResult(out, outSize, realOutSize, Failure(boardsim::RET_WRONG_STATE));
        return boardsim::RET_WRONG_STATE;
    }
    {
        std::lock_guard<std::mutex> g(g_mutex);
        // Emptying g_library before the shutdown makes new requests return RET_NO_OBJECT at once.
        // Of two DESTROY calls at the same time, one gets the pointer and the other finds none.
        library = std::move(g_library);
    }
    if (!library) {
        WriteResult(out, outSize, realOutSize, Failure(boardsim::RET_NO_OBJECT));
        return boardsim::RET_NO_OBJECT;
    }
    // Called explicitly rather than left to the destructor, which runs later when a request still
    // holds a copy.
    library->Shutdown();
    library.reset();  // freed here unless a request is still on its way out
    WriteResult(out, outSize, realOutSize, VEXOResult{});
    return boardsim::RET_OK;
}

}  // namespace

// GET_VERSION is answered without a library and so works before CREATE and after DESTROY. CREATE
// and DESTROY are handled here because they replace g_library; other codes are passed to the
// library, which checks their arguments itself.
extern "C" __attribute__((visibility("default"))) uint32_t VEXOIOCtl(uint32_t board, uint32_t code, void* in,
                                                                     uint32_t inSize, void* out,
                                                                     uint32_t outSize,
                                                                     uint32_t* realOutSize) {
    switch (code) {
        case VEXOIOCTL_GET_VERSION:
            if (realOutSize) *realOutSize = 0;
            if (board != VEXO_BOARD_LIBRARY || !out || outSize < sizeof(uint32_t))
                return boardsim::RET_BAD_ARGUMENTS;
            std::memcpy(out, &boardsim::kLibraryVersion, sizeof boardsim::kLibraryVersion);
            if (realOutSize) *realOutSize = sizeof boardsim::kLibraryVersion;
            return boardsim::RET_OK;
        case VEXOIOCTL_CREATE:
            if (board != VEXO_BOARD_LIBRARY) return boardsim::RET_BAD_ARGUMENTS;
            return Create(in, inSize, out, outSize, realOutSize);
        case VEXOIOCTL_DESTROY:
            if (board != VEXO_BOARD_LIBRARY) return boardsim::RET_BAD_ARGUMENTS;
            return Destroy(out, outSize, realOutSize);
        default:
            break;
    }
    std::shared_ptr<Library> library;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        // The copy keeps the library alive during Handle, which runs without g_mutex, so that
        // requests do not wait for each other here and the host may call in again from a callback.
        library = g_library;
    }
    if (!library) {
        if (realOutSize) *realOutSize = 0;
        return boardsim::RET_NO_OBJECT;
    }
    return library->Handle(board, code, in, inSize, out, outSize, realOutSize);
}
