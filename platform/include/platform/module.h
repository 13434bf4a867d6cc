#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A dynamically loaded shared object (the role of a DLL).
class Module {
  public:
    Module() = default;
    ~Module() = default;  // a module stays loaded until Free() is called
    Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Module& operator=(Module&& other) noexcept {
        handle_ = other.handle_;
        other.handle_ = nullptr;
        return *this;
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the file; IsLoaded() tells whether it worked, LastErrorText() why not.
    static Module Load(const std::string& path);

    bool IsLoaded() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }
    // Address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    // Unloads; false (the module stays loaded) when the system refused.
    bool Free();

  private:
    void* handle_ = nullptr;
};

// Text of the last failed Load, Symbol or Free on this thread.
std::string ModuleLastErrorText();
// Numeric error of the last failed call on this thread (errno; GetLastError() on Windows), 0 when
// none is known.
uint32_t LastSystemError();

// Full path of the loaded file (executable or shared object) that contains the address.
std::string ModulePathOf(const void* address);

}  // namespace platform
