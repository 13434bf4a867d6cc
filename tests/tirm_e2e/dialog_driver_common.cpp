// The driver's pieces that do not depend on the view.
#include <chrono>
#include <cstdio>
#include <thread>

#include "dialog_driver.h"

namespace tirm_e2e {

namespace {

// How often a wait for the rows looks at them again.
constexpr auto kRowsPollPeriod = std::chrono::milliseconds(100);

}  // namespace

std::string ChannelRow::Name() const {
    char name[32];
    std::snprintf(name, sizeof name, "B%01XM%02uC%u", board, mezzanine, channel);
    return name;
}

bool DialogDriver::WaitForChannels(const std::function<bool(const std::vector<ChannelRow>&)>& done,
                                   uint32_t timeoutMs, std::vector<ChannelRow>* last) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<ChannelRow> rows = Channels();
        bool ok = done(rows);
        if (last) *last = std::move(rows);
        if (ok) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kRowsPollPeriod);
    }
}

}  // namespace tirm_e2e
