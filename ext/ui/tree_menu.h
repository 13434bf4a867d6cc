#pragma once
// The tree's context menu: the erase of the checked channels' calibration, the same command
// as Ctrl+Shift+D (it asks the same question first).
#include <functional>

class QTreeWidget;

namespace tirm_ui {

inline constexpr const char* kEraseMenuText = "Стереть калибровку выбранных каналов...\tCtrl+Shift+D";

void AttachTreeMenu(QTreeWidget* tree, std::function<void()> erase);

}  // namespace tirm_ui
