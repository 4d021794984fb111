// A long seeded random session on the real main window: clicks on every kind of swatch, single
// and double; slider actions by mouse and by key; the colour dialog confirmed and cancelled;
// pictures opened and dropped, good and damaged; saves; the help window. After every action the
// window must show the workbench's state, and the resident memory must stay flat once the
// session has warmed up.
//
// MIRVANE_SOAK_SEED replays a session; MIRVANE_SOAK_ACTIONS sets its length (100000).

#include "app/application.h"
#include "picture/picture_surface.h"
#include "tests/support/colour_text.h"
#include "tests/support/heap_bytes.h"
#include "tests/support/pointer_events.h"
#include "tests/support/scroll_bar_parts.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/dialogs/file_dialogs.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <random>
#include <unistd.h>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

constexpr int kDefaultActions = 100000;
// Memory is measured from here on: by then every dialog, picture and cache has been used.
// The resident memory is the figure; under AddressSanitizer the heap in use (see the end).
constexpr int kWarmUpActions = 10000;
constexpr long kMaxGrowthBytes = 2L * 1024 * 1024;
// Rounds over every kind of action at the start of the session.
constexpr std::size_t kTourRounds = 20;
// How often the painted window itself is compared with the workbench (a grab is slow).
constexpr int kGrabEvery = 500;

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

unsigned long envNumber(const char *name, unsigned long fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

// Answers whatever modal window comes up while an action runs, from a timer that fires inside
// the window's own modal loop. Error reports are always accepted and their text kept.
class ModalAnswerer
{
public:
    ModalAnswerer()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    }

    // Runs `action`, answering the next dialog of the action with `onDialog`.
    void run(const std::function<void()> &action, std::function<void(QWidget *)> onDialog = nullptr)
    {
        onDialog_ = std::move(onDialog);
        dialogsSeen_ = 0;
        reports_.clear();
        timer_.start();
        action();
        // A drop opens its picture from the event loop, after the drop itself.
        QApplication::processEvents();
        timer_.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] const QStringList &reports() const { return reports_; }
    [[nodiscard]] int dialogsSeen() const { return dialogsSeen_; }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered_)
            return;
        answered_ = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            reports_ << box->text();
            box->accept();
        } else if (onDialog_) {
            ++dialogsSeen_;
            const auto handler = std::exchange(onDialog_, nullptr);
            handler(modal);
        } else {
            // Nothing was expected: close it so that the session goes on, and say so.
            reports_ << QStringLiteral("unexpected window %1").arg(modal->objectName());
            modal->close();
        }
        // The same widget may come up again in a later action (the dialogs are kept).
        QTimer::singleShot(0, [this] { answered_ = nullptr; });
    }

    QTimer timer_;
    std::function<void(QWidget *)> onDialog_;
    QWidget *answered_ = nullptr;
    int dialogsSeen_ = 0;
    QStringList reports_;
};

// Types a whole path into a file dialog's name field, as a user replaces what is there.
void typeName(FileDialog *d, const QString &path)
{
    d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
}

struct PictureFile
{
    QString path;
    bool good = true;
};

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomSession();
    void cleanupTestCase();

private:
    // One action of the session; returns a description for the failure message.
    using Action = std::function<QString()>;
    struct Weighted
    {
        const char *name;
        double weight;
        Action action;
    };

    void makePictures();
    QString check(const QString &what);
    QString checkPainted();
    // An action that went wrong names itself and keeps the problem for the report.
    QString fail(const QString &what, const QString &why);
    static QString describe(const QString &what, const QString &why);

    // The seven slider columns: red, green, blue, then paints 1 to 4.
    struct Column
    {
        ScrollBarControl *slider;
        BarGauge *gauge;
        QLabel *label;
    };
    Column column(int k) const;
    SwatchPanel *anySwatch(SwatchRef *ref);
    ScrollBarControl *anySlider(int *index);
    QString clickSwatch(bool twice);
    QString pickFromPicture();
    QString sliderArrow();
    QString sliderTrough();
    QString sliderDrag();
    QString sliderKey();
    QString sliderWheel();
    QString sliderMiddle();
    QString sliderMenu();
    QString colourDialog(bool confirm);
    QString openPicture(bool cancel);
    QString dropPicture();
    QString save(bool bigSwatch, bool cancel);
    QString helpWindow();
    void settle();

    template <typename T> T pick(const std::vector<T> &items)
    {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng_)];
    }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::unique_ptr<TForm1> form_;
    QTemporaryDir dir_;
    std::vector<PictureFile> pictures_;
    QImage blocks_;
    std::mt19937_64 rng_;
    unsigned long seed_ = 0;
    ModalAnswerer modals_;
    int saves_ = 0;
    QString problem_;
    std::array<bool, 3> componentMoved_{};
};

