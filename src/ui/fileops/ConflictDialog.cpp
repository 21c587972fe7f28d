/*
 * Puts one name conflict to the user and hands back the decision. The constructor builds the
 * controls once; setQuestion then resets the answer and rewrites texts, visibility and enabled
 * state for the conflict at hand, so it has to run before the dialog is shown. A button stores its
 * choice in m_answer, emits answered and only then closes the dialog, so the result can be taken
 * from the signal or from answer().
 */
#include "ui/fileops/ConflictDialog.h"

#include "ui/common/Named.h"
#include "core/base/Paths.h"
#include "core/text/DateFormat.h"
#include "core/text/SizeText.h"
#include "core/platform/FileNames.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelk {

namespace {

// The size is left out for a folder, so its value does not matter when folder is true.
QString describe(bool folder, qint64 size, double date)
{
    const QString what =
        folder ? QStringLiteral("種類: フォルダー") : QStringLiteral("サイズ: ") + FormatSize(size, QLocale());
    return what + u'\n' + QStringLiteral("更新日時: ") + conflictDateText(date);
}

// File names go into these labels, and Qt's automatic format detection could take a name such as
// "<b>x</b>" for markup; plain text shows it literally.
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString conflictDateText(double date)
{
    // In this pattern "mm" is the month and "nn" the minutes.
    return formatDateText(QStringLiteral("yyyy/mm/dd hh:nn:ss"), date, QLocale());
}

ConflictDialog::ConflictDialog(QWidget *parent)
    : QDialog(parent),
      m_message(plainLabel(this)),
      m_source(plainLabel(this)),
      m_target(plainLabel(this)),
      m_forAll(new QCheckBox(QStringLiteral("以降の競合すべてに同じ操作を行う"), this)),
      m_replace(new QPushButton(QStringLiteral("置き換える"), this)),
      m_skip(new QPushButton(QStringLiteral("スキップする"), this)),
      m_keepBoth(new QPushButton(QStringLiteral("両方残す"), this)),
      m_cancel(new QPushButton(QStringLiteral("キャンセル"), this)),
      m_otherFolder(new QPushButton(QStringLiteral("別のフォルダーを選ぶ..."), this))
{
    m_otherFolder->setObjectName(QStringLiteral("otherFolder"));
    // Stays hidden until setQuestion gets a question that is a restore.
    m_otherFolder->setVisible(false);
    // A cancelled folder dialog returns an empty string, which the button's handler takes as no
    // choice.
    chooseFolder = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("元に戻す先のフォルダー"));
    };
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(QStringLiteral("同じ名前の項目があります"));
    setModal(true);
    setMinimumWidth(460);
    m_replace->setObjectName(QStringLiteral("replace"));
    m_skip->setObjectName(QStringLiteral("skip"));
    m_keepBoth->setObjectName(QStringLiteral("keepBoth"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_forAll->setObjectName(QStringLiteral("forAll"));
    m_source->setObjectName(QStringLiteral("source"));
    m_target->setObjectName(QStringLiteral("target"));
    m_message->setObjectName(QStringLiteral("message"));

    auto *sourceBox = new QGroupBox(QStringLiteral("新しい項目 (元)"), this);
    (new QVBoxLayout(sourceBox))->addWidget(m_source);
    auto *targetBox = new QGroupBox(QStringLiteral("既にある項目 (先)"), this);
    (new QVBoxLayout(targetBox))->addWidget(m_target);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(sourceBox);
    boxes->addWidget(targetBox);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_replace);
    buttons->addWidget(m_skip);
    buttons->addWidget(m_keepBoth);
    buttons->addWidget(m_otherFolder);
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(boxes);
    layout->addWidget(m_forAll);
    layout->addLayout(buttons);

    // The group boxes were created after the buttons, and m_otherFolder after m_cancel, so
    // creation order differs from what is seen. m_source and m_target are missing from the list
    // because their layouts have made them children of the boxes.
    inReadingOrder({m_message, sourceBox, targetBox, m_forAll, m_replace, m_skip, m_keepBoth, m_otherFolder, m_cancel});
    // Enter pressed straight away skips, which leaves the existing item as it is.
    m_skip->setDefault(true);
    connect(m_replace, &QPushButton::clicked, this, [this] { choose(FileOpAnswer::Replace); });
    connect(m_skip, &QPushButton::clicked, this, [this] { choose(FileOpAnswer::Skip); });
    connect(m_keepBoth, &QPushButton::clicked, this, [this] { choose(FileOpAnswer::KeepBoth); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { choose(FileOpAnswer::Cancel); });
    connect(m_otherFolder, &QPushButton::clicked, this, [this] {
        const QString folder = chooseFolder ? chooseFolder(this) : QString();
        if (folder.isEmpty())
            return; // no folder chosen: the question stays
        // The "for all" flag is always false here, even with the box ticked: a chosen folder
        // answers this one conflict.
        m_answer = {FileOpAnswer::OtherFolder, false, folder};
        emit answered(m_answer);
        accept();
    });
}

void ConflictDialog::setQuestion(const FileOpQuestion &q)
{
    // Clears what an earlier question left, so a dialog closed without a button does not repeat
    // the previous answer.
    m_answer = {};
    m_forAll->setChecked(false);
    // With no target path given, the name comes from the source path.
    const QString name = platform::displayFileName(paths::lastComponent(q.target.isEmpty() ? q.path : q.target));
    const QString where = q.operation == FileOpKind::Move ? QStringLiteral("移動先") : QStringLiteral("コピー先");
    const QString what = q.targetIsFolder ? QStringLiteral("フォルダー") : QStringLiteral("ファイル");
    // The three-argument arg() fills all places in one pass, so a "%3" inside a file name is not
    // replaced in turn.
    m_message->setText(QStringLiteral("%1には「%2」という名前の%3が既にあります。").arg(where, name, what));
    // What a screen reader says first when the dialog opens.
    setAccessibleDescription(m_message->text());
    m_source->setText(platform::displayFileName(paths::lastComponent(q.path)) + u'\n'
                      + describe(q.sourceIsFolder, q.sourceSize, q.sourceDate));
    m_target->setText(name + u'\n' + describe(q.targetIsFolder, q.targetSize, q.targetDate));
    // A restore never merges: what is there goes to the trash.
    const bool merge = q.sourceIsFolder && q.targetIsFolder && !q.restoring;
    m_otherFolder->setVisible(q.restoring);
    // Merging is only another caption: the button still answers Replace, and whoever carries it
    // out has to tell the two apart by the item kinds.
    m_replace->setText(merge ? QStringLiteral("統合する") : QStringLiteral("置き換える"));
    m_replace->setToolTip(merge ? QStringLiteral("フォルダーの中身を既にあるフォルダーに入れます")
                              : q.restoring ? QStringLiteral("既にある項目はゴミ箱に移動します")
                                            : QString());
    // A file and a folder cannot replace each other.
    m_replace->setEnabled(q.restoring || q.sourceIsFolder == q.targetIsFolder);
    m_keepBoth->setText(
        QStringLiteral("両方残す (新しい方を「%1」にする)").arg(platform::displayFileName(q.keepBothName)));
}

// Shared end of the four fixed choices. With the box ticked, Skip gives {Skip, true} but Cancel
// gives {Cancel, false}. Closing the dialog with Esc does not pass through here, so answered is
// not emitted and m_answer stays as setQuestion reset it.
void ConflictDialog::choose(FileOpAnswer::Choice choice)
{
    m_answer = {choice, choice != FileOpAnswer::Cancel && m_forAll->isChecked()};
    emit answered(m_answer);
    if (choice == FileOpAnswer::Cancel)
        reject();
    else
        accept();
}

QString ConflictDialog::messageText() const
{
    return m_message->text();
}
// The text as shown: name, then kind or size, then last-write time, joined by newlines.
QString ConflictDialog::sourceText() const
{
    return m_source->text();
}
QString ConflictDialog::targetText() const
{
    return m_target->text();
}

} // namespace zelk
