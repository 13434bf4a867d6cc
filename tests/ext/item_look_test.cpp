// Status strips of the channel states and text colours of the check states.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "dialog/tirm_dialog.h"

namespace {

constexpr Colour kGrey = Rgb(128, 128, 128);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 128, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);

// One row of the status table: the record fields that vary between rows, then the strip they must
// give. The loaded count of the 2048-sample block feeds the percentage, the recorded count feeds
// the seconds.
struct StatusCase {
    uint8_t state;
    int16_t loaded;
    uint32_t recorded;
    const char* text;
    Colour colour;
};

ChannelRecord MakeChannel(const StatusCase& c) {
    // Every row gets the same coefficients and failure text, whatever its state, so a strip that
    // shows them in the wrong state fails the comparison.
    ChannelRecord channel(ResourceEntry{}, 0, 0, 0);
    channel.state = c.state;
    channel.loaded = c.loaded;
    channel.recorded = c.recorded;
    channel.Mul0 = 1.99997;
    channel.Sub1 = -1;
    channel.MulU = 0.07111;
    channel.failureText = "Обрыв провода W1";
    return channel;
}

TEST(ChannelStatus, TextAndColourOfEveryState) {
    // Percentages and seconds are cut, not rounded: 2047 of 2048 samples is 99.95 % and shows 99%,
    // and at 500 samples per second 1499 show 2 sec while 1500 show 3. At 2048 a load state
    // changes to the pause text, while the done states show their waiting text with counts of 2048
    // and 0 alike. States 7, 15, 24 and 255 must fall back to the unknown text.
    const StatusCase cases[] = {
        {CS_IDLE, 0, 0, "Состояние неизвестно", kGrey},
        {CS_ROM_REQUEST, 0, 0, "Запрос ПЗУ...", kGrey},
        {CS_NOT_CALIBRATED, 0, 0, "Не откалиброван", kRed},
        {CS_CALIBRATED, 0, 0, "Откалиброван Mul0=1.999970; Sub1=-1; MulU=0.071110", kGreen},
        {CS_OSC_RECORD, 0, 0, "Запись осциллограмм 0 сек...", kBlue},
        {CS_OSC_RECORD, 0, 1499, "Запись осциллограмм 2 сек...", kBlue},
        {CS_OSC_RECORD, 0, 1500, "Запись осциллограмм 3 сек...", kBlue},
        {CS_ROM_WRITE, 0, 0, "Запись ПЗУ...", kBlue},
        {CS_FAILED, 0, 0, "Обрыв провода W1", kRed},
        {7, 0, 0, "Состояние неизвестно", kGrey},
        {15, 0, 0, "Состояние неизвестно", kGrey},
        {CS_SINE_LOAD, 0, 0, "Загрузка данных 0%...", kBlue},
        {CS_SINE_LOAD, 20, 0, "Загрузка данных 0%...", kBlue},
        {CS_DIRECT_LOAD, 1024, 0, "Загрузка данных 50%...", kBlue},
        {CS_INVERT_LOAD, 2047, 0, "Загрузка данных 99%...", kBlue},
        {CS_INVERT_LOAD, 2048, 0, "Пауза и анализ...", kBlue},
        {CS_SINE_DONE, 2048, 0, "Ожидание анализа других каналов...", kBlue},
        {CS_DIRECT_DONE, 0, 0, "Ожидание анализа других каналов...", kBlue},
        {CS_INVERT_DONE, 0, 0, "Ожидание анализа других каналов...", kBlue},
        {CS_ROM_WRITE_PAUSE, 0, 0, "Пауза...", kBlue},
        {CS_VERIFY_LOAD, 0, 0, "Проверка после записи...", kBlue},
        {24, 0, 0, "Состояние неизвестно", kGrey},
        {255, 0, 0, "Состояние неизвестно", kGrey},
    };
    for (const StatusCase& c : cases) {
        ChannelStatus status = CTIRMDlg::ChannelStatusOf(MakeChannel(c));
        // The cast makes a failure print the state as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(status.text, c.text) << int(c.state) << " loaded " << c.loaded;
        EXPECT_EQ(status.colour, c.colour) << int(c.state);
    }
}

TEST(ChannelStatus, CoefficientsAsPrintfWritesThemInTheCLocale) {
    ChannelRecord channel(ResourceEntry{}, 0, 0, 0);
    channel.state = CS_CALIBRATED;
    channel.Mul0 = 0.5000004;
    channel.Sub1 = -2.5;  // rounded to even, as printf does
    channel.MulU = 1234.5;
    const std::string expected = "Откалиброван Mul0=0.500000; Sub1=-2; MulU=1234.500000";
    EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel).text, expected);
    // A decimal comma of the operator's locale does not reach the strip.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The next setlocale call may overwrite the string behind this pointer, so the name is copied
    // before the loop changes the locale.
    std::string saved = previous ? previous : "C";
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // A locale that is not installed gives null and leaves the current one in force, so it is
        // skipped and not counted as a failure.
        if (!std::setlocale(LC_NUMERIC, locale)) continue;
        EXPECT_EQ(CTIRMDlg::ChannelStatusOf(channel).text, expected) << locale;
    }
    // The locale belongs to the whole process; left changed, it would reach the tests that run
    // after this one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ItemTextColour, ByCheckState) {
    TreeNode item;
    EXPECT_EQ(CTIRMDlg::ItemTextColour(item), Rgb(0, 0, 0));  // an item without a record
    item.record = std::make_unique<ItemRecord>(ITEM_BOARD, ResourceEntry{}, 0, 0);
    struct Case {
        uint8_t check;
        Colour colour;
    } cases[] = {{CHECK_NONE, Rgb(0, 0, 0)}, {CHECK_PARTIAL, Rgb(64, 64, 128)}, {CHECK_ALL, Rgb(0, 0, 255)}};
    for (const Case& c : cases) {
        item.record->check = c.check;
        EXPECT_EQ(CTIRMDlg::ItemTextColour(item), c.colour) << int(c.check);
    }
}

}  // namespace