void TestSoak::initTestCase()
{
    QVERIFY(dir_.isValid());
    makePictures();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Placed and active before the first press: events reach the widgets through the window's
    // place on the screen.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestSoak::cleanupTestCase()
{
    form_.reset();
}

void TestSoak::makePictures()
{
    // Exactly the picture area's size, so it is drawn unscaled and the surface must equal it.
    blocks_ = QImage(351, 270, QImage::Format_RGB888);
    blocks_.fill(QColor(201, 38, 77));
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 351; ++x)
            if ((x / 40 + y / 30) % 2 == 0)
                blocks_.setPixelColor(x, y, QColor(23, 171, 96));
    const auto write = [this](const QString &name, const QImage &image, const char *format) {
        const QString path = dir_.filePath(name);
        QVERIFY2(image.save(path, format), qPrintable(path));
        pictures_.push_back({path, true});
    };
    write(QStringLiteral("blocks.png"), blocks_, "PNG");
    QImage photo(600, 800, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 200));
    write(QStringLiteral("photo.jpg"), photo, "JPEG");
    write(QStringLiteral("strip.bmp"), blocks_.scaled(700, 90), "BMP");
    write(QStringLiteral("tiny.ico"), blocks_.scaled(32, 32), "ICO");
    write(QStringLiteral("scan.tif"), blocks_.scaled(120, 300), "TIFF");

    const auto writeBytes = [this](const QString &name, const QByteArray &bytes) {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        pictures_.push_back({f.fileName(), false});
    };
    writeBytes(QStringLiteral("notes.jpg"), "just some text, not a picture\n");
    QFile png(dir_.filePath(QStringLiteral("blocks.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    writeBytes(QStringLiteral("cut.png"), png.read(120));
    writeBytes(QStringLiteral("empty.gif"), QByteArray());
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("saves")));
}

QString TestSoak::describe(const QString &what, const QString &why)
{
    return QStringLiteral("%1: %2").arg(what, why);
}

QString TestSoak::fail(const QString &what, const QString &why)
{
    problem_ = why;
    return what;
}

// What every action must leave behind: the window shows the workbench.
QString TestSoak::check(const QString &what)
{
    const Workbench &wb = form_->workbench();
    const auto swatch = [&](SwatchPanel *panel, SwatchRef ref, const QString &name) -> QString {
        const TColor want = wb.SwatchColor(ref);
        if (panel->color() != want)
            return describe(what, QStringLiteral("%1 shows %2, the workbench holds %3")
                                      .arg(name, rgb(panel->color()), rgb(want)));
        return {};
    };
    QString bad = swatch(form_->Image2, SwatchRef::strip(), QStringLiteral("Image2"));
    if (bad.isEmpty())
        bad = swatch(form_->Panel15, SwatchRef::componentSwatch(), QStringLiteral("Panel15"));
    if (bad.isEmpty())
        bad = swatch(form_->Panel16, SwatchRef::mixedSwatch(), QStringLiteral("Panel16"));
    if (bad.isEmpty())
        bad = swatch(form_->Panel8, SwatchRef::bigSwatch(), QStringLiteral("Panel8"));
    for (int n = 1; n <= 4 && bad.isEmpty(); ++n)
        bad = swatch(form_->paintSwatch(n), SwatchRef::paint(n),
                     QStringLiteral("paint swatch %1").arg(n));
    for (int i = 1; i <= Workbench::kShelfSize && bad.isEmpty(); ++i)
        bad = swatch(form_->shelfSwatches[static_cast<std::size_t>(i - 1)], SwatchRef::shelf(i),
                     QStringLiteral("shelf swatch %1").arg(i));
    if (!bad.isEmpty())
        return bad;
    if (form_->Label9->isVisible() != wb.CarryIndicator())
        return describe(what, QStringLiteral("Label9 is %1 while the workbench is %2carrying")
                                  .arg(form_->Label9->isVisible() ? "shown" : "hidden",
                                       wb.CarryIndicator() ? "" : "not "));

    // Every slider action has ended: gauge, label and position agree with the value.
    const TColor c = wb.ComponentColor();
    const int values[] = {redOf(c),
                          greenOf(c),
                          blueOf(c),
                          wb.Mixer().PaintWeight(1),
                          wb.Mixer().PaintWeight(2),
                          wb.Mixer().PaintWeight(3),
                          wb.Mixer().PaintWeight(4)};
    for (std::size_t k = 0; k < 7; ++k) {
        const int value = values[k];
        const auto [bar, gauge, label] = column(static_cast<int>(k));
        // The window starts with the component sliders at 127 over gauges of 127, one step off
        // 255 - 127; the first move of a component, by its slider or by a shown colour, puts
        // the two in step for good.
        if (k < 3 && (bar->value() != 127 || value != 127))
            componentMoved_[k] = true;
        const bool startPosition = k < 3 && !componentMoved_[k];
        if (gauge->progress() != value || label->text() != QString::number(value) ||
            (bar->value() != bar->maximum() - value && !startPosition))
            return describe(what,
                            QStringLiteral("slider %1: value %2, gauge %3, label %4, position "
                                           "%5 of %6")
                                .arg(k + 1)
                                .arg(value)
                                .arg(gauge->progress())
                                .arg(label->text())
                                .arg(bar->value())
                                .arg(bar->maximum()));
    }
    if (wb.OpenFromDrop)
        return describe(what, QStringLiteral("a drop is still marked as being opened"));
    return {};
}

