// Fuzz target: the channels' TIRM replies (DATA and MEZROM of any length and content, with any
// payload length and message length fields, for registered and unknown channels) against the
// calibration dialog's model with a fixed tree, mixed with the operator's actions (Calibrate,
// Oscillograms, Stop, erase, check boxes) and the channel timers, so that the replies meet the
// channels in every state of the procedure. Failed host calls open message boxes, inside which
// the tree of board 0 may be rebuilt.
//
// Every message lies in a heap block of exactly its length, and the log functions read every
// byte they are handed, so that a read past a message is caught. The dialog is destroyed after
// each input, so that whatever it still holds is checked for leaks.
//
// Input: three bytes (which host calls fail, bit i: the i-th call, repeating every 8 calls; which
// message boxes answer OK and whether a box rebuilds board 0; whether files are written, and
// what the files directory holds at the start, PrepareFilesDirectory), then
// records, each a kind byte, a 16-bit little-endian length and that many bytes (cut at the end
// of the input).
//
// Files make an input slow: a ROM reply or a timed ROM write outside a drain reads the three
// image files and replaces those it changes, and a record repeats its reply up to 32 times. So an
// input writes them only when the low three bits of its third byte are all set (one input in
// eight as the mutations fall, though far more of a long session's corpus, which keeps them for
// the file code they reach), a replace never waits for the disk, the repeats of a reply handed
// over directly come as one handler's burst unless its record asks otherwise (Reply), an
// earlier session's files are linked in, not made (EarlierFiles), and the sanitizer's
// quarantine is kept small (__asan_default_options). The rest of an input's time goes mostly to
// making and ending the dialog and its tree, so the view (fuzz_view.h) keeps no history and the
// resource maps are made once.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board_messages.h"
#include "common/resource_map.h"
#include "dialog/tirm_dialog.h"
#include "dialog_fuzz_support.h"
#include "fake_clock.h"
#include "files/calibration_report.h"
#include "files/rom_image.h"
#include "fuzz_view.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "plugin/ext_log.h"

namespace {

using fuzzsupport::ExactCopy;
using fuzzsupport::FuzzAppIOCtl;
using fuzzsupport::Touch;

int LogString(int, int, const char*, const char* text) {
    Touch(text, std::strlen(text));
    return 0;
}

int LogArray(int, int, const char*, const char* text, const void* data, int type, int count) {
    Touch(text, std::strlen(text));
    if (type == kLogArrayWords && count > 0) Touch(data, 4 * static_cast<size_t>(count));
    return 0;
}

// A message in a heap block of exactly its length.
struct ExactMessage {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};
std::vector<ExactMessage> ExactMessages(const std::vector<Message>& messages) {
    std::vector<ExactMessage> exact;
    for (const Message& m : messages) exact.push_back(ExactMessage{ExactCopy(m.data(), m.size()), m.size()});
    return exact;
}

// The tree: board 0 with a TIRM8 (mezzanine 1) of four channels, board 3 with a TIRM4 of two
// and a channel outside the channel table. Made once: every input offers the same messages,
// which the dialog only reads.
const std::vector<ExactMessage>& Board0Map() {
    static const std::vector<ExactMessage> map =
        ExactMessages(ResMap(0, {BoardEntry(), MezzanineEntry(kMezzanineTirm8, 1), ChannelEntry(0, 0x20),
                                 ChannelEntry(0, 0x21), ChannelEntry(0, 0x22), ChannelEntry(0, 0x23)}));
    return map;
}
const std::vector<ExactMessage>& Board3Map() {
    static const std::vector<ExactMessage> map =
        ExactMessages(ResMap(3, {BoardEntry(kBoardTypeTisna2), MezzanineEntry(kMezzanineTirm4, 0),
                                 ChannelEntry(3, 0x10), ChannelEntry(3, 0x11), ChannelEntry(3, 0x120)}));
    return map;
}

// Senders of replies: the registered channels, then unknown ones.
struct Sender {
    uint32_t board, address;
};
constexpr Sender kSenders[] = {{0, 0x20}, {0, 0x21},  {0, 0x22}, {0, 0x23}, {3, 0x10},
                               {3, 0x11}, {3, 0x120}, {0, 0x24}, {5, 0x10}, {3, 0x20}};

constexpr const char* kReferenceTexts[][3] = {
    {"220", "50", "96"}, {"48.828125", "125", "500"}, {"10", "nan", "1e400"}, {"220", "24.4140625", "48.83"}};

// Never freed, so that the exit's clean-up can still name it.
const std::string& FilesDirectory() {
    static const std::string& directory = *new std::string([] {
        // Memory-backed where there is such a place: the ROM image is synced at every store.
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
        // One directory per process: parallel workers would otherwise wait on each other's renames.
        const auto start = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path path = base / ("tirm_protocol_fuzz-" + std::to_string(start));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FilesDirectory(), ignored);
        });
        // What is fuzzed is the dialog's handling of its files, not the disk: a replace does not
        // wait for the disk, which would cost about a millisecond each where no memory-backed
        // place exists.
        platform::SetReplaceWaitsForTheDiskForTesting(false);
        return path.string();
    }());
    return directory;
}

