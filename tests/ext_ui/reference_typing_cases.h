#pragma once
// What a reference edit shows after each text is typed into it, for every view of the dialog:
// only what may become a positive decimal number is taken, as it is typed.
namespace ext_ui_test {

struct ReferenceTypingCase {
    const char* typed;
    const char* shown;
};

inline constexpr ReferenceTypingCase kReferenceTypingCases[] = {
    {"22a0", "220"}, {"2-2,0.5.1e3", "220.513"}, {"nan", ""}, {" 48.8 V", "48.8"}};

}  // namespace ext_ui_test
