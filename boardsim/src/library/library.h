#pragma once
// The library objects between VEXOIOCTL_CREATE and VEXOIOCTL_DESTROY: the bench, the host's
// callback, the receive side, the boards' threads and the buffers of messages to boards.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bench.h"
#include "board/board_runner.h"
#include "board/deadline_thread.h"
#include "faults/fault_book.h"
#include "library/board_pool.h"
#include "library/callback_gate.h"
#include "library/message_pump.h"
#include "library/tx_buffers.h"

namespace boardsim {

class Library {
  public:
    Library(PFN_VEXOCallback callback, Bench bench);
    ~Library() { Shutdown(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Every request but CREATE, DESTROY and GET_VERSION.
    uint32_t Handle(uint32_t board, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                    uint32_t* realOutSize);
    // Stops every thread of the library; afterwards no callback comes. Idempotent.
    void Shutdown();
    // True when the calling thread is one of the library's threads: the host's callback runs
    // on them, and only it can call in from them.
    bool OnOwnThread();

  private:
    uint32_t GetPci(void* out, uint32_t outSize, uint32_t* realOutSize);
    uint32_t MakeImage(void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* realOutSize);
    uint32_t Submit(uint32_t board, uint32_t code, void* in, uint32_t inSize);
    uint32_t AllocToBoard(uint32_t board, void* in, uint32_t inSize, void* out, uint32_t outSize,
                          uint32_t* realOutSize);
    uint32_t SendToBoard(uint32_t board, void* in, uint32_t inSize);
    uint32_t Stats(uint32_t board, void* out, uint32_t outSize, uint32_t* realOutSize);
    // Checks and copies the input of a block-test request into r; a return value, 0 when fine.
    // The host's data of a block operation (all but READ) are left at *source, for the board.
    uint32_t TakeBlockTestInput(uint32_t board, Request& r, void* in, uint32_t inSize,
                                const uint8_t** source);

    const Bench bench_;
    CallbackGate gate_;
    MessagePump pump_;
    DeadlineThread deadlines_{pump_};
    BoardPool pool_;
    FaultBook faults_;
    TxBuffers tx_;
    std::unique_ptr<BoardRunner> runners_[VEXO_MAX_BOARDS];
    std::atomic<bool> closing_{false};
    std::mutex shutdownMutex_;

    std::mutex imageMutex_;
    std::string madeImageName_;  // the name handed back by the last successful MAKE_IMAGE
};

}  // namespace boardsim
