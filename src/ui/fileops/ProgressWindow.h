#pragma once

#include "core/fileops/FileOperation.h"

#include <QDialog>
#include <QElapsedTimer>

#include <deque>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zelk {

// The window of a running copy, move or delete: the operation, the item,
// bytes done of the total, speed, time left and Cancel. It stays hidden for
// work that ends within half a second: start() arms a timer and finish()
// before it fires means the user never saw it. It only shows what it is
// given; the owner feeds it progress and listens for cancelRequested.
class ProgressWindow final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAppearDelayMs = 500;
    // Milliseconds of some steady clock; the speed is measured on it.
    using Clock = std::function<qint64()>;

    explicit ProgressWindow(QWidget *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Begins showing an operation: hidden until the delay has passed.
    void start(FileOpKind kind);
    // The same for a command the engine's kinds do not name ("名前を変更しています").
    void start(const QString &operation);
    void setProgress(const FileOpProgress &progress);
    // The work is over: stop waiting, hide.
    void finish();
    // A question of the job is on screen: the window steps aside (hidden,
    // its delay stopped) and comes back when the question is answered.
    void setSuspended(bool suspended);

    QTimer *appearTimer() const { return m_appear; }
    QString operationText() const;
    QString itemText() const;
    QString bytesText() const;
    QString speedText() const;
    QString timeLeftText() const;
    QPushButton *cancelButton() const { return m_cancel; }
    // Shown while the job waits for another transfer onto its device.
    QPushButton *startNowButton() const { return m_startNow; }

    // "約 8 秒", "約 2 分 5 秒", "約 1 時間 3 分".
    static QString durationText(qint64 seconds);

signals:
    void cancelRequested();
    // The user lets a waiting job run beside the one before it.
    void startNowRequested();

private:
    void appear();
    void updateRate(qint64 now, qint64 bytes);

    FileOpKind m_kind = FileOpKind::Copy;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    QTimer *m_appear;
    QLabel *m_operation;
    QLabel *m_item;
    QLabel *m_folder;
    QLabel *m_bytes;
    QLabel *m_speed;
    QLabel *m_timeLeft;
    QProgressBar *m_bar;
    // Made in the order they are seen, which is the order Tab takes.
    QPushButton *m_startNow;
    QPushButton *m_cancel;
    QString m_operationName; // for commands that are no FileOpKind
    bool m_finished = true;
    bool m_suspended = false;
    // Recent (time, bytes) samples: the speed is that of the last few seconds.
    std::deque<std::pair<qint64, qint64>> m_samples;
    double m_rate = 0; // bytes per second, 0 while unknown
};

} // namespace zelk
