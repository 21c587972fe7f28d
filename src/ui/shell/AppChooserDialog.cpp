/*
 * Shows a searchable list of applications and reports the id of the one picked. The constructor
 * builds the widgets around a placeholder row and starts a worker that reads the entries and their
 * image-file icons; the result callback swaps in the real rows, sets m_loaded and runs the filter.
 * Until m_loaded is set, filtering returns at once and nothing can be chosen. After that, the
 * button state and the choice both follow the list's current item and whether it is hidden.
 * Closing or destroying the dialog cancels a reading that has not arrived yet.
 */
#include "ui/shell/AppChooserDialog.h"

#include "core/base/TaskRunner.h"
#include "ui/platform/OpenWith.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelk {

namespace {

constexpr int kIconSize = 24;
constexpr int kIdRole = Qt::UserRole;

// What the worker hands over: the applications, and the pictures of those
// whose icon is an image file (read there, so the window opens no file).
struct AppListing
{
    QList<platform::AppEntry> apps;
    QList<QImage> pictures; // one per application; null for a theme icon
};

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    // An image over 48 pixels either way is scaled with its proportions kept, so 512x256 becomes
    // 48x24. When the size is not known beforehand the image is read as it is; a failed read
    // returns a null image.
    if (size.isValid() && (size.width() > 2 * kIconSize || size.height() > 2 * kIconSize))
        reader.setScaledSize(size.scaled(2 * kIconSize, 2 * kIconSize, Qt::KeepAspectRatio));
    return reader.read();
}

QIcon iconFor(const platform::AppEntry &app, const QImage &picture)
{
    // The worker hands over a QImage because a QPixmap belongs to the GUI thread, where this
    // conversion runs.
    if (!picture.isNull())
        return QIcon(QPixmap::fromImage(picture));
    // Theme icons are looked up as the listing looks up its entries' icons.
    const QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // A path gets this far only when its picture could not be read, and it must not be looked up
    // as a theme name.
    if (app.iconName.isEmpty() || app.iconName.startsWith(u'/'))
        return fallback;
    return QIcon::fromTheme(app.iconName, fallback);
}

// Gives each dialog its own task key, so cancelling one dialog's reading leaves another's alone.
// The counter needs no lock because widgets are constructed on the GUI thread.
quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

AppChooserDialog::AppChooserDialog(std::shared_ptr<platform::Applications> apps, TaskRunner *runner, QWidget *parent)
    : QDialog(parent),
      m_apps(std::move(apps)),
      m_runner(runner),
      m_taskKey(QStringLiteral("appchooser:") + QString::number(nextSerial()))
{
    setObjectName(QStringLiteral("AppChooserDialog"));
    setWindowTitle(QStringLiteral("アプリケーションの選択"));

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("AppFilter"));
    m_filter->setPlaceholderText(QStringLiteral("検索"));
    m_filter->setAccessibleName(QStringLiteral("検索"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("AppList"));
    m_list->setIconSize(QSize(kIconSize, kIconSize));
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("アプリケーション"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *waiting = new QListWidgetItem(QStringLiteral("読み込み中…"), m_list);
    // Without flags the placeholder row can be neither selected nor chosen.
    waiting->setFlags(Qt::NoItemFlags);

    auto *buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("開く"), QDialogButtonBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("AppOpenButton"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("AppCancelButton"));
    m_open->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(420, 480);

    connect(m_filter, &QLineEdit::textChanged, this, &AppChooserDialog::applyFilter);
    connect(m_list, &QListWidget::currentItemChanged, this, &AppChooserDialog::updateButtons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item && (item->flags() & Qt::ItemIsEnabled)) {
            // choose() works from the current item, so the clicked row has to be made current
            // first.
            m_list->setCurrentItem(item);
            choose();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &AppChooserDialog::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateButtons();

    // Without a runner or an application source the dialog stays on the placeholder row with "開く"
    // disabled.
    if (!m_runner || !m_apps)
        return;
    // The dialog may be gone when the result arrives. The worker itself holds only the shared
    // application source, never the dialog.
    QPointer<AppChooserDialog> self(this);
    m_runner->start(
        m_taskKey,
        [apps = m_apps](TaskContext &task) {
            AppListing listing;
            listing.apps = apps->all();
            for (const platform::AppEntry &app : std::as_const(listing.apps)) {
                if (task.cancelled())
                    break;
                // A null image is appended for a theme icon too, so that both lists keep the same
                // index. A cancelled loop leaves this list shorter, hence the bounds test where
                // the rows are made.
                listing.pictures.append(app.iconName.startsWith(u'/') ? readPicture(app.iconName) : QImage());
            }
            return listing;
        },
        [self](AppListing listing) {
            if (!self)
                return;
            AppChooserDialog &d = *self;
            d.m_list->clear();
            for (qsizetype i = 0; i < listing.apps.size(); ++i) {
                const platform::AppEntry &app = listing.apps.at(i);
                const QImage picture = i < listing.pictures.size() ? listing.pictures.at(i) : QImage();
                auto *item = new QListWidgetItem(iconFor(app, picture), app.name, d.m_list);
                item->setData(kIdRole, app.id);
                item->setToolTip(app.id);
            }
            // Must be set before applyFilter(), which otherwise returns at once and leaves no row
            // current.
            d.m_loaded = true;
            d.applyFilter();
            emit d.loaded();
        });
}

AppChooserDialog::~AppChooserDialog()
{
    cancelLoading();
}

void AppChooserDialog::done(int result)
{
    cancelLoading();
    QDialog::done(result);
}

void AppChooserDialog::cancelLoading()
{
    // After the list has arrived there is nothing left to cancel. m_runner is a guarded pointer
    // and turns null if the runner is destroyed before the dialog.
    if (m_runner && !m_loaded)
        m_runner->cancel(m_taskKey);
}

void AppChooserDialog::applyFilter()
{
    if (!m_loaded)
        return;
    const QString text = m_filter->text().trimmed();
    QListWidgetItem *firstShown = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive)
            || item->data(kIdRole).toString().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !firstShown)
            firstShown = item;
    }
    QListWidgetItem *current = m_list->currentItem();
    // The user's pick survives typing as long as it still matches; otherwise the first match takes
    // over. With no match firstShown is null, which clears the current item and disables "開く".
    if (!current || current->isHidden())
        m_list->setCurrentItem(firstShown);
    if (QListWidgetItem *now = m_list->currentItem())
        m_list->scrollToItem(now);
    // Called directly because currentItemChanged is not sent when the current item stays the same.
    updateButtons();
}

void AppChooserDialog::updateButtons()
{
    QListWidgetItem *current = m_list->currentItem();
    m_open->setEnabled(m_loaded && current && !current->isHidden());
}

void AppChooserDialog::choose()
{
    QListWidgetItem *current = m_list->currentItem();
    // A double-click comes here without passing through the button, so the conditions of
    // updateButtons() are tested again.
    if (!m_loaded || !current || current->isHidden())
        return;
    m_chosen = current->data(kIdRole).toString();
    if (m_chosen.isEmpty())
        return;
    // m_chosen is already set here, so a slot may call chosenId(); the dialog closes only after
    // the slots connected directly have run.
    emit chosen(m_chosen);
    accept();
}

// Up and down in the search box move through the list, so the user can
// type, pick and press Enter without leaving the keyboard.
bool AppChooserDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The list handles the key at once while the focus stays in the search box. Returning
            // true keeps the box from acting on the same key.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zelk
