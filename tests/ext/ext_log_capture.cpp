/*
 * Swaps the extension's two log hooks for functions that append to one process-wide list. The
 * constructor saves the host services and empties the list before it installs the hooks; the
 * destructor puts the saved services back. The hooks get no context argument, so the list is a
 * global behind a mutex, and readers receive copies.
 */
#include "ext_log_capture.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<CapturedLine> g_lines;

int CaptureString(int level, int line, const char* file, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(CapturedLine{level, line, file ? file : "", text ? text : "", {}});
    return 0;
}

int CaptureArray(int level, int line, const char* file, const char* text, const void* array, int type,
                 int count) {
    CapturedLine captured{level, line, file ? file : "", text ? text : "", {}};
    if (type == kLogArrayWords && array)
        for (int i = 0; i < count; ++i) {
            uint32_t word;
            // Copying bytes makes no demand on the array's alignment; count is in words, so word i
            // starts at byte 4 * i.
            std::memcpy(&word, static_cast<const uint8_t*>(array) + 4 * i, sizeof word);
            captured.words.push_back(word);
        }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(std::move(captured));
    return 0;
}

}  // namespace

ExtLogCapture::ExtLogCapture() : saved_(ExtServices()) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lines.clear();
    }
    ExtServices().logString = &CaptureString;
    ExtServices().logArray = &CaptureArray;
}

ExtLogCapture::~ExtLogCapture() {
    // Restores the whole structure, not just the two hooks.
    ExtServices() = saved_;
}

std::vector<CapturedLine> ExtLogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::vector<CapturedLine> ExtLogCapture::Matching(const std::string& text) const {
    std::vector<CapturedLine> matching;
    for (const CapturedLine& line : Lines())
        if (line.text.find(text) != std::string::npos) matching.push_back(line);
    return matching;
}
