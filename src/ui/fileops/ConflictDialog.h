#pragma once

#include "core/fileops/FileOperation.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zelk {

// Asks what to do when the destination already holds the name: replace,
// skip, keep both (the new item gets the " (2)" name the question carries),
// each optionally for all remaining conflicts, or cancel. Shows both items'
// sizes and last-write times.
class ConflictDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ConflictDialog(QWidget *parent = nullptr);

    void setQuestion(const FileOpQuestion &question);
    // What was chosen; Cancel until a button is pressed (and when closed).
    FileOpAnswer answer() const { return m_answer; }

    QString messageText() const;
    QString sourceText() const;
    QString targetText() const;
    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *keepBothButton() const { return m_keepBoth; }
    QPushButton *cancelButton() const { return m_cancel; }
    // A restore's: puts the item in another folder, chosen with a folder
    // dialog (`chooseFolder` stands for it in a test).
    QPushButton *otherFolderButton() const { return m_otherFolder; }
    std::function<QString(QWidget *parent)> chooseFolder;
    QCheckBox *forAllBox() const { return m_forAll; }

signals:
    void answered(const zelk::FileOpAnswer &answer);

private:
    void choose(FileOpAnswer::Choice choice);

    FileOpAnswer m_answer;
    QLabel *m_message;
    QLabel *m_source;
    QLabel *m_target;
    // Made in the order they are seen, which is the order Tab takes.
    QCheckBox *m_forAll;
    QPushButton *m_replace;
    QPushButton *m_skip;
    QPushButton *m_keepBoth;
    QPushButton *m_cancel;
    QPushButton *m_otherFolder;
};

// "2024/05/01 12:34:56" for a date value.
QString conflictDateText(double date);

} // namespace zelk