// Where a session that writes no files points the dialog: a directory that is not there.
const std::string& AbsentDirectory() {
    static const std::string& absent = *new std::string(FilesDirectory() + "/absent");
    return absent;
}

// Beside the files directory, made with the first input that wants an earlier session's files.
// Never freed, so that the exit's clean-up can still name it.
const std::string& EarlierDirectory() {
    static const std::string& directory = *new std::string([] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(EarlierDirectory(), ignored);
        });
        return FilesDirectory() + "-earlier";
    }());
    return directory;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    platform::File::CreateTruncate(path).Write(bytes.data(), bytes.size());
}

// The ROM image an earlier session left: channels 0 and 1 calibrated, the others erased.
std::string EarlierRomImage() {
    std::string image(128, '\xFF');
    const MezRomRecord records[] = {{0x8000, 0, 0x7D00}, {0x1234, -5, 0x0100}};
    for (size_t i = 0; i < std::size(records); ++i)
        records[i].Write(reinterpret_cast<uint8_t*>(image.data()) + i * MezRomRecord::kSize);
    return image;
}

// The names an earlier recording of the same second took for the W0 file and the description
// of board 0's channel 0, as the fake clock tells the time.
std::vector<std::string> TakenRecordingNames() {
    const LocalTime t = FakeClock().Now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u.%02u.%02u_%02u.%02u.%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return {std::string(stamp) + "_W0_B0M01C0_iPCM16_500Hz.raw", std::string(stamp) + "_B0M01C0.json"};
}

// The files an earlier session may have left, each made once in a directory beside the files
// directory and linked into it by the inputs that want it: a link costs neither the file's
// making nor, at its removal, the file's end. No input can change them through its link, as
// the dialog never writes a file in place: it replaces a file whole (a new one renamed over it)
// and writes only oscillograms whose names no file holds.
struct EarlierFile {
    std::string name;  // in the files directory
    std::string bytes;
};
enum EarlierFileIndex { kRom, kCountInStep, kCountOutOfStep, kTakenW0, kTakenDescription, kImageGood, kImageBad,
                        kReport, kEarlierFiles };
const std::vector<EarlierFile>& EarlierFiles() {
    static const std::vector<EarlierFile> files = [] {
        constexpr const char* kImageHeader = "board,mezzanine,channel,address,mul0,sub1,mulu\n";
        const std::vector<std::string> taken = TakenRecordingNames();
        std::vector<EarlierFile> made(kEarlierFiles);
        made[kRom] = {kRomImageName, EarlierRomImage()};
        made[kCountInStep] = {kCalibratedCountName, "2"};
        made[kCountOutOfStep] = {kCalibratedCountName, "7"};
        made[kTakenW0] = {taken[0], ""};
        made[kTakenDescription] = {taken[1], ""};
        made[kImageGood] = {kChannelImageName,
                            std::string(kImageHeader) +
                                "0,1,0,0x00140020,0x8000,0x0000,0x7D00\n3,0,1,0x30140011,0xFFFF,0xFFFF,0xFFFF\n"};
        made[kImageBad] = {kChannelImageName, std::string(kImageHeader) + "0,1,0,0x00140020,0x8000\n"};
        // From before the check after the write had its columns.
        made[kReport] = {kCalibrationReportName,
                         "time,board,mezzanine,channel,address,result,Mul0,Sub1,MulU,Mul0_word,Sub1_word,MulU_word,"
                         "sine_hz_w0,sine_v_w0,sine_hz_w1,sine_v_w1,direct_v,inverse_v,text\r\n"
                         "2024.03.05 14:07:09,0,1,0,0x00140020,calibrated,1,0,0.5,0x8000,0x0000,0x7D00,"
                         "50,220,50,220,96,-96,\r\n"};
        std::error_code error;
        std::filesystem::create_directories(EarlierDirectory(), error);
        for (size_t i = 0; i < made.size(); ++i)
            WriteFile(platform::PathJoin(EarlierDirectory(), std::to_string(i)), made[i].bytes);
        return made;
    }();
    return files;
}

void LinkEarlierFile(EarlierFileIndex index) {
    std::error_code error;
    std::filesystem::create_hard_link(platform::PathJoin(EarlierDirectory(), std::to_string(index)),
                                      platform::PathJoin(FilesDirectory(), EarlierFiles()[index].name), error);
    // A place that takes no links gets a copy.
    if (error) WriteFile(platform::PathJoin(FilesDirectory(), EarlierFiles()[index].name), EarlierFiles()[index].bytes);
}

