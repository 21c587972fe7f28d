/*
 * Shows one running job at a time and keeps a short history of its progress to derive speed and
 * time left. start() resets the display and arms a timer, setProgress() turns each report into
 * label texts and a bar position, and finish() hides the window. Visibility hangs on that timer
 * together with m_finished and m_suspended, which appear() and setSuspended() both consult. The
 * buttons do no work themselves; they emit signals for the owner to act on.
 */
#include "ui/fileops/ProgressWindow.h"

#include "ui/common/Named.h"
#include "core/base/Paths.h"
#include "core/text/SizeText.h"
#include "core/platform/FileNames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelk {

namespace {

constexpr qint64 kRateWindowMs = 3000;  // the speed shown is that of the last three seconds
constexpr qint64 kRateMinimumMs = 1000; // before a second of work the speed is not told

} // namespace

ProgressWindow::ProgressWindow(QWidget *parent)
    : QDialog(parent),
      m_appear(new QTimer(this)),
      m_operation(new QLabel(this)),
      m_item(new QLabel(this)),
      m_folder(new QLabel(this)),
      m_bytes(new QLabel(this)),
      m_speed(new QLabel(this)),
      m_timeLeft(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_startNow(new QPushButton(QStringLiteral("すぐに開始"), this)),
      m_cancel(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setModal(false);
    setMinimumWidth(440);
    // The default clock reads this timer, and elapsed() is undefined on a QElapsedTimer that was
    // never started.
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };

    m_operation->setObjectName(QStringLiteral("operation"));
    m_item->setObjectName(QStringLiteral("item"));
    m_folder->setObjectName(QStringLiteral("folder"));
    m_bytes->setObjectName(QStringLiteral("bytes"));
    m_speed->setObjectName(QStringLiteral("speed"));
    m_timeLeft->setObjectName(QStringLiteral("timeLeft"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_startNow->setObjectName(QStringLiteral("startNow"));
    m_startNow->setVisible(false);
    QFont big = m_operation->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    m_operation->setFont(big);
    // File names may contain "<" or "&"; without PlainText a QLabel guesses the format and could
    // render a name as markup.
    m_item->setTextFormat(Qt::PlainText);
    m_folder->setTextFormat(Qt::PlainText);
    m_item->setMinimumWidth(400);
    // Thousandths of the work, the scale setProgress() computes; the two must change together.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);

    auto *grid = new QGridLayout;
    QLabel *const values[] = {m_item, m_folder, m_bytes, m_speed, m_timeLeft};
    const QString captions[] = {QStringLiteral("項目:"), QStringLiteral("場所:"), QStringLiteral("進行状況:"),
                                QStringLiteral("速度:"), QStringLiteral("残り時間:")};
    // Captions and values are paired by index, so a new row needs an entry in both arrays and a
    // higher count.
    for (int row = 0; row < 5; ++row) {
        auto *caption = new QLabel(captions[row], this);
        caption->setBuddy(values[row]);
        grid->addWidget(caption, row, 0);
        grid->addWidget(values[row], row, 1);
        inReadingOrder({caption, values[row]});
    }
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startNow);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_operation);
    layout->addWidget(m_bar);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    inReadingOrder({m_startNow, m_cancel});

    m_appear->setSingleShot(true);
    m_appear->setInterval(kAppearDelayMs);
    connect(m_appear, &QTimer::timeout, this, &ProgressWindow::appear);
    // Disabling the button before the signal goes out limits a run to one cancel request; start()
    // enables it again.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        m_cancel->setText(QStringLiteral("キャンセルしています…"));
        emit cancelRequested();
    });
    connect(m_startNow, &QPushButton::clicked, this, [this] {
        m_startNow->setVisible(false);
        emit startNowRequested();
    });
    // Closing the window asks for the same as Cancel: the work never runs on unseen.
    connect(this, &QDialog::rejected, this, [this] {
        // finish() hides without rejecting, so a normal end does not get here. A disabled button
        // means the cancel was already requested.
        if (!m_finished && m_cancel->isEnabled())
            m_cancel->click();
    });
}

// The name is set after the inner start(), which clears m_operationName and writes a title of its
// own. Copy only fills the kind: operationText() prefers a name that is not empty.
void ProgressWindow::start(const QString &operation)
{
    start(FileOpKind::Copy);
    m_operationName = operation;
    setWindowTitle(operation);
}

// Drops everything left from the previous run, including the samples, whose counts would distort
// the new speed. The kind must be set and the name cleared before operationText() is asked for the
// title. m_suspended is kept, so a run started during a question stays hidden until it is
// answered.
void ProgressWindow::start(FileOpKind kind)
{
    m_kind = kind;
    m_operationName.clear();
    m_startNow->setVisible(false);
    m_finished = false;
    m_samples.clear();
    m_rate = 0;
    m_cancel->setEnabled(true);
    m_cancel->setText(QStringLiteral("キャンセル"));
    setWindowTitle(operationText());
    m_operation->setText(QStringLiteral("項目を数えています…"));
    m_item->clear();
    m_folder->clear();
    m_bytes->clear();
    m_speed->setText(QStringLiteral("—"));
    m_timeLeft->setText(QStringLiteral("計算しています…"));
    m_bar->setValue(0);
    m_appear->start();
}

void ProgressWindow::finish()
{
    // From here on appear() and setSuspended() cannot show the window until the next start().
    m_finished = true;
    m_appear->stop();
    hide();
}

