/*
 * Puts the questions of file operations to the user in message boxes and a conflict dialog. The
 * boxes are opened without blocking: ask() and askClose() return at once, and the answer comes
 * through the callback when the box closes. Each box deletes itself on closing, and once() sees to
 * it that its callback runs a single time. Closing a message box without a choice counts as its
 * most cautious button, so a waiting job still gets its answer.
 */
#include "ui/fileops/FileOpQuestions.h"

#include "ui/fileops/ConflictDialog.h"
#include "core/base/Paths.h"
#include "core/platform/FileNames.h"

#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <utility>
#include <vector>

namespace zelk {

namespace {

// Calls the answer once, whatever closes the box.
std::function<void(FileOpAnswer)> once(std::function<void(FileOpAnswer)> answer)
{
    // The function is shared because the returned lambda gets copied into several connections, and
    // a call through one copy must silence the others. It is emptied before it is called, so a
    // repeated call from inside the answer does nothing.
    auto shared = std::make_shared<std::function<void(FileOpAnswer)>>(std::move(answer));
    return [shared](FileOpAnswer a) {
        if (*shared)
            std::exchange(*shared, nullptr)(a);
    };
}

// A message box whose buttons each give an answer; Escape and closing give
// the last one.
void openBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
             const std::vector<std::pair<QString, FileOpAnswer>> &buttons, std::function<void(FileOpAnswer)> answer)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Zelk"), text, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("FileOpQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto give = once(std::move(answer));
    // Shared so that the map outlives this function: the box is answered long after openBox() has
    // returned.
    auto answers = std::make_shared<std::map<const QAbstractButton *, FileOpAnswer>>();
    QPushButton *last = nullptr;
    for (const auto &[caption, value] : buttons) {
        last = box->addButton(caption, QMessageBox::ActionRole);
        (*answers)[last] = value;
    }
    // All buttons have the same role, from which Qt cannot pick one for Escape; without this line
    // Escape and the close button would do nothing. Callers therefore put the harmless choice
    // last, and `buttons` must not be empty.
    box->setEscapeButton(last);
    const FileOpAnswer fallback = buttons.back().second;
    // The box closes before a button's own signal would reach us: the
    // button it closed with says the answer.
    QObject::connect(box, &QDialog::finished, box, [give, answers, box, fallback] {
        const auto it = answers->find(box->clickedButton());
        give(it == answers->end() ? fallback : it->second);
    });
    box->open();
}

// Holds no state of its own; keeping to one question at a time is up to the caller.
class SystemQuestioner final : public FileOpQuestioner
{
public:
    void ask(QWidget *parent, const FileOpQuestion &question, std::function<void(FileOpAnswer)> answer) override
    {
        switch (question.kind) {
        case FileOpQuestion::Conflict: {
            auto *dialog = new ConflictDialog(parent);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setQuestion(question);
            auto give = once(std::move(answer));
            // A choice may be reported by both signals, while Escape gives only finished;
            // whichever comes first counts.
            QObject::connect(dialog, &ConflictDialog::answered, dialog, [give](const FileOpAnswer &a) { give(a); });
            QObject::connect(dialog, &QDialog::finished, dialog, [give, dialog] { give(dialog->answer()); });
            dialog->open();
            return;
        }
        case FileOpQuestion::ConfirmDelete: {
            // One item is shown by its name, several by their number: a count of 3 gives "3 個の項目".
            const QString what = question.count == 1 ? platform::displayFileName(paths::lastComponent(question.path))
                                                     : QString::number(question.count) + QStringLiteral(" 個の項目");
            auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Zelk"),
                                        what + QStringLiteral("\n完全に削除しますか？"),
                                        QMessageBox::Yes | QMessageBox::No, parent);
            box->setObjectName(QStringLiteral("FileOpQuestion"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Enter on the fresh box must not delete anything.
            box->setDefaultButton(QMessageBox::No);
            auto give = once(std::move(answer));
            QObject::connect(box, &QMessageBox::finished, box, [give, box] {
                // Only the Yes button deletes; No, Escape and closing all become Cancel, on which
                // FileCommandService::run() drops the command.
                const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
                give({yes ? FileOpAnswer::Delete : FileOpAnswer::Cancel, false});
            });
            box->open();
            return;
        }
        // The second value of an answer is true for the buttons that speak for all items (すべて).
        // Here and below, Cancel stands last and so is what Escape gives.
        case FileOpQuestion::CannotTrash:
            openBox(parent, QMessageBox::Warning, fileOpQuestionText(question),
                    {{QStringLiteral("削除"), {FileOpAnswer::Delete, false}},
                     {QStringLiteral("すべて削除"), {FileOpAnswer::Delete, true}},
                     {QStringLiteral("スキップ"), {FileOpAnswer::Skip, false}},
                     {QStringLiteral("キャンセル"), {FileOpAnswer::Cancel, false}}},
                    std::move(answer));
            return;
        case FileOpQuestion::Error:
            openBox(parent, QMessageBox::Warning, fileOpQuestionText(question),
                    {{QStringLiteral("再試行"), {FileOpAnswer::Retry, false}},
                     {QStringLiteral("スキップ"), {FileOpAnswer::Skip, false}},
                     {QStringLiteral("すべてスキップ"), {FileOpAnswer::Skip, true}},
                     {QStringLiteral("キャンセル"), {FileOpAnswer::Cancel, false}}},
                    std::move(answer));
            return;
        }
        // A kind without a case above is answered with Cancel at once, so that its job does not
        // wait for ever.
        answer({FileOpAnswer::Cancel, false});
    }

    // Borrows two answers of the file questions: Cancel means stop and close, Skip means wait.
    // Waiting is the last button, so Escape lets the work go on.
    void askClose(QWidget *parent, std::function<void(bool stop)> answer) override
    {
        openBox(parent, QMessageBox::Question, QStringLiteral("ファイル操作が実行中です。中止して終了しますか？"),
                {{QStringLiteral("中止して終了"), {FileOpAnswer::Cancel, false}},
                 {QStringLiteral("待つ"), {FileOpAnswer::Skip, false}}},
                [answer = std::move(answer)](FileOpAnswer a) { answer(a.choice == FileOpAnswer::Cancel); });
    }
};

} // namespace

QString fileOpQuestionText(const FileOpQuestion &question)
{
    // An error that names the side at fault already shows its path in the
    // reason; the path above it would say the same thing twice.
    const QString shownPath = platform::displayFileName(question.path);
    // With a path shown as "/d/a.txt", an error whose reason contains "「/d/a.txt」" appears as the
    // reason alone; otherwise the path stands on a line above it. The brackets are part of the
    // match, so a longer path that merely contains this one does not count.
    QString text =
        question.kind == FileOpQuestion::Error && question.reason.contains(QStringLiteral("「%1」").arg(shownPath))
        ? question.reason
        : shownPath + QStringLiteral("\n") + question.reason;
    if (question.kind == FileOpQuestion::CannotTrash)
        text += QStringLiteral("\nゴミ箱に移動できません。完全に削除しますか？");
    return text;
}

std::shared_ptr<FileOpQuestioner> systemFileOpQuestioner()
{
    return std::make_shared<SystemQuestioner>();
}

} // namespace zelk
