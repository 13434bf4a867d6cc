#pragma once
// The calibration ROM records of all simulated TIRM channels, kept in a file so that a
// calibration survives a restart of the library. The file is a settings file:
//
//   ; Calibration ROM records of the simulated TIRM channels: Mul0 Sub1 MulU words
//   [Board0]
//   0x010 = 0x8000 0x0000 0x7D00
//
// one section per board number, one key per channel address, the three 16-bit words of the
// MezRomRecord in hexadecimal (Sub1 as its 16-bit pattern). A channel without a key holds the
// erased record. The file is read when the library is created and written anew (through a
// temporary file beside it) after every write of a record.
//
// A file that cannot be read as such (a syntax error, a bad record) is left as it is: every
// record reads as erased and writes are kept only in memory, so nothing of it is lost; the
// boards say so in a WARN text. Shared by the boards' threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "common/tirm_message.h"

namespace boardsim {

class MezRomStore {
  public:
    explicit MezRomStore(std::string path);
    MezRomStore(const MezRomStore&) = delete;
    MezRomStore& operator=(const MezRomStore&) = delete;

    const std::string& Path() const { return path_; }
    // Empty when the file was read (or is missing), else what is wrong with it.
    const std::string& Problem() const { return problem_; }

    MezRomRecord Read(uint32_t board, uint16_t address);
    // Stores the record; false when the file could not be written (the record is kept).
    bool Write(uint32_t board, uint16_t address, const MezRomRecord& record);

  private:
    void Load();
    bool Save();

    const std::string path_;
    std::string problem_;
    std::mutex m_;
    std::map<std::pair<uint32_t, uint16_t>, MezRomRecord> records_;
};

}  // namespace boardsim
