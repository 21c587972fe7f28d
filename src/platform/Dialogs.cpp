/*
 * Puts questions and messages to the user in modal Qt boxes and turns the button pressed into a
 * plain value. Each method blocks until its box is closed and keeps nothing between calls. Leaving
 * a box without a choice gives the answer that changes nothing: false, an empty optional or
 * Cancel. File operations have one entry point that picks the box by the kind of question.
 */
#include "platform/Dialogs.h"

#include "fileops/ConflictDialog.h"
#include "platform/FileNames.h"
#include "platform/FontDialog.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zelk::platform {

namespace {

class SystemDialogs final : public Dialogs
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox::information(parent, QStringLiteral("Zelk"), text);
    }
    void error(QWidget *parent, const QString &text) override
    {
        QMessageBox::critical(parent, QStringLiteral("Zelk"), text);
    }
    bool question(QWidget *parent, const QString &text) override
    {
        return QMessageBox::question(parent, QStringLiteral("Zelk"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    }
    // The dialog chooses only the font; the colour passed in is returned unchanged.
    std::optional<FontChoice> chooseFont(QWidget *parent, const QFont &initial, const QColor &color) override
    {
        FontDialog dialog(initial, parent);
        dialog.setWindowTitle(QStringLiteral("ファイルフォント"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return FontChoice{dialog.selectedFont(), color};
    }
    std::optional<QString> input(QWidget *parent, const QString &caption, const QString &prompt,
                                 const QString &initial) override
    {
        // Tells a cancelled dialog from an empty text confirmed with OK, since getText returns an
        // empty string for both.
        bool ok = false;
        const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }
    // Conflicts and delete confirmations are answered inside the switch. Error and CannotTrash
    // leave it and share the box built below, with different buttons.
    FileOpAnswer askFileOperation(QWidget *parent, const FileOpQuestion &question) override
    {
        switch (question.kind) {
        case FileOpQuestion::Conflict: {
            ConflictDialog dialog(parent);
            dialog.setQuestion(question);
            dialog.exec();
            return dialog.answer();
        }
        case FileOpQuestion::ConfirmDelete: {
            // One entry is shown by its last path component, so "/a/b.txt" gives "b.txt"; a path
            // without a slash is shown whole, as lastIndexOf gives -1 and mid starts at 0. Any
            // other count is shown as a number.
            const QString what = question.count == 1
                                   ? displayFileName(question.path.mid(question.path.lastIndexOf(u'/') + 1))
                                   : QString::number(question.count) + QStringLiteral(" 個の項目");
            // No is the default button, so pressing Enter by habit does not delete for good.
            const bool yes = QMessageBox::question(parent, QStringLiteral("Zelk"),
                                                   what + QStringLiteral("\n完全に削除しますか？"),
                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                          == QMessageBox::Yes;
            return {yes ? FileOpAnswer::Delete : FileOpAnswer::Cancel, false};
        }
        case FileOpQuestion::Error:
        case FileOpQuestion::CannotTrash:
            break;
        }
        const bool trash = question.kind == FileOpQuestion::CannotTrash;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelk"),
                        displayFileName(question.path) + QStringLiteral("\n") + question.reason
                            + (trash ? QStringLiteral("\nゴミ箱に移動できません。完全に削除しますか？") : QString()),
                        QMessageBox::NoButton, parent);
        // The first two buttons carry the main choice, once or for all: delete when the trash
        // cannot take the entry, skip after an error.
        QPushButton *one = box.addButton(trash ? QStringLiteral("削除") : QStringLiteral("スキップ"),
                                         QMessageBox::AcceptRole);
        QPushButton *all = box.addButton(trash ? QStringLiteral("すべて削除") : QStringLiteral("すべてスキップ"),
                                         QMessageBox::AcceptRole);
        // Needed only for CannotTrash, where the main choice is Delete. After an error the first
        // button already means Skip.
        QPushButton *skip = trash ? box.addButton(QStringLiteral("スキップ"), QMessageBox::RejectRole) : nullptr;
        QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        // With two reject buttons Qt cannot tell which one Escape means, so it is named here:
        // Escape or closing the window cancels instead of skipping.
        box.setEscapeButton(cancel);
        box.exec();
        const QAbstractButton *clicked = box.clickedButton();
        // What `one` and `all` stand for; the second field of the answer is true only for `all`.
        const FileOpAnswer::Choice go = trash ? FileOpAnswer::Delete : FileOpAnswer::Skip;
        if (clicked == one)
            return {go, false};
        if (clicked == all)
            return {go, true};
        if (skip && clicked == skip)
            return {FileOpAnswer::Skip, false};
        return {FileOpAnswer::Cancel, false};
    }
};

} // namespace

// Makes a new object on each call. The class has no state, so separate instances behave alike.
std::shared_ptr<Dialogs> systemDialogs()
{
    return std::make_shared<SystemDialogs>();
}

} // namespace zelk::platform
