#pragma once
// A fresh temporary directory for a test, removed afterwards; optionally the working directory.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

class TempDir {
  public:
    explicit TempDir(bool enter = false) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vexoio-test-XXXXXX").string();
        path_ = MakeUnique(tmpl);
        std::filesystem::create_directories(path_);
        if (enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    static std::filesystem::path MakeUnique(const std::string& tmpl) {
        static int counter = 0;
        std::ostringstream s;
        s << tmpl.substr(0, tmpl.size() - 6) << std::hex
          << std::chrono::steady_clock::now().time_since_epoch().count() << "-" << ++counter;
        return s.str();
    }
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Puts a program (or any file) at `to`: a hard link where the file system allows it, else a copy
// that keeps the executable bit. vexoio finds its library and extensions beside its own path,
// which a symbolic link would not move.
inline void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Puts a library at `to`: a symbolic link to the built one where the system makes them (wine
// does not), else as PlaceProgram does.
inline void PlaceLibrary(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_symlink(from, to, ec);
    if (ec) PlaceProgram(from, to);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace testsupport