// An input that writes files starts from the directory its third byte describes, never from
// what earlier inputs left, as a finding must show again from its input alone (and the report,
// appended to by every input, would slow each later one down). Files an earlier session left
// cost their linking and removing, so they come only with bit 7 set and bit 6 clear, a pattern
// the fuzzer's mutations do not favour as they favour all bits set; otherwise the directory is
// empty. They are a report from before the check after the write had its columns, and by bits
// 3 and 4 no ROM image, one with its count, one whose count is out of step, one without a
// count (and then also the names an earlier recording took, TakenRecordingNames), and by bits
// 5 and 3 no complete image, one of two channels, one with a line that is no record, a
// directory in its place.
void PrepareFilesDirectory(uint8_t layout) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FilesDirectory(), error)) {
        if (entry.is_directory(error))
            std::filesystem::remove_all(entry.path(), error);
        else
            std::filesystem::remove(entry.path(), error);
    }
    if ((layout & 0xC0) != 0x80) return;
    const uint8_t rom = (layout >> 3) & 3;
    if (rom != 0) LinkEarlierFile(kRom);
    if (rom == 1) LinkEarlierFile(kCountInStep);
    if (rom == 2) LinkEarlierFile(kCountOutOfStep);
    if (rom == 3) {
        LinkEarlierFile(kTakenW0);
        LinkEarlierFile(kTakenDescription);
    }
    switch (((layout >> 4) & 2) | ((layout >> 3) & 1)) {
        case 1:
            LinkEarlierFile(kImageGood);
            break;
        case 2:
            LinkEarlierFile(kImageBad);
            break;
        case 3:
            std::filesystem::create_directory(platform::PathJoin(FilesDirectory(), kChannelImageName), error);
            break;
    }
    LinkEarlierFile(kReport);
}

// Nobody to wake: the target drains the queue itself.
class NoPoster : public DialogPoster {
  public:
    void Post(DialogEvent) override {}
    void PostAfter(DialogEvent, uint32_t) override {}
};

class Session {
  public:
    Session(uint8_t boxes, bool writesFiles) : boxes_(boxes) {
        ExtServices().logString = &LogString;
        ExtServices().logArray = &LogArray;
        DialogServices services;
        services.pAppIOCtl = &FuzzAppIOCtl;
        services.view = &view_;
        services.poster = &poster_;
        // Small enough for an input to fill it, and under the sanitizer's large-block size: a
        // larger queue is mapped and unmapped afresh for every input, which cost a tenth of the
        // time. It still holds the longest reply an input can make (a record's 16-bit length).
        services.inboundQueueBytes = 96 * 1024;
        services.clock = &clock_;
        // Most sessions write no files (a directory that is not there), which keeps the runs fast;
        // the others write them all.
        services.filesDirectory = writesFiles ? FilesDirectory() : AbsentDirectory();
        services.resourceMapRequested = &requested_;
        dialog_ = std::make_unique<CTIRMDlg>(services);
        OfferMap(Board0Map());
        OfferMap(Board3Map());
        view_.whileMessageShown = [this] { OnBox(); };
    }
    ~Session() { dialog_->OnCloseDlg(); }

    void Offer(const uint8_t* data, size_t size) {
        Post(data, size);
        dialog_->OnBoardMessages();
    }
    // Queued only, as the host's thread does while the dialog's thread is busy; the next drain
    // takes it with whatever else waits.
    void Post(const uint8_t* data, size_t size) {
        auto copy = ExactCopy(data, size);
        PostExact(copy.get(), size);
    }
    void PostExact(const uint8_t* block, size_t size) {
        uint32_t claimed = 0;
        dialog_->PostBoardMessage(block, static_cast<uint32_t>(size), &claimed);
    }
    void OfferMap(const std::vector<ExactMessage>& map) {
        for (const ExactMessage& m : map) {
            PostExact(m.bytes.get(), m.size);
            dialog_->OnBoardMessages();
        }
    }

