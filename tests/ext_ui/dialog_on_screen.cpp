/*
 * Runs the real dialog model and window against a recorded driver call and a fake clock, so tests
 * can feed it board messages and click in its tree. Open wires model, window and poster together;
 * Deliver then pushes messages into the model's queue and pumps events until they are taken. The
 * click and lookup helpers find tree items by their text, while RecordChecks reads the model's
 * side, which lets a test compare the two. TearDown undoes the wiring before it destroys either
 * object.
 */
#include "dialog_on_screen.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "message_boxes.h"

namespace ext_ui_test {

namespace {

// Appends depth first, parent before children, one entry per node; a node without a record gives
// "-", so positions still match the tree.
void AppendChecks(const TreeNode& node, std::string& out) {
    out += node.record ? std::to_string(node.record->check) : "-";
    for (const auto& child : node.children) AppendChecks(*child, out);
}

QTreeWidgetItem* FindItem(QTreeWidgetItem* item, const QString& text) {
    if (item->text(0) == text) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = FindItem(item->child(i), text)) return found;
    return nullptr;
}

}  // namespace

std::vector<Message> DefaultBenchMaps() {
    auto mezzanine = [](std::vector<ResourceEntry>& entries, uint32_t board, uint16_t type, uint8_t number,
                        uint32_t channels) {
        entries.push_back(
            ResourceEntry::Make(BoardAddress::Make(board, 0, MODULE_TIRM, 0xF000u | number).word,
                                kEntryTypeMezzanine, type, number));
        // The mezzanine number fills the bits above the low four: number 2, channel 7 gives 2 * 16
        // + 7 = 0x27.
        for (uint32_t c = 0; c < channels; ++c) entries.push_back(ChannelEntry(board, number * 16u + c));
    };
    std::vector<ResourceEntry> board0{BoardEntry(kBoardTypeSheran5)}, board1{BoardEntry(kBoardTypeTisna1)};
    mezzanine(board0, 0, kMezzanineTirm4, 1, 4);
    mezzanine(board0, 0, kMezzanineTirm8, 2, 8);
    mezzanine(board1, 1, kMezzanineTirm4, 1, 4);
    std::vector<Message> maps = ResMap(0, board0);
    for (Message& m : ResMap(1, board1)) maps.push_back(std::move(m));
    return maps;
}

void DialogOnScreen::TearDown() {
    // The observer installed by AnswerBoxes captures this fixture, so it must not outlive the
    // test.
    tirm_ui::MessageBoxes::SetObserver(nullptr);
    poster.Detach();
    // The window is null when a test never got as far as Open. The model holds a pointer to the
    // window and the window one to the model, so the link is cut first, then the model goes while
    // its view still exists.
    if (window) window->SetModel(nullptr);
    dialog.reset();
    window.reset();
}

void DialogOnScreen::Open(const std::string& settings) {
    std::string iniPath = directory.file("ExtTIRM.ini");
    if (!settings.empty()) testsupport::WriteFile(iniPath, settings);
    recorder.Reset(&clock);
    window = std::make_unique<tirm_ui::DialogWindow>();
    DialogServices services;
    services.pAppIOCtl = &AppIOCtlRecorder::Call;
    services.view = window.get();
    services.poster = &poster;
    services.clock = &clock;
    services.iniPath = iniPath;
    services.filesDirectory = directory.path().string();
    services.resourceMapRequested = &resourceMapRequested;
    dialog = std::make_unique<CTIRMDlg>(services);
    window->SetModel(dialog.get());
    poster.Attach(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void DialogOnScreen::Deliver(const std::vector<Message>& messages) {
    for (const Message& m : messages) {
        uint32_t claimed = 0;
        // A refused message ends the delivery here, before any events run; the claimed flag is not
        // checked.
        ASSERT_EQ(dialog->PostBoardMessage(m.data(), static_cast<uint32_t>(m.size()), &claimed), 0);
    }
    // While messages keep coming the dialog looks again on a timer of its own: the events run
    // until it has taken them all.
    uint32_t length = 0;
    QDeadlineTimer deadline(10000);
    // At least one pass runs even if the queue is already empty. After ten seconds the loop gives
    // up without failing the test.
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (Front(dialog->Inbound(), &length) && !deadline.hasExpired());
}

QTreeWidgetItem* DialogOnScreen::Item(const std::string& text) const {
    QString wanted = QString::fromStdString(text);
    for (int i = 0; i < Tree().topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = FindItem(Tree().topLevelItem(i), wanted)) return found;
    ADD_FAILURE() << "no item '" << text << "'";
    // The root stands in for the missing item, so callers can dereference the result after the
    // recorded failure.
    return Tree().invisibleRootItem();
}

std::string DialogOnScreen::RecordChecks() const {
    std::string out;
    for (const auto& top : dialog->TopLevelItems()) AppendChecks(*top, out);
    return out;
}

void DialogOnScreen::ClickCheckBox(const std::string& text) {
    QRect box = Tree().CheckBoxRect(Item(text));
    ASSERT_FALSE(box.isEmpty()) << text;
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

void DialogOnScreen::ClickLabel(const std::string& text) {
    QTreeWidgetItem* item = Item(text);
    QRect box = Tree().CheckBoxRect(item);
    // Fifteen pixels right of the box, at its mid-height, lands on the label instead of the box.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(box.right() + 15, box.center().y()));
}

QImage DialogOnScreen::TreeImage() const {
    return Tree().viewport()->grab().toImage();
}

void DialogOnScreen::AnswerBoxes(std::function<void(QMessageBox&)> answer) {
    tirm_ui::MessageBoxes::SetObserver([this, answer](QMessageBox& box) {
        // Recorded before the answer runs, since that may close the box.
        seenBoxes.push_back({box.text().toStdString(), box.windowTitle().toStdString(), box.icon(),
                             box.standardButtons(), box.standardButton(box.defaultButton())});
        answer(box);
    });
}

bool HasColour(const QImage& image, const QRect& rect, const QColor& colour, int tolerance) {
    // Clipping keeps pixelColor inside the image; an empty overlap yields false.
    QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

}  // namespace ext_ui_test
