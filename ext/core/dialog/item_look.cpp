// What the view draws: item texts, text colours by check state, and the status strip of each
// channel state. Numbers are written without the C locale's help, so that a decimal comma of
// the operator's locale never reaches the strip.
#include <charconv>
#include <string>

#include "common/resource_map.h"
#include "files/osc_files.h"
#include "dialog/tirm_dialog.h"

namespace {

const char* BoardName(uint16_t boardType) {
    switch (boardType) {
        case kBoardTypeSheran5:
            return "Шеран-5";
        case kBoardTypeTisna1:
            return "Тисна-1";
        case kBoardTypeTisna2:
            return "Тисна-2";
        case kBoardTypeTisna3:
            return "Тисна-3";
        default:
            return "Тисна-???";
    }
}

const char* MezzanineName(uint16_t mezzanineType) {
    return mezzanineType == kMezzanineTirm8 ? "TIRM8" : "TIRM4";
}

// As printf's "%.<precision>f" in the C locale.
std::string Fixed(double value, int precision) {
    char text[400];  // the largest double in full, with room to spare
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

std::string Number(uint32_t value) {
    return std::to_string(value);
}

std::string Bracketed(uint32_t number, const char* text) {
    return "[" + Number(number) + "] " + text;
}

constexpr Colour kGrey = Rgb(128, 128, 128);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 128, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);

std::string LoadingText(int16_t loaded) {
    if (loaded >= kBlockSamples) return "Пауза и анализ...";
    uint32_t samples = loaded > 0 ? static_cast<uint32_t>(loaded) : 0;
    return "Загрузка данных " + Number(samples * 100 / kBlockSamples) + "%...";
}

// The streams of the bits, "W0, US".
std::string StreamTags(uint32_t streamBits) {
    static constexpr const char* kTags[kStreams] = {"W0", "W1", "UW", "US"};
    std::string tags;
    for (int stream = 0; stream < kStreams; ++stream) {
        if ((streamBits & StreamBit(stream)) == 0) continue;
        if (!tags.empty()) tags += ", ";
        tags += kTags[stream];
    }
    return tags;
}

// The seconds recorded; in red with what went wrong when a file is missing or messages were lost.
ChannelStatus RecordingStatus(const ChannelRecord& channel) {
    std::string text =
        "Запись осциллограмм " + Number(RecordedSamples(channel) / kTirmSampleRate) + " сек...";
    if (channel.fileFaults == 0 && channel.lostMessages == 0) return {text, kBlue};
    if (channel.fileFaults != 0) text += " Ошибка файла " + StreamTags(channel.fileFaults) + "!";
    if (channel.lostMessages != 0)
        text += " Пропуски: потеряно сообщений " + Number(channel.lostMessages) + "!";
    return {text, kRed};
}

}  // namespace

std::string CTIRMDlg::ItemText(const ItemRecord& record) {
    switch (record.kind) {
        case ITEM_BOARD:
            return Bracketed(record.board, "Плата ") + BoardName(record.entry.Type());
        case ITEM_MEZZANINE:
            // The number as the board sent it, also above 9.
            return Bracketed(record.entry.MezzanineNumber(), "Мезонин ") +
                   MezzanineName(record.entry.MezzanineType());
        case ITEM_CHANNEL:
            return Bracketed(static_cast<const ChannelRecord&>(record).number, "Канал TIRM");
        default:
            return "";
    }
}

Colour CTIRMDlg::ItemTextColour(const TreeNode& item) {
    if (!item.record) return Rgb(0, 0, 0);
    switch (item.record->check) {
        case CHECK_PARTIAL:
            return Rgb(64, 64, 128);
        case CHECK_ALL:
            return kBlue;
        default:
            return Rgb(0, 0, 0);
    }
}

bool CTIRMDlg::ShowsPartialTick(const TreeNode& item) {
    return item.record && item.record->check == CHECK_PARTIAL;
}

ChannelStatus CTIRMDlg::ChannelStatusOf(const ChannelRecord& channel) {
    switch (channel.state) {
        case CS_ROM_REQUEST:
            return {"Запрос ПЗУ...", kGrey};
        case CS_NOT_CALIBRATED:
            return {"Не откалиброван", kRed};
        case CS_CALIBRATED:
            return {"Откалиброван Mul0=" + Fixed(channel.Mul0, 6) + "; Sub1=" + Fixed(channel.Sub1, 0) +
                        "; MulU=" + Fixed(channel.MulU, 6),
                    kGreen};
        case CS_OSC_RECORD:
            return RecordingStatus(channel);
        case CS_ROM_WRITE:
            return {"Запись ПЗУ...", kBlue};
        case CS_FAILED:
            return {channel.failureText, kRed};
        case CS_SINE_LOAD:
        case CS_DIRECT_LOAD:
        case CS_INVERT_LOAD:
            return {LoadingText(channel.loaded), kBlue};
        case CS_SINE_DONE:
        case CS_DIRECT_DONE:
        case CS_INVERT_DONE:
            return {"Ожидание анализа других каналов...", kBlue};
        case CS_ROM_WRITE_PAUSE:
            return {"Пауза...", kBlue};
        case CS_VERIFY_LOAD:
            return {"Проверка после записи...", kBlue};
        default:
            return {"Состояние неизвестно", kGrey};
    }
}