// The painted window: the middle of every swatch has the swatch's colour, and Label9 shows
// navy text exactly while a colour is carried.
QString TestSoak::checkPainted()
{
    const QImage shot = form_->grab().toImage();
    QList<SwatchPanel *> panels = {form_->Image2,  form_->Panel15, form_->Panel16, form_->Panel8,
                                   form_->Panel10, form_->Panel12, form_->Panel14, form_->Panel6};
    for (SwatchPanel *p : form_->shelfSwatches)
        panels << p;
    for (SwatchPanel *p : panels) {
        const QPoint at = p->mapTo(form_.get(), p->rect().center());
        const TColor shown = fromQColor(shot.pixelColor(at));
        if (shown != p->color())
            return QStringLiteral("%1 is painted %2, not %3")
                .arg(p->objectName(), rgb(shown), rgb(p->color()));
    }
    int navy = 0;
    const QRect label(168, 60, 127, 18);
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x) {
            const QColor px = shot.pixelColor(x, y);
            navy += px.red() <= 40 && px.green() <= 40 && px.blue() >= 90 && px.blue() <= 160;
        }
    if ((navy >= 30) != form_->workbench().CarryIndicator())
        return QStringLiteral("Label9 paints %1 navy pixels while %2carrying")
            .arg(navy)
            .arg(form_->workbench().CarryIndicator() ? "" : "not ");
    return {};
}

SwatchPanel *TestSoak::anySwatch(SwatchRef *ref)
{
    const int n = between(0, 7 + Workbench::kShelfSize);
    switch (n) {
    case 0:
        *ref = SwatchRef::strip();
        return form_->Image2;
    case 1:
        *ref = SwatchRef::componentSwatch();
        return form_->Panel15;
    case 2:
        *ref = SwatchRef::mixedSwatch();
        return form_->Panel16;
    case 3:
        *ref = SwatchRef::bigSwatch();
        return form_->Panel8;
    case 4:
    case 5:
    case 6:
    case 7:
        *ref = SwatchRef::paint(n - 3);
        return form_->paintSwatch(n - 3);
    default:
        *ref = SwatchRef::shelf(n - 7);
        return form_->shelfSwatches[static_cast<std::size_t>(n - 8)];
    }
}

TestSoak::Column TestSoak::column(int k) const
{
    if (k < 3)
        return {form_->componentSlider(k), form_->componentGauge(k), form_->componentLabel(k)};
    return {form_->paintSlider(k - 2), form_->paintGauge(k - 2), form_->paintLabel(k - 2)};
}

ScrollBarControl *TestSoak::anySlider(int *index)
{
    *index = between(0, 6);
    return column(*index).slider;
}

