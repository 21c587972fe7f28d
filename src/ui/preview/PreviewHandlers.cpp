// The image tab: which page is active, the stretch option, and the preview
// step of a click in the file list.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashEntries.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/platform/FileRead.h"
#include "ui/preview/PictureLoader.h"
#include "ui/preview/PreviewWidgets.h"

#include <QCheckBox>
#include <QTimer>
#include <QTabWidget>

namespace zelk {

namespace {
const QString kPreviewKey = QStringLiteral("preview");
// Reading the shown picture again for another stretch setting or a larger area.
const QString kRedoKey = QStringLiteral("preview-redo");
constexpr int kImagePage = 3;
} // namespace

void TForm1::connectPreview()
{
    // Code selects only the first page, which is never the image tab, so
    // following every change gives the same flag as following the user's.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
    connect(StretchCheck, &QCheckBox::toggled, this, &TForm1::StretchCheckClick);

    // Dragging the splitter or the window's edge resizes many times: read
    // again once it rests.
    m_previewRedo = new QTimer(this);
    m_previewRedo->setSingleShot(true);
    m_previewRedo->setInterval(150);
    connect(Image1, &PicturePreview::wantsLargerPicture, m_previewRedo, qOverload<>(&QTimer::start));
    connect(m_previewRedo, &QTimer::timeout, this, [this] {
        if (!m_picturePath.isEmpty() && Image1->isVisible()
            && !Image1->covers((QSizeF(Image1->size()) * Image1->devicePixelRatioF()).toSize()))
            requestPicture(m_picturePath, m_pictureFormat, false);
    });
}

void TForm1::PageControl1Change()
{
    isShowImage = PageControl1->currentIndex() == kImagePage;
}

void TForm1::StretchCheckClick()
{
    const bool on = StretchCheck->isChecked();
    Image1->setStretch(on);
    SVGIconImage1->setStretch(on);
    // A large picture was decoded only as the old setting draws it (reduced,
    // or its top-left part): read it again for the new one.
    if (!Image1->picture().isNull() && !Image1->isWhole() && !m_picturePath.isEmpty())
        requestPicture(m_picturePath, m_pictureFormat, false);
}

bool TForm1::isPreviewLoading() const
{
    return m_runner->isActive(kPreviewKey) || m_runner->isActive(kRedoKey) || m_previewRedo->isActive();
}

void TForm1::previewRow(int row)
{
    if (!isShowImage || row < 0 || row >= int(FileList.size()))
        return;
    const TFileRec &rec = FileList[size_t(row)];
    const PreviewFormat format = previewFormat(rec.ext);
    if (format.kind == PreviewKind::None)
        return; // the previous preview stays
    if (inTrashPlace()) {
        if (const platform::TrashEntry *e = m_trashPlace->entryOfRow(row); e && e->hasFile)
            requestPicture(platform::decodeFileName(e->filePath()), format, true);
        return;
    }
    requestPicture(BasePath + rec.name, format, true);
}

// The picture is read and decoded on a worker. A newer click replaces the
// request under the same key, so stepping through many photos decodes only
// the one still wanted; a stale result is dropped.
void TForm1::requestPicture(const QString &path, const PreviewFormat &format, bool fromClick)
{
    if (fromClick) {
        ++m_previewGeneration;
        m_runner->cancel(kRedoKey);
        m_previewRedo->stop();
    }
    const quint64 generation = m_previewGeneration;

    PictureRequest request;
    request.path = path;
    request.format = format;
    // Decoded for the area it fills (which the two controls share with
    // their panel); a panel that has not been laid out yet asks for a
    // little, and the first resize asks for the rest.
    request.bound = (QSizeF(Panel6->size().expandedTo(QSize(64, 64))) * Panel6->devicePixelRatioF()).toSize();
    request.stretch = StretchCheck->isChecked();

    TaskOptions options;
    options.resource = paths::parentFolder(path);
    m_runner->start(
        fromClick ? kPreviewKey : kRedoKey,
        [request](TaskContext &task) {
            // The thread is the task's own and ends with it.
            platform::lowerThisThreadPriority();
            return loadPicture(request, task.cancelFlag());
        },
        [this, request, generation, fromClick](PictureResult result) {
            if (generation != m_previewGeneration)
                return; // a newer click asked for another picture
            if (request.format.kind == PreviewKind::Vector) {
                Image1->setVisible(false);
                SVGIconImage1->setVisible(true);
                if (result.ok && SVGIconImage1->load(result.svg)) {
                    emit previewFinished(true);
                    return;
                }
                // The vector control empties itself and the failure goes to
                // the general error report with its own text.
                SVGIconImage1->clear();
                m_services.dialogs->error(
                    this, result.error.isEmpty() ? QStringLiteral("SVG 画像として読み込めません") : result.error);
                emit previewFinished(false);
                return;
            }
            if (!fromClick) {
                // Read again for the stretch setting or a larger area: used
                // only while that setting and that picture are still shown.
                if (result.ok && request.stretch == StretchCheck->isChecked() && request.path == m_picturePath)
                    Image1->setPicture(result.image, result.whole, result.fullSize);
                return;
            }
            SVGIconImage1->setVisible(false);
            Image1->setVisible(true);
            if (!result.ok) {
                // The picture shown before stays.
                m_services.dialogs->message(this, QStringLiteral("画像が取得できませんでした"));
                emit previewFinished(false);
                return;
            }
            Image1->setPicture(result.image, result.whole, result.fullSize);
            m_picturePath = request.path;
            m_pictureFormat = request.format;
            emit previewFinished(true);
        },
        std::move(options));
}

} // namespace zelk
