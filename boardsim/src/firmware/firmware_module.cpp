/*
 * Stamps and sends debug texts for the modules, and builds a fresh set of modules from the
 * registered factories in the order they were added.
 */
#include "firmware/firmware_module.h"

#include "firmware/debug_text.h"

namespace boardsim {

uint32_t FirmwareContext::Clock8(SimTime t) const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - BootTime()).count();
    if (us < 0) us = 0;
    // 125 us is an eighth of a millisecond, so 1000 us gives 8; times before boot give 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(us) / 125u);
}

bool FirmwareContext::Text(SimTime when, uint8_t level, uint32_t context, std::string_view file,
                           uint16_t line, std::string_view text) {
    DebugTextFields f;
    f.core = Core();
    f.context = context;
    f.time8 = Clock8(when);
    f.line = line;
    f.level = level;
    f.file = file;
    f.text = text;
    return Send(EncodeDebugText(f));
}

void ModuleRegistry::Add(uint32_t module, Factory factory) {
    // A repeated module number is kept: CreateAll makes both, and Firmware::Message finds the
    // earlier one.
    factories_.emplace_back(module, std::move(factory));
}

bool ModuleRegistry::Has(uint32_t module) const {
    for (const auto& f : factories_)
        if (f.first == module) return true;
    return false;
}

std::vector<std::unique_ptr<FirmwareModule>> ModuleRegistry::CreateAll() const {
    std::vector<std::unique_ptr<FirmwareModule>> modules;
    for (const auto& f : factories_) modules.push_back(f.second());
    return modules;
}

}  // namespace boardsim