    void Reply(const uint8_t* data, size_t size) {
        if (size < 8) return;
        const Sender& sender = kSenders[data[0] % std::size(kSenders)];
        const uint8_t type = data[1] & 0x80 ? data[1] : (data[1] & 1 ? TIRM_MSG_MEZROM : TIRM_MSG_DATA);
        const uint8_t wordsPerFrame = data[2];
        const uint16_t payloadField = ReadU16(data + 3);
        const uint8_t lengthMode = data[5];
        const int repeats = 1 + (data[6] & 0x1F);
        const bool direct = data[7] & 1;
        // Bit 1 set and bit 2 clear, a pattern the mutations do not favour: each repeat of a
        // direct reply on its own outside any handler, the dearer way with files.
        const bool eachAlone = (data[7] & 6) == 2;
        std::vector<uint8_t> payload(data + 8, data + size);
        Message m = TirmReply(sender.board, sender.address, type, wordsPerFrame, payload);
        if (lengthMode & 1) WriteU16(m.data() + kTirmPayloadLengthOffset, payloadField);
        if (lengthMode & 2) m.resize(std::min<size_t>(m.size(), 12 + (lengthMode >> 2) % 8));
        if (lengthMode & 4) WriteU16(m.data(), static_cast<uint16_t>(payloadField));
        // Repeats through the queue arrive together and are drained at once, as a burst of
        // replies is by the dialog's thread (one drain, not one per reply).
        if (!direct) {
            for (int i = 0; i + 1 < repeats; ++i) Post(m.data(), m.size());
            Offer(m.data(), m.size());
            return;
        }
        // The first reply handed over directly meets the dialog outside any handler, where the
        // ROM image files take its record at once; the repeats come as one handler's burst, whose
        // records the files take together at its end, as a drain's are. Each reply on its own
        // reads the three image files again (and, writing, replaces them) for every repeat.
        Deliver(m);
        if (repeats == 1) return;
        if (eachAlone) {
            for (int i = 1; i < repeats; ++i) Deliver(m);
            return;
        }
        HandlerScope burst(*dialog_);
        for (int i = 1; i < repeats; ++i) Deliver(m);
    }

    void Deliver(const Message& m) {
        auto copy = ExactCopy(m.data(), m.size());
        dialog_->OnTirmMessage(copy.get(), static_cast<uint32_t>(m.size()));
    }

    void Act(const uint8_t* data, size_t size) {
        if (size < 2) return;
        switch (data[0] % 8) {
            case 0: {
                const auto& texts = kReferenceTexts[data[1] % std::size(kReferenceTexts)];
                view_.SetControlText(IDC_SIN_U, texts[0]);
                view_.SetControlText(IDC_SIN_HZ, texts[1]);
                view_.SetControlText(IDC_DC_U, texts[2]);
                dialog_->OnCalibrateButton();
                break;
            }
            case 1:
                dialog_->OnOscillogramsButton();
                break;
            case 2:
                dialog_->OnStopButton();
                break;
            case 3:
                dialog_->OnTreeKeyDown(0x44, true, true);
                break;
            case 4:
                FireTimer(data[1]);
                break;
            case 5:
                dialog_->OnTreeClick(NthItem(data[1]), true);
                break;
            case 6:
                view_.SetControlChecked(IDC_OSC_W0 + data[1] % 4, data[1] & 0x80);
                break;
            case 7:
                dialog_->OnTimer(ReadU16(data) * 65536u + data[1]);
                break;
        }
    }

  private:
    // Answers by the input's bits; some boxes let board 0's new resource map arrive.
    void OnBox() {
        const bool ok = (boxes_ >> (boxCount_++ % 7)) & 1;
        view_.QueueAnswer(ok ? MessageAnswer::Ok : MessageAnswer::Cancel);
        // A few rebuilds: every one may open further boxes.
        if ((boxes_ & 0x80) && boxCount_ % 3 == 0 && rebuilds_ < 2) {
            ++rebuilds_;
            OfferMap(Board0Map());
        }
    }

    void FireTimer(uint32_t n) {
        const std::vector<uint32_t>& running = view_.RunningTimers();
        if (running.empty()) return;
        dialog_->OnTimer(running[n % running.size()]);
    }

    TreeNode* NthItem(uint32_t n) { return fuzzsupport::NthItem(*dialog_, n); }

    uint8_t boxes_;
    uint32_t boxCount_ = 0;
    int rebuilds_ = 0;
    FakeClock clock_;
    fuzzsupport::FuzzView view_;
    NoPoster poster_;
    std::atomic<bool> requested_{false};
    std::unique_ptr<CTIRMDlg> dialog_;
};

}  // namespace

// Every input makes and ends a dialog, its queue and its tree, so freed blocks pass through the
// sanitizer's quarantine by the megabyte; at its default size the recycled memory is always
// cold, which cost a fifth of the time. An input frees far less than this, so a use after
// free within it is still caught. ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzzsupport::StartInput(data[0]);
    const bool writesFiles = (data[2] & 0x07) == 0x07;
    if (writesFiles) PrepareFilesDirectory(data[2]);
    Session session(data[1], writesFiles);
    size_t at = 3;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(ReadU16(data + at + 1), size - at - 3);
        const uint8_t* record = data + at + 3;
        at += 3 + length;
        if (kind % 4 == 3)
            session.Act(record, length);
        else
            session.Reply(record, length);
    }
    return 0;
}