QString TestSoak::clickSwatch(bool twice)
{
    SwatchRef ref;
    SwatchPanel *p = anySwatch(&ref);
    const QPoint at(between(0, p->width() - 1), between(0, p->height() - 1));
    if (!twice) {
        QTest::mouseClick(p, Qt::LeftButton, {}, at);
    } else {
        // Press, release, then the second press that the platform reports as a double click.
        QTest::mousePress(p, Qt::LeftButton, {}, at);
        QTest::mouseRelease(p, Qt::LeftButton, {}, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, p->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p, &dbl);
        QTest::mouseRelease(p, Qt::LeftButton, {}, at);
    }
    return QStringLiteral("%1 click on %2 at (%3, %4)")
        .arg(twice ? "double" : "single", p->objectName())
        .arg(at.x())
        .arg(at.y());
}

QString TestSoak::pickFromPicture()
{
    const QPoint at(between(0, 350), between(0, 269));
    const Qt::MouseButton button = pick<Qt::MouseButton>({Qt::LeftButton, Qt::RightButton});
    // Through the window, as the platform delivers it: the picture reads the window's point.
    clickThroughWindow(form_->Image1, QPointF(at), button);
    const TColor want = form_->pictureSurface().pixelAt(at.x(), at.y());
    const QString what = QStringLiteral("press on the picture at (%1, %2)").arg(at.x()).arg(at.y());
    if (form_->workbench().StripColor() != want || form_->workbench().ComponentColor() != want)
        return fail(what, QStringLiteral("the pixel's colour %1 was not taken, but %2")
                              .arg(rgb(want), rgb(form_->workbench().StripColor())));
    return what;
}

QString TestSoak::sliderArrow()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const bool down = between(0, 1) == 1;
    const QPoint at =
        subControlCentre(bar, down ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    return QStringLiteral("%1 arrow of slider %2").arg(down ? "lower" : "upper").arg(k + 1);
}

QString TestSoak::sliderTrough()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const QRect groove = subControlRect(bar, QStyle::SC_ScrollBarGroove);
    const QPoint at(groove.center().x(), between(groove.top(), groove.bottom()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    return QStringLiteral("trough of slider %1 at y %2").arg(k + 1).arg(at.y());
}

QString TestSoak::sliderDrag()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const QPoint thumb = subControlCentre(bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    const int moves = between(1, 6);
    QPoint at = thumb;
    for (int i = 0; i < moves; ++i) {
        at = QPoint(thumb.x(), between(-20, bar->height() + 20));
        QTest::mouseMove(bar, at);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    return QStringLiteral("drag of slider %1's thumb in %2 moves to y %3")
        .arg(k + 1)
        .arg(moves)
        .arg(at.y());
}

QString TestSoak::sliderKey()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const Qt::Key key = pick<Qt::Key>({Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                       Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right});
    bar->setFocus();
    const int repeats = between(0, 3);
    // A held key: presses that repeat, then one release.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(bar, &up);
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(bar, &again);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    return QStringLiteral("key %1 held for %2 repeats on slider %3")
        .arg(key, 0, 16)
        .arg(repeats)
        .arg(k + 1);
}

QString TestSoak::sliderWheel()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const QPoint at = bar->rect().center();
    const int delta = pick<int>({-240, -120, 120, 240});
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    return QStringLiteral("wheel %1 on slider %2").arg(delta).arg(k + 1);
}

QString TestSoak::sliderMiddle()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    const QPoint at(bar->width() / 2, between(0, bar->height() - 1));
    QTest::mousePress(bar, Qt::MiddleButton, {}, at);
    QTest::mouseRelease(bar, Qt::MiddleButton, {}, at);
    return QStringLiteral("middle press on slider %1 at y %2").arg(k + 1).arg(at.y());
}

