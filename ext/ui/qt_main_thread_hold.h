#pragma once
// Qt takes the first thread that makes an application object for its main thread and does not
// expect that thread to end. Ours ends when the library is unloaded, and then Qt gives up one
// reference to the thread's bookkeeping too many: the objects of Qt's plug-ins, which stay loaded
// until the process exits, read that bookkeeping after it was freed and can corrupt the heap as
// the process ends. A small object of the thread's own, a child of its thread object, holds the
// reference that goes missing; it is made once, on Qt's main thread only.
namespace tirm_ui {

// Call on the dialog thread while the application object exists.
void HoldQtMainThreadData();

}  // namespace tirm_ui
