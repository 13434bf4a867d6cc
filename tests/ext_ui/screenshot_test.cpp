// Pictures of the dialog with the default bench's tree, for people to look at: both modes, the
// second with a mezzanine and one more channel checked. They land in <build>/screenshots/.
#include <QDir>

#include "dialog_on_screen.h"

namespace ext_ui_test {
namespace {

void Save(QWidget& window, const char* name) {
    QDir().mkpath(SCREENSHOT_DIR);
    QString path = QStringLiteral(SCREENSHOT_DIR "/%1").arg(name);
    QImage image = window.grab().toImage();
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

TEST_F(DialogOnScreen, ScreenshotsOfTheDefaultBench) {
    Open("", DefaultBenchMaps());
    Save(*window, "tirm_dialog.png");
    TearDown();
    Open("[Options]\nMode=calibrate\nOscW0=1\nOscUS=1\n", DefaultBenchMaps());
    ClickCheckBox("[2] Мезонин TIRM8");
    ClickCheckBox("[1] Плата Тисна-1");
    Tree().setFocus();
    Save(*window, "tirm_dialog_calibrate.png");
}

}  // namespace
}  // namespace ext_ui_test
