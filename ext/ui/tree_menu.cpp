#include "tree_menu.h"

#include <QMenu>
#include <QTreeWidget>

namespace tirm_ui {

// The menu does not wait in a loop of its own: it pops up and deletes itself once closed, and
// its command runs from the dialog's own loop.
void AttachTreeMenu(QTreeWidget* tree, std::function<void()> erase) {
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QWidget::customContextMenuRequested, tree, [tree, erase](const QPoint& position) {
        auto* menu = new QMenu(tree);
        menu->setObjectName(QStringLiteral("treeMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* action = menu->addAction(QString::fromUtf8(kEraseMenuText));
        QObject::connect(
            action, &QAction::triggered, tree, [erase] { erase(); }, Qt::QueuedConnection);
        menu->popup(tree->viewport()->mapToGlobal(position));
    });
}

}  // namespace tirm_ui
