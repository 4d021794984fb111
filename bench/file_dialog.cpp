// The open dialog on large folders against Qt's own widget dialog (QFileDialog, not native) in
// the same run: time to the first rows, to the whole listing, and the longest the window's
// thread is held up (the largest lateness of a 5 ms timer) while a folder is entered and while
// a letter is typed into the name field. Run it on a display (Xvfb or offscreen); its folders
// are made in the temporary folder and removed at the end.

#include "app/application.h"
#include "ui/dialogs/file_dialogs.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace mirvane;

namespace {

// The largest lateness of a timer that should fire every 5 ms.
class GapMeter
{
public:
    GapMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        worst_ = 0;
        timer_.start();
    }
    // The longest gap beyond the timer's own interval, in milliseconds.
    double stop()
    {
        timer_.stop();
        return std::max<double>(0, static_cast<double>(worst_) / 1e6 - 5);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// A folder of `count` empty files, three quarters of them pictures by their names.
void fill(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder) + "/file" + QByteArray::number(i) +
                                (i % 4 == 3 ? ".dat" : ".png");
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

struct Figures
{
    double firstRows = -1;
    double whole = -1;
    double enterGap = 0;
    double typeGap = 0;
};

// Runs one dialog through a folder: `rows` tells how many rows its list shows.
Figures measure(QDialog &dialog, const QString &start, const QString &folder, int expected,
                const std::function<void(const QString &)> &enter, const std::function<int()> &rows,
                QLineEdit *edit)
{
    Figures figures;
    enter(start);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    QTest::qWait(300);
    GapMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    enter(folder);
    while (clock.elapsed() < 30000) {
        const int shown = rows();
        if (shown > 0 && figures.firstRows < 0)
            figures.firstRows = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (shown >= expected) {
            figures.whole = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QTest::qWait(1);
    }
    // The sizes and dates that come after the names.
    QTest::qWait(2000);
    figures.enterGap = meter.stop();

    edit->setFocus();
    edit->clear();
    QTest::qWait(200);
    meter.start();
    QTest::keyClick(edit, Qt::Key_F);
    QTest::qWait(1500);
    QTest::keyClick(edit, Qt::Key_I);
    QTest::qWait(1500);
    figures.typeGap = meter.stop();
    dialog.hide();
    return figures;
}

void report(const char *what, int size, const Figures &ours, const Figures &qt)
{
    std::printf("%-8s %7d names: first rows %7.0f ms (Qt %6.0f), whole %7.0f ms (Qt %6.0f), "
                "longest gap entering %5.0f ms (Qt %5.0f), typing %5.0f ms (Qt %5.0f); "
                "gap ratio entering %.2f, typing %.2f\n",
                what, size, ours.firstRows, qt.firstRows, ours.whole, qt.whole, ours.enterGap,
                qt.enterGap, ours.typeGap, qt.typeGap,
                qt.enterGap > 0 ? ours.enterGap / qt.enterGap : 0,
                qt.typeGap > 0 ? ours.typeGap / qt.typeGap : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTemporaryDir scratch;
    const QString start = scratch.filePath(QStringLiteral("start"));
    fill(start, 3);
    std::printf("goal: first rows within 300 ms, 200,000 names whole within 3 s, no gap over "
                "50 ms\n");
    for (int size : {20000, 200000}) {
        const QString folder = scratch.filePath(QStringLiteral("f%1").arg(size));
        fill(folder, size);
        const int expected = size - size / 4;

        FileDialog *ours = makeOpenDialog(nullptr);
        auto *oursView = ours->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        const Figures mine = measure(
            *ours, start, folder, expected, [&](const QString &f) { ours->setDirectory(f); },
            [&] { return oursView->model()->rowCount(); },
            ours->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")));
        delete ours;

        QFileDialog qt;
        qt.setOption(QFileDialog::DontUseNativeDialog);
        qt.setFileMode(QFileDialog::AnyFile);
        qt.setNameFilter(QStringLiteral("Pictures (*.png)"));
        auto *qtView = qt.findChild<QAbstractItemView *>(QStringLiteral("listView"));
        const Figures theirs = measure(
            qt, start, folder, expected, [&](const QString &f) { qt.setDirectory(f); },
            [&] { return qtView->model()->rowCount(qtView->rootIndex()); },
            qt.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")));
        report("ours", size, mine, theirs);
        QDir(folder).removeRecursively();
    }
    return 0;
}
