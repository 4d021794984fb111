// A drag source for the end-to-end tests: a small window that, when the left button is pressed
// on it, drags the files named on its command line (as file URLs) through the platform's
// drag and drop. It reports on stdout, one line each:
//   ready        the window is shown
//   dragging     the drag has begun
//   accepted N   the target under the pointer accepts the drop with action N
//   result N     the drag ended with action N (0: nobody took it)
// and exits 0 once a target has taken the drop and has said that it is finished with the data.

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const char *format, int value = -1)
{
    if (value < 0)
        std::printf("%s\n", format);
    else
        std::printf("%s %d\n", format, value);
    std::fflush(stdout);
}

class Source : public QWidget
{
public:
    explicit Source(QList<QUrl> urls)
        : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("e2e drag source"));
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(40, 40, 40));
        if (!announced_) {
            announced_ = true;
            say("ready");
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || started_)
            return;
        started_ = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        QObject::connect(drag, &QDrag::actionChanged, drag, [](Qt::DropAction action) {
            if (action != Qt::IgnoreAction)
                say("accepted", int(action));
        });
        // The platform keeps the drag object until the target has sent its "finished" (it may
        // still ask for the data until then) and deletes it afterwards: only then may we end.
        QObject::connect(drag, &QObject::destroyed, qApp,
                         [this] { QCoreApplication::exit(taken_ ? 0 : 3); });
        say("dragging");
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        say("result", int(result));
        taken_ = result != Qt::IgnoreAction;
        if (!taken_)
            QCoreApplication::exit(3);
        // Should the target never answer, give up rather than hang.
        QTimer::singleShot(15000, qApp, [] { QCoreApplication::exit(4); });
    }

private:
    QList<QUrl> urls_;
    bool announced_ = false;
    bool started_ = false;
    bool taken_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A file URL of each name's own bytes, percent-encoded as file managers write them: a name
    // that is not valid UTF-8 would not survive QString.
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        QByteArray path(argv[i]);
        if (!path.startsWith('/'))
            path.prepend(QFile::encodeName(QDir::currentPath()) + '/');
        urls << QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: e2e_drag_source FILE...\n");
        return 2;
    }
    Source source(urls);
    source.move(20, 20);
    source.show();
    return app.exec();
}
