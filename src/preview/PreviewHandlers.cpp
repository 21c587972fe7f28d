// The image tab: which page is active, the stretch option, and the preview
// step of a click in the file list.
#include "app/TForm1.h"

#include "core/Paths.h"
#include "core/TaskRunner.h"
#include "preview/PictureLoader.h"
#include "preview/PreviewWidgets.h"

#include <QCheckBox>
#include <QScreen>
#include <QTabWidget>

namespace zelk {

namespace {
const QString kPreviewKey = QStringLiteral("preview");
// Reading the shown picture again for the other stretch setting.
const QString kRestretchKey = QStringLiteral("preview-stretch");
constexpr int kImagePage = 3;
} // namespace

void TForm1::connectPreview()
{
    // Code selects only the first page, which is never the image tab, so
    // following every change gives the same flag as following the user's.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
    connect(StretchCheck, &QCheckBox::toggled, this, &TForm1::StretchCheckClick);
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
    return m_runner->isActive(kPreviewKey) || m_runner->isActive(kRestretchKey);
}

void TForm1::previewRow(int row)
{
    if (!isShowImage || row < 0 || row >= int(FileList.size()))
        return;
    const TFileRec &rec = FileList[size_t(row)];
    const PreviewFormat format = previewFormat(rec.ext);
    if (format.kind == PreviewKind::None)
        return; // the previous preview stays
    requestPicture(BasePath + rec.name, format, true);
}

// The picture is read and decoded on a worker. A newer click replaces the
// request under the same key, so stepping through many photos decodes only
// the one still wanted; a stale result is dropped.
void TForm1::requestPicture(const QString &path, const PreviewFormat &format, bool fromClick)
{
    if (fromClick) {
        ++m_previewGeneration;
        m_runner->cancel(kRestretchKey);
    }
    const quint64 generation = m_previewGeneration;

    PictureRequest request;
    request.path = path;
    request.format = format;
    const QScreen *screen = Panel6->screen();
    const QSize screenSize = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    request.bound = (QSizeF(screenSize) * Panel6->devicePixelRatioF()).toSize();
    request.stretch = StretchCheck->isChecked();

    TaskOptions options;
    options.resource = paths::parentFolder(path);
    m_runner->start(
        fromClick ? kPreviewKey : kRestretchKey,
        [request](TaskContext &task) { return loadPicture(request, task.cancelFlag()); },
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
                m_services.dialogs->error(this, result.error.isEmpty()
                                                    ? QStringLiteral("SVG 画像として読み込めません")
                                                    : result.error);
                emit previewFinished(false);
                return;
            }
            if (!fromClick) {
                // Read again for the stretch setting: used only while that
                // setting and that picture are still the ones shown.
                if (result.ok && request.stretch == StretchCheck->isChecked() && request.path == m_picturePath)
                    Image1->setPicture(result.image, result.whole);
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
            Image1->setPicture(result.image, result.whole);
            m_picturePath = request.path;
            m_pictureFormat = request.format;
            emit previewFinished(true);
        },
        std::move(options));
}

} // namespace zelk
