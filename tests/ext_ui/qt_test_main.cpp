// The Qt tests run offscreen, with the dialog's look, on the test process's main thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialog_window.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tirm_ui::ApplyDialogLook(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
