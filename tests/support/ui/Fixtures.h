#pragma once

#include "ui/app/TForm1.h"
#include "support/core/FixtureDir.h"
#include "support/core/QtPrinters.h"
#include "support/ui/RecordingApplications.h"
#include "support/ui/RecordingProcesses.h"
#include "support/ui/RecordingRecentFiles.h"

#include <QByteArray>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelk::test {

// The texts of a list widget's items, in order.
QStringList items(const QListWidget *list);

// Records what the window asked the desktop to open.
class RecordingDesktop final : public platform::Desktop
{
public:
    void openFile(const QString &path) override { opened << path; }
    QStringList opened;
};

// Answers every box at once with what the test set, or holds a file
// question until the test answers it (`holdQuestions`).
class RecordingDialogs final : public platform::Dialogs, public FileOpQuestioner
{
public:
    void message(QWidget *, const QString &text) override { messages << text; }
    void error(QWidget *, const QString &text) override { errors << text; }
    bool question(QWidget *, const QString &text) override
    {
        questions << text;
        return answer;
    }
    std::optional<FontChoice> chooseFont(QWidget *, const QFont &, const QColor &) override { return font; }
    std::optional<QString> input(QWidget *, const QString &caption, const QString &prompt,
                                 const QString &initial) override
    {
        inputs << QStringList{caption, prompt, initial};
        return inputAnswer;
    }
    void ask(QWidget *, const FileOpQuestion &question, std::function<void(FileOpAnswer)> answer) override
    {
        fileQuestions << question;
        if (holdQuestions) {
            held.push_back(std::move(answer));
            return;
        }
        answer(fileAnswers.isEmpty() ? fileAnswer : fileAnswers.takeFirst());
    }
    void askClose(QWidget *, std::function<void(bool stop)> answer) override
    {
        ++closeQuestions;
        closeAnswer = std::move(answer);
    }
    QStringList messages, errors, questions;
    QList<QStringList> inputs;          // caption, prompt, initial text of each input box
    std::optional<QString> inputAnswer; // what the input box returns; empty = cancelled
    QList<FileOpQuestion> fileQuestions;
    QList<FileOpAnswer> fileAnswers; // answered in turn; then `fileAnswer`
    FileOpAnswer fileAnswer{FileOpAnswer::Cancel};
    bool holdQuestions = false; // keep file questions open in `held`
    QList<std::function<void(FileOpAnswer)>> held;
    int closeQuestions = 0;                     // the close question is always held:
    std::function<void(bool stop)> closeAnswer; // the test answers it
    bool answer = true;                         // what question() says
    std::optional<FontChoice> font;             // what the font dialog returns; empty = cancelled
};

// A mount table the test sets; changed() plays the kernel's notice.
class FakeVolumes final : public platform::VolumeMonitor
{
public:
    std::vector<platform::Volume> volumes() override { return list; }
    void set(std::vector<platform::Volume> v)
    {
        list = std::move(v);
        emit mountTableChanged();
    }
    std::vector<platform::Volume> list{
        {QStringLiteral("/"), QStringLiteral("/dev/vda1"), QStringLiteral("System"), platform::VolumeKind::Fixed}};
};

// A window as the program builds it, started from a program file inside
// `programDir`, with a desktop and dialogs that only record.
struct Window
{
    explicit Window(std::shared_ptr<platform::DirectoryReader> reader = platform::systemDirectoryReader(),
                    std::shared_ptr<platform::FileOpsSystem> fileOps = platform::systemFileOps());
    ~Window();

    // Builds the window again from the same program folder, as a restart does.
    void restart();
    QString settingsFile() const { return programDir.path() + QStringLiteral("Zelk.ini"); }

    // Shows `path` and waits until its listing is in; true when found.
    bool show(const QString &path, const QString &mask = QStringLiteral("*.*"));
    // Waits for the listing under way.
    bool settle(int timeoutMs = 20000);
    // Waits until every worker of the window has returned and its result
    // has reached the window (or been dropped there).
    bool settleWorkers(int timeoutMs = 20000);
    // Waits until the folder tree has read what it asked for.
    bool settleTree(int timeoutMs = 20000);
    // Names of the rows in display order.
    QStringList rowNames() const;
    QStringList selectedNames() const;
    // The row of the entry with this whole name; -1 when none.
    int rowOf(const QString &name) const;
    // Selects exactly these entries' rows; each must be listed.
    void selectNames(const QStringList &names);

    FixtureDir programDir;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();
    std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
    std::shared_ptr<RecordingApplications> applications = std::make_shared<RecordingApplications>();
    // What the window adds to the recent files; the test may put the real list in its place.
    std::shared_ptr<platform::RecentFiles> recent = std::make_shared<RecordingRecentFiles>();
    // Where the trash place looks: nowhere unless the test says (the
    // machine's own trashes are none of a test's business).
    std::function<std::vector<TrashScanSource>()> trashSources = [] { return std::vector<TrashScanSource>{}; };
    std::unique_ptr<TForm1> form;

private:
    std::shared_ptr<platform::DirectoryReader> m_reader;
    std::shared_ptr<platform::FileOpsSystem> m_fileOps;
};

} // namespace zelk::test
