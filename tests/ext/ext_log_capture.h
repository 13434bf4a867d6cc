#pragma once
// Catches the extension's log lines: while an ExtLogCapture lives, the host's LogString and
// LogArray of the extension are functions that note each line (the name prefix included).
// One capture at a time; lines may come from any thread.
#include <string>
#include <vector>

#include "plugin/ext_log.h"

struct CapturedLine {
    int level = 0;
    int line = 0;
    std::string file;
    std::string text;
    std::vector<uint32_t> words;  // LogArray lines: the dumped 32-bit words
};

class ExtLogCapture {
  public:
    ExtLogCapture();
    ~ExtLogCapture();
    ExtLogCapture(const ExtLogCapture&) = delete;
    ExtLogCapture& operator=(const ExtLogCapture&) = delete;

    std::vector<CapturedLine> Lines() const;
    // Lines whose text contains the given text.
    std::vector<CapturedLine> Matching(const std::string& text) const;

  private:
    ExtHostServices saved_;
};
