// A second program for trying drag and drop with Zelk by hand or under
// Xvfb: it takes files dropped on it and records them, or offers files
// for a drag, the way another file manager would.
//
//   dndpeer target RECORD   records each drop in RECORD: "action=<1|2|4>", then one path per line
//   dndpeer source FILE...  a press on the window drags FILE... (copy or move); prints the result
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class Peer final : public QLabel
{
public:
    Peer(bool target, QString record, QStringList files)
        : m_target(target), m_record(std::move(record)), m_files(std::move(files))
    {
        setText(target ? QStringLiteral("drop here") : QStringLiteral("drag from here"));
        setAlignment(Qt::AlignCenter);
        setAcceptDrops(target);
        resize(300, 200);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent *e) override
    {
        QFile out(m_record);
        if (!out.open(QIODevice::Append))
            return;
        out.write("action=" + QByteArray::number(int(e->proposedAction())) + "\n");
        const QList<QUrl> urls = e->mimeData()->urls();
        if (urls.isEmpty())
            out.write("formats=" + e->mimeData()->formats().join(u' ').toUtf8() + " data=" + e->mimeData()->data(QStringLiteral("text/uri-list")).toHex() + "\n");
        for (const QUrl &url : urls)
            out.write(QFile::encodeName(url.toLocalFile()) + "\n");
        e->acceptProposedAction();
    }
    void mousePressEvent(QMouseEvent *) override
    {
        if (m_target)
            return;
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &f : m_files)
            urls << QUrl::fromLocalFile(f);
        data->setUrls(urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("result=%d\n", int(done));
        std::fflush(stdout);
    }

private:
    bool m_target;
    QString m_record;
    QStringList m_files;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args[0] != QLatin1String("target") && args[0] != QLatin1String("source"))) {
        std::fprintf(stderr, "usage: dndpeer target RECORD | dndpeer source FILE...\n");
        return 2;
    }
    const bool target = args[0] == QLatin1String("target");
    Peer peer(target, target ? args[1] : QString(), target ? QStringList() : args.mid(1));
    peer.setWindowTitle(target ? QStringLiteral("dndpeer-target") : QStringLiteral("dndpeer-source"));
    peer.show();
    return app.exec();
}
