#pragma once
// Control 2000 on Windows: the SysTreeView32 with check boxes, drawn from the model's TreeNode
// items (each item's parameter is its node, each node's viewItem its HTREEITEM). Its own check
// handling is kept out: a click exactly on a check box, and the space bar on the selected item,
// go to CTIRMDlg::OnTreeClick, every key to CTIRMDlg::OnTreeKeyDown. Enter stays with the tree,
// which tells the dialog by NM_RETURN. Text colours and the status strip after each channel row
// are asked of the model through custom draw. The context-menu key and Shift+F10 ask the dialog
// for the tree's menu (WM_CONTEXTMENU), as a right click does.
#include <string>

#include "win32_headers.h"

class CTIRMDlg;
struct TreeNode;

namespace tirm_win32 {

class ChannelTree {
  public:
    // The status strip starts this far right of the row's left edge, whatever the depth.
    static constexpr int kStatusStripOffset = 200;
    // Rows are painted at once at most this often (ms); in between they are only invalidated.
    static constexpr unsigned long kRepaintGapMs = 40;

    // Takes over the dialog's tree control (subclassing it for clicks and keys).
    void Attach(HWND tree);
    void Detach();
    HWND Window() const { return tree_; }
    void SetModel(CTIRMDlg* model) { model_ = model; }

    // The tree side of DialogView.
    // At the end of the parent's children, or just before the item given.
    void InsertItem(TreeNode* node, TreeNode* parent, const std::string& text, bool bold,
                    TreeNode* before = nullptr);
    void DeleteItem(TreeNode* node);
    void SetItemCheck(TreeNode* node, bool checked);
    bool ItemCheck(const TreeNode* node) const;
    void SelectItem(TreeNode* node);
    // Repaints the item's whole row (text colour and status strip), at once unless a row was
    // painted at once less than kRepaintGapMs ago.
    void RedrawItem(TreeNode* node);

    // NM_CUSTOMDRAW of the tree, sent to the dialog: the result for the dialog to return.
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW& draw) const;

    static HTREEITEM ItemOf(const TreeNode* node);
    TreeNode* NodeOf(HTREEITEM item) const;
    // In the tree's client coordinates: the item's whole row and its status strip.
    RECT RowRect(HTREEITEM item) const;
    RECT StatusStripRect(HTREEITEM item) const;
    // Where the last double-click reached the tree (client coordinates), for its NM_DBLCLK.
    POINT LastDoubleClick() const { return lastDoubleClick_; }

  private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnButtonDown(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    static bool IsContextMenuKey(UINT message, WPARAM key);
    LRESULT OpenContextMenu();
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    void ForgetNodes(HTREEITEM item);
    void DrawStatusStrip(const NMTVCUSTOMDRAW& draw) const;
    void DrawPartialTick(const NMTVCUSTOMDRAW& draw) const;

    HWND tree_ = nullptr;
    WNDPROC treeProc_ = nullptr;
    CTIRMDlg* model_ = nullptr;
    unsigned long lastRepaint_ = 0;  // tick of the last immediate repaint
    POINT lastDoubleClick_{};
};

}  // namespace tirm_win32
