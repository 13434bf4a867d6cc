#pragma once
// A reference to the module that holds this code, for as long as the object lives. A dialog
// keeps the library loaded while its window runs: a library unloaded under a running window
// would take the window's code (and the common controls it loaded) with it, and the system's
// loader lock, held while a library is unloaded, stops the dialog thread from closing the window
// in time. The host ends the dialog (DESTROY) before it unloads the library; one that does not
// leaves the dialog open until the process exits.
namespace tirm_win32 {

class ModuleHold {
  public:
    ModuleHold();
    ~ModuleHold();
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;

    // Keeps the reference when the process is exiting (the system frees everything then).
    void Abandon() { module_ = nullptr; }

  private:
    void* module_ = nullptr;
};

}  // namespace tirm_win32