void ProgressWindow::appear()
{
    if (!m_finished && !m_suspended)
        show();
}

// The delay timer keeps running while suspended. With a question opened at 300 ms and answered at
// 400, the timer is still active and appear() shows the window at 500. Answered at 900, the timer
// has already fired in vain, so the window is shown here. The flag is stored even when finished,
// so that the next run finds it right.
void ProgressWindow::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (m_finished)
        return;
    if (suspended) {
        hide();
    } else if (!m_appear->isActive()) {
        show(); // it was due already
    }
}

QString ProgressWindow::operationText() const
{
    if (!m_operationName.isEmpty())
        return m_operationName;
    switch (m_kind) {
    case FileOpKind::Copy: return QStringLiteral("コピーしています");
    case FileOpKind::Move: return QStringLiteral("移動しています");
    case FileOpKind::Delete: return QStringLiteral("削除しています");
    case FileOpKind::Trash: return QStringLiteral("ゴミ箱に移動しています");
    }
    return {};
}

QString ProgressWindow::itemText() const
{
    return m_item->text();
}
QString ProgressWindow::bytesText() const
{
    return m_bytes->text();
}
QString ProgressWindow::speedText() const
{
    return m_speed->text();
}
QString ProgressWindow::timeLeftText() const
{
    return m_timeLeft->text();
}

// Zero or negative input reads as one second. 125 gives 2 minutes 5 seconds; 3780 gives 1 hour and
// 63 % 60 = 3 minutes, the seconds being dropped.
QString ProgressWindow::durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("約 %1 秒").arg(qMax<qint64>(seconds, 1));
    if (seconds < 3600)
        return QStringLiteral("約 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("約 %1 時間 %2 分").arg(seconds / 3600).arg(seconds / 60 % 60);
}

void ProgressWindow::updateRate(qint64 now, qint64 bytes)
{
    // A count that falls back would give a negative speed, so measuring begins afresh.
    if (!m_samples.empty() && bytes < m_samples.back().second)
        m_samples.clear();
    m_samples.emplace_back(now, bytes);
    // Keeps as front the newest sample that is at least three seconds old, if there is one. With
    // samples at 0, 1000, 2000, 3000 and 4000 ms, the one at 0 goes and the speed spans 1000 to
    // 4000.
    while (m_samples.size() > 2 && now - m_samples[1].first >= kRateWindowMs)
        m_samples.pop_front();
    const auto &[t0, b0] = m_samples.front();
    // 6000000 bytes in 3000 ms give 2000000 per second. The minimum also keeps a lone sample,
    // whose time span is 0, from dividing by zero.
    m_rate = now - t0 >= kRateMinimumMs ? double(bytes - b0) * 1000.0 / double(now - t0) : 0;
}

// Waiting and Counting reports return early and add no sample, so time spent in them before the
// first running report does not lower the speed.
void ProgressWindow::setProgress(const FileOpProgress &p)
{
    if (p.phase == FileOpProgress::Waiting) {
        // Another transfer onto the same device goes first.
        m_operation->setText(QStringLiteral("待機中"));
        m_startNow->setVisible(true);
        return;
    }
    m_startNow->setVisible(false);
    if (p.phase == FileOpProgress::Counting) {
        m_operation->setText(QStringLiteral("項目を数えています… (%1 個)").arg(p.itemsTotal));
        return;
    }
    const QLocale locale;
    m_operation->setText(QStringLiteral("%1… (%2 / %3 個)").arg(operationText()).arg(p.itemsDone).arg(p.itemsTotal));
    // A report without an item leaves the last one on display.
    if (!p.currentItem.isEmpty()) {
        m_item->setText(platform::displayFileName(paths::lastComponent(p.currentItem)));
        m_folder->setText(platform::displayFileName(paths::withoutSlash(paths::parentFolder(p.currentItem))));
    }
    // With no bytes to count, items become the measure for the bar, the speed and the time left
    // alike.
    const bool byBytes = p.bytesTotal > 0;
    if (byBytes)
        m_bytes->setText(
            QStringLiteral("%1 / %2").arg(FormatSize(p.bytesDone, locale), FormatSize(p.bytesTotal, locale)));
    else
        m_bytes->setText(QStringLiteral("%1 / %2 個").arg(p.itemsDone).arg(p.itemsTotal));
    const qint64 done = byBytes ? p.bytesDone : p.itemsDone;
    const qint64 total = byBytes ? p.bytesTotal : p.itemsTotal;
    // 3 of 8 items give 375. The cap holds the bar at its end if more is done than was counted.
    m_bar->setValue(total > 0 ? int(qMin<qint64>(1000, done * 1000 / total)) : 0);

    updateRate(m_clock(), done);
    // Also covers a stall, where the samples show no advance; the division below needs a rate
    // above zero.
    if (m_rate <= 0) {
        m_speed->setText(QStringLiteral("—"));
        m_timeLeft->setText(QStringLiteral("計算しています…"));
        return;
    }
    m_speed->setText(byBytes ? FormatSize(qint64(m_rate), locale) + QStringLiteral("/秒")
                             : QStringLiteral("%1 個/秒").arg(qint64(m_rate)));
    // Adding 0.999 before truncating rounds up: 10 items at 4 a second are 2.5 seconds, shown as
    // 3.
    m_timeLeft->setText(durationText(qint64(double(total - done) / m_rate + 0.999)));
}

} // namespace zelk
