/*
 * Undoes a refused change to an edit by writing back its last accepted text and caret. SetText and
 * OnChange share that record per control id, and a flag makes OnChange ignore the change notices
 * that their own writes raise.
 */
#include "reference_edits.h"

#include "dialog/dialog_settings.h"
#include "template_ids.h"
#include "wide_text.h"

namespace tirm_win32 {

namespace {

std::wstring TextOf(HWND edit) {
    int length = ::GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The copied count can be below the length asked for, so the buffer is cut to it, which also
    // drops the terminating null.
    text.resize(static_cast<size_t>(::GetWindowTextW(edit, text.data(), length + 1)));
    return text;
}

}  // namespace

bool ReferenceEdits::IsReferenceEdit(int id) {
    return id == IDC_SIN_U_ID || id == IDC_SIN_HZ_ID || id == IDC_DC_U_ID;
}

void ReferenceEdits::SetText(HWND edit, int id, const std::wstring& text) {
    setting_ = true;
    ::SetWindowTextW(edit, text.c_str());
    setting_ = false;
    kept_[id] = Kept{text, static_cast<DWORD>(text.size()), static_cast<DWORD>(text.size())};
}

void ReferenceEdits::OnChange(HWND edit, int id) {
    if (setting_ || !edit) return;
    std::wstring text = TextOf(edit);
    // An id not seen before starts with an empty text, so a refused first change empties the edit.
    Kept& kept = kept_[id];
    if (ReferenceTextTypable(platform::win32::Narrow(text))) {
        kept.text = std::move(text);
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&kept.selectionStart),
                       reinterpret_cast<LPARAM>(&kept.selectionEnd));
        return;
    }
    setting_ = true;
    ::SetWindowTextW(edit, kept.text.c_str());
    setting_ = false;
    ::SendMessageW(edit, EM_SETSEL, kept.selectionStart, kept.selectionEnd);
    ::MessageBeep(MB_OK);
}

}  // namespace tirm_win32
