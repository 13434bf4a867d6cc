#pragma once
// While it lives, Qt's own diagnostics go to the host's log instead of the host's console:
// warnings as DEBUG lines, critical and fatal ones as ERROR lines, debug output nowhere.
#include <QtGlobal>

namespace tirm_ui {

class QtLogBridge {
  public:
    QtLogBridge();
    ~QtLogBridge();
    QtLogBridge(const QtLogBridge&) = delete;
    QtLogBridge& operator=(const QtLogBridge&) = delete;

  private:
    QtMessageHandler previous_;
};

}  // namespace tirm_ui