QString TestSoak::sliderMenu()
{
    int k;
    ScrollBarControl *bar = anySlider(&k);
    // Qt's scroll bar menu: Scroll here, separator, Top, Bottom, separator, Page up, Page
    // down, separator, Scroll up, Scroll down. An entry is chosen, or the menu is dismissed.
    const int entry = pick<int>({0, 2, 3, 5, 6, 8, 9, -1});
    QTimer::singleShot(0, [entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        const auto actions = menu->actions();
        if (entry < 0 || entry >= actions.size()) {
            menu->close();
            return;
        }
        menu->setActiveAction(actions.at(entry));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at(bar->width() / 2, between(0, bar->height() - 1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
    return QStringLiteral("menu entry %1 of slider %2").arg(entry).arg(k + 1);
}

QString TestSoak::colourDialog(bool confirm)
{
    std::array<QColor, 16> before;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        before[static_cast<std::size_t>(i)] = QColorDialog::customColor(i);
    const QColor chosen(between(0, 255), between(0, 255), between(0, 255));
    const int slot = between(0, QColorDialog::customCount() - 1);
    modals_.run([this] { QTest::mouseClick(form_->Button2, Qt::LeftButton); },
                [&](QWidget *w) {
                    auto *d = qobject_cast<QColorDialog *>(w);
                    if (d == nullptr) {
                        w->close();
                        return;
                    }
                    d->setCurrentColor(chosen);
                    QColorDialog::setCustomColor(slot, chosen);
                    if (confirm)
                        d->accept();
                    else
                        d->reject();
                });
    const QString what = QStringLiteral("colour dialog %1 with %2")
                             .arg(confirm ? "confirmed" : "cancelled", rgb(fromQColor(chosen)));
    if (modals_.dialogsSeen() != 1 || !modals_.reports().isEmpty())
        return fail(what, QStringLiteral("no colour dialog, or a report: %1")
                              .arg(modals_.reports().join(QStringLiteral("; "))));
    const TColor want = fromQColor(chosen);
    if (confirm &&
        (form_->workbench().StripColor() != want || form_->workbench().ComponentColor() != want))
        return fail(what, QStringLiteral("the chosen colour did not reach the strip"));
    if (!confirm) {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            if (QColorDialog::customColor(i) != before[static_cast<std::size_t>(i)])
                return fail(what, QStringLiteral("custom colour %1 stayed after cancel").arg(i));
    } else if (QColorDialog::customColor(slot) != chosen) {
        return fail(what, QStringLiteral("custom colour %1 was lost").arg(slot));
    }
    return what;
}

QString TestSoak::openPicture(bool cancel)
{
    const PictureFile file = pick(pictures_);
    const QImage before = form_->pictureSurface().image();
    modals_.run([this] { QTest::mouseClick(form_->Button1, Qt::LeftButton); },
                [&](QWidget *w) {
                    auto *d = qobject_cast<FileDialog *>(w);
                    if (d == nullptr || cancel) {
                        w->close();
                        return;
                    }
                    typeName(d, file.path);
                    d->accept();
                });
    const QString what = cancel ? QStringLiteral("open dialog cancelled")
                                : QStringLiteral("open of %1").arg(file.path);
    if (modals_.dialogsSeen() != 1)
        return fail(what, QStringLiteral("the open dialog did not come up"));
    const bool reported = !modals_.reports().isEmpty();
    if (cancel || !file.good) {
        if (reported != !cancel || form_->pictureSurface().image() != before)
            return fail(what,
                        QStringLiteral("reports: %1; picture %2")
                            .arg(modals_.reports().join(QStringLiteral("; ")),
                                 form_->pictureSurface().image() == before ? "kept" : "changed"));
    } else if (reported) {
        return fail(what, modals_.reports().join(QStringLiteral("; ")));
    } else if (file.path.endsWith(QStringLiteral("blocks.png")) &&
               form_->pictureSurface().image().convertToFormat(QImage::Format_RGB888) != blocks_) {
        return fail(what, QStringLiteral("the picture area does not show the picture"));
    }
    return what;
}

QString TestSoak::dropPicture()
{
    // Now and then a name the window does not take: nothing opens.
    const bool rejected = between(0, 5) == 0;
    const PictureFile file =
        rejected ? PictureFile{dir_.filePath(QStringLiteral("readme.txt")), true} : pick(pictures_);
    QWidget *target = pick<QWidget *>(
        {form_.get(), form_->Image1, form_->Panel8, form_->ScrollBar5, form_->shelfSwatches[7]});
    const QImage before = form_->pictureSurface().image();
    modals_.run([&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file.path)});
        const QPoint at(2, 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    });
    const QString what = QStringLiteral("drop of %1 on %2").arg(file.path, target->objectName());
    const bool reported = !modals_.reports().isEmpty();
    const bool failedOpen = !rejected && !file.good;
    if (reported != failedOpen)
        return fail(
            what,
            QStringLiteral("reports: [%1]").arg(modals_.reports().join(QStringLiteral("; "))));
    if ((rejected || failedOpen) && form_->pictureSurface().image() != before)
        return fail(what, QStringLiteral("the picture changed"));
    if (QString::fromStdString(form_->workbench().DroppedFileName) != file.path)
        return fail(what, QStringLiteral("the dropped name was not kept"));
    return what;
}

QString TestSoak::save(bool bigSwatch, bool cancel)
{
    const TColor colour =
        bigSwatch ? form_->workbench().BigSwatchColor() : form_->workbench().StripColor();
    // A few names over and over: later saves overwrite earlier ones.
    const QString base = dir_.filePath(QStringLiteral("saves/swatch%1").arg(saves_++ % 3));
    QFile::remove(base + QStringLiteral(".jpg"));
    modals_.run(
        [&] { QTest::mouseClick(bigSwatch ? form_->Button5 : form_->Button3, Qt::LeftButton); },
        [&](QWidget *w) {
            auto *d = qobject_cast<FileDialog *>(w);
            if (d == nullptr || cancel) {
                w->close();
                return;
            }
            d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(base);
            d->accept();
        });
    const QString what = QStringLiteral("save of %1 %2%3")
                             .arg(bigSwatch ? "the big swatch" : "the strip", rgb(colour),
                                  cancel ? " cancelled" : "");
    if (modals_.dialogsSeen() != 1 || !modals_.reports().isEmpty())
        return fail(what, QStringLiteral("no save dialog, or a report: %1")
                              .arg(modals_.reports().join(QStringLiteral("; "))));
    const QImage saved(base + QStringLiteral(".jpg"));
    if (cancel)
        return saved.isNull() ? what : fail(what, QStringLiteral("a file was written"));
    if (saved.size() != QSize(702, 540))
        return fail(what, QStringLiteral("the file holds a %1 x %2 picture")
                              .arg(saved.width())
                              .arg(saved.height()));
    const QColor mid = saved.pixelColor(351, 270);
    if (std::abs(mid.red() - redOf(colour)) > 3 || std::abs(mid.green() - greenOf(colour)) > 3 ||
        std::abs(mid.blue() - blueOf(colour)) > 3)
        return fail(what, QStringLiteral("the file's colour is %1").arg(rgb(fromQColor(mid))));
    return what;
}

QString TestSoak::helpWindow()
{
    // Drawn before it is closed, as a user sees it: what the style draws for it is kept.
    modals_.run([this] { QTest::mouseClick(form_->Button4, Qt::LeftButton); },
                [](QWidget *w) {
                    w->grab();
                    w->close();
                });
    const QString what = QStringLiteral("help window opened and closed");
    if (modals_.dialogsSeen() != 1 || !modals_.reports().isEmpty())
        return fail(what, QStringLiteral("no help window, or a report"));
    if (!form_->findChildren<TForm2 *>().isEmpty())
        return fail(what, QStringLiteral("the closed help window was not destroyed"));
    return what;
}

// Brings the window to the same state before each memory reading. The dialogs are kept for
// the run, and each holds a picture of itself of up to a megabyte while it has one, which
// depends on what was used last. So every dialog is opened and closed once. Qt's pixmap cache
// is left as a user's session has it: by the first reading every control has been drawn in
// every state, and whatever it gains after that (up to its limit of 10 MiB) is growth.
void TestSoak::settle()
{
    for (const QString &what :
         {openPicture(true), save(false, true), colourDialog(false), helpWindow()})
        QVERIFY2(problem_.isEmpty(), qPrintable(describe(what, problem_)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if !defined(__SANITIZE_ADDRESS__)
    // The C library keeps freed pages for reuse; the resident figure counts what is in use.
    malloc_trim(0);
#endif
}

void TestSoak::randomSession()
{
    seed_ = envNumber("MIRVANE_SOAK_SEED", std::random_device{}());
    const unsigned long actions = envNumber("MIRVANE_SOAK_ACTIONS", kDefaultActions);
    rng_.seed(seed_);
    std::printf("soak: seed %lu, %lu actions (replay: MIRVANE_SOAK_SEED=%lu)\n", seed_, actions,
                seed_);
    std::fflush(stdout);

    // Swatch and slider actions make up the session; the dialogs, pictures, saves and the help
    // window come up a few hundred times each over 100,000 actions.
    const std::vector<Weighted> table = {
        {"single click on a swatch", 30, [this] { return clickSwatch(false); }},
        {"double click on a swatch", 8, [this] { return clickSwatch(true); }},
        {"press on the picture", 5, [this] { return pickFromPicture(); }},
        {"slider arrow", 10, [this] { return sliderArrow(); }},
        {"slider trough", 5, [this] { return sliderTrough(); }},
        {"slider thumb drag", 4, [this] { return sliderDrag(); }},
        {"slider key", 10, [this] { return sliderKey(); }},
        {"slider wheel", 4, [this] { return sliderWheel(); }},
        {"slider middle press", 2, [this] { return sliderMiddle(); }},
        {"slider menu", 0.3, [this] { return sliderMenu(); }},
        {"colour dialog confirmed", 0.15, [this] { return colourDialog(true); }},
        {"colour dialog cancelled", 0.15, [this] { return colourDialog(false); }},
        {"picture opened", 0.15, [this] { return openPicture(false); }},
        {"open cancelled", 0.05, [this] { return openPicture(true); }},
        {"picture dropped", 0.4, [this] { return dropPicture(); }},
        {"strip saved", 0.1, [this] { return save(false, false); }},
        {"big swatch saved", 0.1, [this] { return save(true, false); }},
        {"save cancelled", 0.04, [this] { return save(between(0, 1) == 1, true); }},
        {"help window", 0.1, [this] { return helpWindow(); }},
    };
    std::vector<double> weights;
    for (const Weighted &w : table)
        weights.push_back(w.weight);
    std::discrete_distribution<std::size_t> choose(weights.begin(), weights.end());

    std::vector<long> counts(table.size());
    long warmResident = 0;
    long warmHeap = 0;
    QElapsedTimer clock;
    clock.start();
    for (unsigned long n = 1; n <= actions; ++n) {
        problem_.clear();
        // The session opens with a few rounds of every kind of action, so that whatever Qt
        // sets up once on first use (the MIME database, icon and font look-ups, a dialog's
        // folder model) is in place before memory is measured.
        const std::size_t chosen =
            n <= kTourRounds * table.size() ? (n - 1) % table.size() : choose(rng_);
        ++counts[chosen];
        const QString what = table[chosen].action();
        QString bad = problem_.isEmpty() ? check(what) : describe(what, problem_);
        if (bad.isEmpty() && n % kGrabEvery == 0)
            bad = checkPainted();
        if (!bad.isEmpty())
            QFAIL(qPrintable(QStringLiteral("action %1 of seed %2: %3 (replay with "
                                            "MIRVANE_SOAK_SEED=%2)")
                                 .arg(n)
                                 .arg(seed_)
                                 .arg(bad)));
        if (n == kWarmUpActions) {
            settle();
            warmResident = residentBytes();
            warmHeap = heapBytes();
        }
        if (n % 20000 == 0) {
            std::printf("soak: %lu actions, %.1f s, resident %.1f MiB, heap %.1f MiB\n", n,
                        static_cast<double>(clock.elapsed()) / 1000.0,
                        static_cast<double>(residentBytes()) / 1048576.0,
                        static_cast<double>(heapBytes()) / 1048576.0);
            std::fflush(stdout);
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        std::printf("soak: %6ld x %s\n", counts[i], table[i].name);
    if (actions > kWarmUpActions) {
        settle();
        const long rssGrowth = residentBytes() - warmResident;
        const long heapGrowth = heapBytes() - warmHeap;
        std::printf("soak: after the first %d actions resident memory grew by %ld KiB, the "
                    "heap in use by %ld KiB\n",
                    kWarmUpActions, rssGrowth / 1024, heapGrowth / 1024);
#if defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer the resident figure also holds the sanitizer's own
        // bookkeeping (the stack traces of every allocation, its shadow and its caches), which
        // grows with the session whatever the program does; the heap in use is the
        // program's own memory.
        const long growth = heapGrowth;
        const char *measure = "the heap in use";
#else
        const long growth = rssGrowth;
        const char *measure = "resident memory";
#endif
        QVERIFY2(growth < kMaxGrowthBytes,
                 qPrintable(QStringLiteral("%1 grew by %2 KiB over the session (seed %3)")
                                .arg(QString::fromLatin1(measure))
                                .arg(growth / 1024)
                                .arg(seed_)));
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestSoak test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_soak.moc"
