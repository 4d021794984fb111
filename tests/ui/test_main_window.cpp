// The main window driven through real events on its real controls.

#include "app/application.h"
#include "picture/picture_surface.h"
#include "tests/support/colour_text.h"
#include "tests/support/scroll_bar_parts.h"
#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/dialogs/file_dialogs.h"

#include <QColorDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPixmap>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

// The points of two equally large pictures whose colours differ.
QList<QPoint> differingPixels(const QImage &a, const QImage &b)
{
    // The loops run over the size of the first picture and read the same points from the second,
    // so both must be equally large. Points come out row by row from the top, and equal pictures
    // give an empty list. pixel() returns a plain colour value whatever the storage format, so the
    // formats may differ.
    QList<QPoint> out;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                out << QPoint(x, y);
        }
    }
    return out;
}

// Gathers what a window repaints, in the window's coordinates.
class RepaintRecorder : public QObject
{
public:
    // Watches the window and the descendants it has at this moment. A widget created later is not
    // recorded, so build the recorder once the window is complete.
    explicit RepaintRecorder(QWidget *window)
        : window_(window)
    {
        // findChildren() returns descendants only, so the window itself needs its own filter.
        window->installEventFilter(this);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    // The union of all recorded repaints, whichever widget they belong to.
    QRegion painted;
    // The same repaints kept apart by widget, also in the window's coordinates. A widget with no
    // entry has not been painted since the recorder was made.
    QMap<QWidget *, QRegion> byWidget;

protected:
    // Sees each event of a watched widget before the widget does and adds the area of paint events
    // to both records.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The constructor installs the filter on widgets only, which is what makes this cast
            // valid.
            auto *w = static_cast<QWidget *>(watched);
            // A paint event gives its region relative to its own widget. Adding the widget's
            // offset makes regions of different widgets comparable: a repaint at (0, 0) of a child
            // placed at (810, 8) is recorded at (810, 8). The offset is taken at paint time, so a
            // widget that has moved is recorded where it is now.
            const QRegion region = static_cast<QPaintEvent *>(event)->region().translated(
                w->mapTo(window_, QPoint(0, 0)));
            painted += region;
            byWidget[w] += region;
        }
        // False lets the event go on to the widget. Returning true would swallow the paint and
        // change what is being measured.
        return false;
    }

private:
    // Not owned. It must be the watched widgets' ancestor, or the widget itself, for mapTo() to
    // work.
    QWidget *window_;
};

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot without that ending. Colours are compared as TColor numbers with red in the low
// byte, then green, then blue: 12005866 is 183 * 65536 + 49 * 256 + 234, that is red 234, green
// 49, blue 183.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // The window under test, owned here and replaced for each test function and each data row.
    std::unique_ptr<TForm1> form;

    TColor colorOf(SwatchPanel *p) const { return p->color(); }

private slots:
    // Runs before each test function and each of its rows. If the window does not come up, the
    // check fails here and Qt Test skips the function, so the tests can use form without checking
    // it.
    void init() { QVERIFY(showNewForm1(form)); }
    // Destroying the window drops a colour still being carried, slider positions and connected
    // lambdas, so no test depends on the one before it.
    void cleanup() { form.reset(); }

    void startState()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Mirvane"));
        QCOMPARE(form->size(), QSize(851, 481));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!form->Label9->isVisible());
        QCOMPARE(form->Label9->text(), QStringLiteral("ДОБАВИТЬ ЦВЕТ"));
        for (QLabel *l : {form->Label1, form->Label2, form->Label3})
            QCOMPARE(l->text(), QStringLiteral("127"));
        // Both the labels and the sliders say 127 here, although a moved slider shows 255 minus
        // its position, which would be 128. componentStartQuirk covers what follows from that.
        for (QScrollBar *s : {form->ScrollBar1, form->ScrollBar2, form->ScrollBar3})
            QCOMPARE(s->value(), 127);
        for (QLabel *l : {form->Label4, form->Label5, form->Label6, form->Label10})
            QCOMPARE(l->text(), QStringLiteral("50"));
        // The paint sliders show 100 minus their position, so position 50 and text 50 agree from
        // the start.
        for (QScrollBar *s :
             {form->ScrollBar4, form->ScrollBar5, form->ScrollBar6, form->ScrollBar7})
            QCOMPARE(s->value(), 50);
        // 8355711 is 127 * 65536 + 127 * 256 + 127, the grey of the three component labels.
        QCOMPARE(colorOf(form->Panel15), TColor{8355711});
        QCOMPARE(colorOf(form->Panel16), TColor{9412303});
        QCOMPARE(colorOf(form->Panel8), TColor{12005866});
        QCOMPARE(colorOf(form->Image2), clWhite);
        QCOMPARE(colorOf(form->shelfSwatches[0]), TColor{8231168});
        // The first and last checked shelves tie index to object name: 18 + 2 * 20 gives 58 for
        // index 20.
        QCOMPARE(form->shelfSwatches[0]->objectName(), QStringLiteral("Panel18"));
        QCOMPARE(form->shelfSwatches[20]->objectName(), QStringLiteral("Panel58"));
        QCOMPARE(form->shelfHolders[20]->geometry(), QRect(810, 8, 28, 38));
        // Taken from the palette while the test runs, because the button colour depends on the
        // style and theme in use.
        QCOMPARE(form->Gauge7->foreColor(), QApplication::palette().color(QPalette::Button));
        QCOMPARE(form->Gauge4->foreColor(), QColor(235, 20, 74));
        QCOMPARE(form->focusWidget(), form->Button1);
        // The picture area shows the sample photograph unscaled.
        QCOMPARE(form->pictureSurface().image().size(), QSize(351, 270));
        QVERIFY(form->acceptDrops());
        QCOMPARE(form->Panel10->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form->Image2->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form->Image1->cursor().shape(), Qt::ArrowCursor);
    }

    // Every label starts at the size that its start text takes in its font, as it would if it
    // had measured itself; the window gives these sizes rather than measuring at its start.
    void labelsStartSizedToTheirText()
    {
        const QList<QLabel *> labels = form->findChildren<QLabel *>();
        // Pins the number of labels, so that the loop below cannot pass by finding none, and a new
        // label has to be counted here.
        QCOMPARE(labels.size(), 10);
        for (QLabel *label : labels) {
            // sizeHint() depends on the font, so this holds only with the fonts that main() loads
            // before the window is made. The message names the label and both sizes, since a bare
            // failure would not say which one is off.
            QVERIFY2(label->size() == label->sizeHint(),
                     qPrintable(QStringLiteral("%1: %2 x %3, its text takes %4 x %5")
                                    .arg(label->objectName())
                                    .arg(label->width())
                                    .arg(label->height())
                                    .arg(label->sizeHint().width())
                                    .arg(label->sizeHint().height())));
        }
    }

    // The pictures built into the program show exactly what their files in resources/ hold.
    void startPicturesAreTheResourceFiles()
    {
        const QString resources = QStringLiteral(MIRVANE_SOURCE_DIR "/resources/");
        const QImage photo(resources + QStringLiteral("sample_photo.png"));
        // A file that cannot be read gives a null picture. Checking first separates a wrong path
        // from a wrong picture.
        QVERIFY(!photo.isNull());
        // Pictures in different formats do not compare equal even with the same colours, hence the
        // conversion to the format the surface is compared in.
        QCOMPARE(form->pictureSurface().image(), photo.convertToFormat(QImage::Format_RGB888));
        const QIcon icon = form->windowIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
        const QImage file(resources + QStringLiteral("app_icon_32.png"));
        QVERIFY(!file.isNull());
        const QImage shown = icon.pixmap(QSize(32, 32)).toImage();
        // The file takes the same way through QPixmap as the icon, so a change of format or depth
        // made by the pixmap affects both sides alike.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 QPixmap::fromImage(file).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // One click on a paint slider's lower arrow: at the press the handler still reads the old
    // position, at the release the new one.
    void arrowClickTrailsByOneStep_data()
    {
        QTest::addColumn<int>("paint");
        QTest::addColumn<TColor>("atPress");
        QTest::addColumn<TColor>("atRelease");
        // The start mix is red 207, green 158, blue 143. Pressing on paint 1 already changes it to
        // 206, 156, 143 while the weight is still 50, whereas a press on paint 4 leaves it as it
        // was.
        QTest::newRow("paint 1") << 1 << makeColor(206, 156, 143) << makeColor(206, 157, 143);
        QTest::newRow("paint 4") << 4 << TColor{9412303} << makeColor(207, 157, 143);
    }
    void arrowClickTrailsByOneStep()
    {
        QFETCH(int, paint);
        QFETCH(TColor, atPress);
        QFETCH(TColor, atRelease);
        // The rows use only paints 1 and 4; another number would silently get paint 4's controls,
        // so a new row needs a new case here and for the label.
        ScrollBarControl *bar = paint == 1 ? form->ScrollBar4 : form->ScrollBar7;
        QLabel *label = paint == 1 ? form->Label4 : form->Label10;
        const QPoint arrow = subControlCentre(bar, QStyle::SC_ScrollBarAddLine);
        QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
        QCOMPARE(label->text(), QStringLiteral("50"));
        QCOMPARE(rgb(colorOf(form->Panel16)), rgb(atPress));
        // The bar has already moved to 51 while the label still says 50: the handler was notified
        // before the step. The release notifies again, and 100 - 51 gives the 49 expected below.
        QCOMPARE(bar->value(), 51);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
        QCOMPARE(label->text(), QStringLiteral("49"));
        QCOMPARE(rgb(colorOf(form->Panel16)), rgb(atRelease));
        QCOMPARE(form->workbench().Mixer().PaintWeight(paint), 49);
        QCOMPARE(form->workbench().Mixer().ActivePaint(), paint);
    }

    void heldArrowTrailsUntilReleased()
    {
        ScrollBarControl *bar = form->ScrollBar3;
        const QPoint arrow = subControlCentre(bar, QStyle::SC_ScrollBarAddLine);
        // The button stays down while the event loop runs in the wait below, which is what lets
        // the repeat timer move the bar from 127 to at least 131.
        QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
        // The arrow repeats while it is held.
        QTRY_VERIFY(bar->value() >= 131);
        // The last notification came before the last step, so the label belongs to the position
        // one lower. With the bar at 131 it reads 255 - 130 = 125, and the release brings it to
        // 124.
        QCOMPARE(form->Label3->text(), QString::number(255 - (bar->value() - 1)));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
        // Read after the release, because the bar may have gone further than the 131 waited for.
        const int position = bar->value();
        QCOMPARE(form->Label3->text(), QString::number(255 - position));
        QCOMPARE(blueOf(form->workbench().ComponentColor()), 255 - position);
        QTest::qWait(150);
        QCOMPARE(bar->value(), position); // the repeat stopped with the release
    }

    // At start the component sliders stand at 127 while their components are 127: the first
    // action that ends without moving the bar still sets the component from the slider rule.
    void componentStartQuirk_data()
    {
        QTest::addColumn<QList<QStyle::SubControl>>("clicks");
        // Passes through position 126 and returns to 127, so the bar ends where it began but its
        // actions have been notified.
        QTest::newRow("one step up and one down")
            << QList{QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine};
        QTest::newRow("thumb pressed and released without a move")
            << QList{QStyle::SC_ScrollBarSlider};
    }
    void componentStartQuirk()
    {
        QFETCH(QList<QStyle::SubControl>, clicks);
        QScrollBar *bar = form->ScrollBar2;
        // Each control's place is worked out just before its click, because the thumb may have
        // moved with the click before.
        for (auto control : clicks)
            click(bar, subControlCentre(bar, control));
        QCOMPARE(bar->value(), 127);
        QCOMPARE(form->Label2->text(), QStringLiteral("128"));
        QCOMPARE(form->Gauge2->progress(), 128);
        // Only the component whose slider was used follows the rule, 255 - 127 = 128. The other
        // two keep 127 although their sliders stand at the same position.
        QCOMPARE(rgb(form->workbench().ComponentColor()), rgb(makeColor(127, 128, 127)));
        QCOMPARE(colorOf(form->Panel15), form->workbench().ComponentColor());
    }

    void thumbDragTrailsThenCatchesUp()
    {
        ScrollBarControl *bar = form->ScrollBar1;
        const QPoint thumb = subControlCentre(bar, QStyle::SC_ScrollBarSlider);
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        QStringList seen;
        // Moves towards the top in steps of 20 pixels, as a real drag sends many moves rather than
        // one jump. The last move ends less than 20 pixels from the edge, which is enough to bring
        // the bar to 0.
        for (int y = thumb.y() - 20; y >= 0; y -= 20) {
            QTest::mouseMove(bar, QPoint(thumb.x(), y));
            seen << form->Label1->text();
        }
        QCOMPARE(bar->value(), 0);
        // During the drag the label is one notification behind the thumb.
        QVERIFY(form->Label1->text() != QStringLiteral("255"));
        // The release sends the notification that was still owed, so the label goes to 255 - 0
        // without a further move of the bar.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(thumb.x(), 0));
        QCOMPARE(form->Label1->text(), QStringLiteral("255"));
        QCOMPARE(form->Gauge1->progress(), 255);
        QCOMPARE(form->Gauge1->barHeight(), 307 - 2);
        QCOMPARE(rgb(form->workbench().ComponentColor()), rgb(makeColor(255, 127, 127)));
    }

    void heldKeyTrailsUntilReleased()
    {
        ScrollBarControl *bar = form->ScrollBar5;
        bar->setFocus();
        // Builds the key events by hand because the auto-repeat flag has to be chosen for each.
        // sendEvent() delivers at once, so the event can live on the stack.
        auto send = [bar](QEvent::Type type, bool autoRepeat) {
            QKeyEvent event(type, Qt::Key_Down, Qt::NoModifier, QString(), autoRepeat);
            QApplication::sendEvent(bar, &event);
        };
        send(QEvent::KeyPress, false);
        // Imitates a held key: each repeat is a release and a press, both flagged as auto-repeat.
        // With the first press this makes five presses, from 50 to 55. In the first round the bar
        // is at 51 and the label still reads 100 - 50 = 50.
        for (int i = 0; i < 4; ++i) {
            // The release that the key's auto-repeat sends does not end the action.
            send(QEvent::KeyRelease, true);
            QCOMPARE(form->Label5->text(), QString::number(100 - (bar->value() - 1)));
            send(QEvent::KeyPress, true);
        }
        // Five steps down; the handler has seen the position before the last one.
        QCOMPARE(bar->value(), 55);
        // The label follows the position before the last step, 100 - 54 = 46. Only the true
        // release below brings it to 100 - 55 = 45.
        QCOMPARE(form->Label5->text(), QStringLiteral("46"));
        send(QEvent::KeyRelease, false);
        QCOMPARE(form->Label5->text(), QStringLiteral("45"));
        QCOMPARE(form->workbench().Mixer().PaintWeight(2), 45);

        // Home and End jump to the ends.
        QTest::keyClick(bar, Qt::Key_Home);
        // keyClick() sends press and release, so the closing notification has arrived by now and
        // the label shows the final position.
        QCOMPARE(form->Label5->text(), QStringLiteral("100"));
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(form->Label5->text(), QStringLiteral("0"));
        QCOMPARE(form->Gauge5->barHeight(), 0);
    }

    // Left and Up are a line up, Right and Down a line down; at an end the bar stays and the
    // key still notifies.
    void arrowKeysStepALine_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        // The columns are the position before the key, the key, and the position after it.
        QTest::newRow("Up") << 50 << int(Qt::Key_Up) << 49;
        QTest::newRow("Left") << 50 << int(Qt::Key_Left) << 49;
        QTest::newRow("Down") << 50 << int(Qt::Key_Down) << 51;
        QTest::newRow("Right") << 50 << int(Qt::Key_Right) << 51;
        QTest::newRow("Left at the bottom") << 100 << int(Qt::Key_Left) << 99;
        QTest::newRow("Right at the bottom") << 100 << int(Qt::Key_Right) << 100;
        QTest::newRow("Left at the top") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("Right at the top") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("Up at the top") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("Down at the bottom") << 100 << int(Qt::Key_Down) << 100;
    }
    void arrowKeysStepALine()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, position);
        ScrollBarControl *bar = form->ScrollBar6;
        bar->setFocus();
        // The ends are reached with Home and End before the recorder below is connected, so these
        // keys leave no entries in it.
        if (start != 50)
            QTest::keyClick(bar, start == 0 ? Qt::Key_Home : Qt::Key_End);
        QCOMPARE(bar->value(), start);
        QList<int> seen;
        connect(bar, &ScrollBarControl::scrolled, bar, [&seen, bar] { seen << bar->value(); });
        QTest::keyClick(bar, static_cast<Qt::Key>(key));
        QCOMPARE(bar->value(), position);
        // One notification with the old position and one with the new. At an end both are the
        // same: Right at 100 gives {100, 100}, not an empty list.
        QCOMPARE(seen, (QList<int>{start, position}));
        QCOMPARE(form->Label6->text(), QString::number(100 - position));
    }

    // A slider reached with Tab blinks its thumb while it has the focus, and only its thumb.
    void focusedSliderBlinksItsThumb()
    {
        ScrollBarControl *bar = form->ScrollBar1;
        const auto look = [bar] { return bar->grab().toImage(); };
        // The plain look to compare with, taken while the focus is still on Button1.
        const QImage unfocused = look();
        const QRect thumb = subControlRect(bar, QStyle::SC_ScrollBarSlider);
        // Three tabs go from Button1 over Button2 and Button3 round to the first slider.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar);

        const QList<QPoint> marked = differingPixels(look(), unfocused);
        // Without a lower limit, a few changed pixels would pass as a mark. More than half of the
        // thumb's area has to differ.
        QVERIFY(marked.size() > thumb.width() * thumb.height() / 2);
        for (const QPoint &p : marked)
            QVERIFY2(
                thumb.contains(p),
                qPrintable(QStringLiteral("(%1, %2) outside the thumb").arg(p.x()).arg(p.y())));
        // It blinks: plain, then marked again.
        QTRY_COMPARE_WITH_TIMEOUT(look(), unfocused, 2000);
        // The macro grabs the slider anew on each try, so it waits for the next change of the
        // blink instead of testing one picture again and again.
        QTRY_VERIFY_WITH_TIMEOUT(look() != unfocused, 2000);

        // A key step shows the moved thumb marked at once.
        QTest::keyClick(bar, Qt::Key_Down);
        // Asked directly after the key, with no waiting, so the mark must not depend on which half
        // of the blink the key met.
        QVERIFY(bar->thumbInverted());

        // Without the focus it stays plain.
        QTest::keyClick(bar, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->ScrollBar2);
        QVERIFY(!bar->thumbInverted());
        const QImage left = look();
        QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
        QCOMPARE(look(), left);
    }

    // A paint-slider step repaints the slider, the gauge, the label and the mixed swatch, and
    // nothing else of the window but what lies behind the transparent label.
    void paintStepRepaintsOnlyWhatChanged()
    {
        ScrollBarControl *bar = form->ScrollBar4;
        bar->setFocus();
        // This first step takes the weight from 50 to 49 and its repaints are over before
        // recording starts. The measured step is then an ordinary one, from 49 to 48, without the
        // change of active paint.
        QTest::keyClick(bar, Qt::Key_Down); // paint 1 becomes the active paint
        QTest::qWait(20);
        const auto inWindow = [this](QWidget *w) {
            return QRegion(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()));
        };
        // The label's area before the step. Its area afterwards is added later, because new text
        // can change the label's size or place and both the old and the new area have to be
        // redrawn.
        QRegion label = inWindow(form->Label4);
        const TColor mixedBefore = form->workbench().MixedColor();

        // Created only now, so the repaints of the first step are not in it.
        RepaintRecorder recorder(form.get());
        QTest::keyClick(bar, Qt::Key_Down);
        QCOMPARE(form->Label4->text(), QStringLiteral("48"));
        // Makes sure the step really changed the mix; otherwise the swatch would have no reason to
        // repaint and the wait below would be meaningless.
        QVERIFY(form->workbench().MixedColor() != mixedBefore);
        const QList<QWidget *> changed = {bar, form->Gauge4, form->Label4, form->Panel16};
        // Repaints arrive through the event loop, so the test waits until each of the four
        // controls has been painted at least once.
        QTRY_VERIFY(std::all_of(changed.begin(), changed.end(),
                                [&recorder](QWidget *w) { return recorder.byWidget.contains(w); }));
        QTest::qWait(20); // anything else the step asked to repaint

        label += inWindow(form->Label4);
        QRegion allowed = label;
        for (QWidget *w : changed)
            allowed += inWindow(w);
        const auto describe = [](const QRegion &r) {
            const QRect b = r.boundingRect();
            return QStringLiteral("%1 x %2 at (%3, %4)")
                .arg(b.width())
                .arg(b.height())
                .arg(b.x())
                .arg(b.y());
        };
        // What is left after taking away the areas of the four controls and both label areas is
        // repainting the step did not need.
        const QRegion beyond = recorder.painted - allowed;
        QVERIFY2(beyond.isEmpty(),
                 qPrintable(QStringLiteral("repainted beyond what changed: ") + describe(beyond)));
        // Whatever lies beneath the changed controls repaints only behind the label.
        for (auto it = recorder.byWidget.cbegin(); it != recorder.byWidget.cend(); ++it) {
            if (changed.contains(it.key()))
                continue;
            // Stricter than the check above: a widget that did not change may repaint behind the
            // label, but not behind the slider, the gauge or the swatch.
            const QRegion behind = it.value() - label;
            QVERIFY2(behind.isEmpty(),
                     qPrintable(it.key()->objectName() + QStringLiteral(" repainted ") +
                                describe(behind)));
        }
    }

    void wheelGetsItsEndNotification()
    {
        ScrollBarControl *bar = form->ScrollBar6;
        const QPoint at = bar->rect().center();
        // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user, which
        // moves the bar down.
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        // Only the direction is checked, since the distance of one notch depends on the system's
        // scroll settings. The label must match whatever position results.
        QVERIFY(bar->value() > 50);
        QCOMPARE(form->Label6->text(), QString::number(100 - bar->value()));
    }

    // The slider's right-button menu: each item notifies like the action it names (before the
    // move, then at its end), a dismissed menu notifies nothing, and afterwards every action
    // notifies as before although the menu took the right button's release.
    void contextMenuNotifiesLikeItsAction_data()
    {
        QTest::addColumn<int>("item"); // -1: dismissed with Escape
        QTest::addColumn<int>("atY");
        QTest::addColumn<int>("position");
        QTest::newRow("menu then Escape then an arrow") << -1 << 127 << 50;
        QTest::newRow("scroll here") << 0 << 200 << -1; // -1: below the thumb
        QTest::newRow("top") << 2 << 127 << 0;
        QTest::newRow("bottom") << 3 << 127 << 100;
    }
    void contextMenuNotifiesLikeItsAction()
    {
        QFETCH(int, item);
        QFETCH(int, atY);
        QFETCH(int, position);
        ScrollBarControl *bar = form->ScrollBar4;
        QList<int> seen;
        connect(bar, &ScrollBarControl::scrolled, bar, [&seen, bar] { seen << bar->value(); });

        QString firstItem;
        // The menu runs its own event loop inside the sendEvent() call further down, so the choice
        // has to be queued beforehand. The timer fires within that loop, when the menu is already
        // the active popup. firstItem is captured by reference and is still alive then.
        QTimer::singleShot(0, [item, &firstItem] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // A failing check in this lambda leaves only the lambda. The test function itself goes
            // on after the menu.
            QVERIFY(menu != nullptr);
            // Scroll here, separator, Top, Bottom, separator, Page up, Page down, ...
            const auto actions = menu->actions();
            QCOMPARE(actions.size(), 10);
            firstItem = actions.at(0)->text();
            if (item < 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            // Separators count as actions, which is why Top is item 2 and Bottom item 3 in the
            // rows.
            menu->setActiveAction(actions.at(item));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The right press opens the menu, which takes the button's release.
        const QPoint at(bar->width() / 2, atY);
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        // The hand-made press does not raise a context menu by itself, so the request is sent
        // separately. The call returns once the menu is closed.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &menuEvent);
        QCOMPARE(firstItem, QStringLiteral("Прокрутить сюда"));

        // The exact position for "scroll here" depends on the bar's geometry, so this row only
        // demands a place below the start and then uses the position found for the later checks.
        if (position < 0) {
            position = bar->value();
            QVERIFY(position > 50);
        }
        QCOMPARE(bar->value(), position);
        // An item gives exactly two notifications, the start position 50 and the final one; Escape
        // gives none.
        QCOMPARE(seen, (item < 0 ? QList<int>{} : QList<int>{50, position}));
        // Checks that label, gauge, mixer and swatch all agree with the bar. It is used after the
        // menu and again after the click.
        const auto showsPosition = [this, bar] {
            const int weight = 100 - bar->value();
            QCOMPARE(form->Label4->text(), QString::number(weight));
            QCOMPARE(form->Gauge4->progress(), weight);
            QCOMPARE(form->workbench().Mixer().PaintWeight(1), weight);
            QCOMPARE(colorOf(form->Panel16), form->workbench().MixedColor());
        };
        showsPosition();

        // One click on the lower arrow notifies at its press and at its release.
        seen.clear();
        click(bar, subControlCentre(bar, QStyle::SC_ScrollBarAddLine));
        // From the bottom the arrow cannot go further, so the row that ends at 100 expects {100,
        // 100}; the one that ends at 0 expects {0, 1}.
        const int after = std::min(position + 1, 100);
        QCOMPARE(seen, (QList<int>{position, after}));
        QCOMPARE(bar->value(), after);
        showsPosition();
    }

    void middleClickEndsItsAction()
    {
        ScrollBarControl *bar = form->ScrollBar4;
        // A middle press jumps to the pointer; its release brings the label along.
        const QPoint low(bar->width() / 2, bar->height() - 40);
        // As with the arrows, the press notifies with the old position, so the bar has jumped
        // while the label still shows 50.
        QTest::mousePress(bar, Qt::MiddleButton, {}, low);
        QVERIFY(bar->value() > 50);
        QCOMPARE(form->Label4->text(), QStringLiteral("50"));
        QTest::mouseRelease(bar, Qt::MiddleButton, {}, low);
        QCOMPARE(form->Label4->text(), QString::number(100 - bar->value()));
    }

    void allPaintsAtZeroGiveBlack()
    {
        for (ScrollBarControl *bar :
             {form->ScrollBar4, form->ScrollBar5, form->ScrollBar6, form->ScrollBar7}) {
            bar->setFocus();
            QTest::keyClick(bar, Qt::Key_End);
        }
        // With all four weights at 0 there is nothing to average, and the mix has to be black
        // rather than fail or keep its last colour.
        QCOMPARE(colorOf(form->Panel16), clBlack);
        click(form->Panel16);
        QVERIFY(form->Label9->isVisible());
        // Black has to be carried like any other colour and not be taken for an empty hand.
        click(form->Panel8);
        QCOMPARE(colorOf(form->Panel8), clBlack);
    }

    void carryBetweenSwatches()
    {
        // Shelf 1 to shelf 16.
        click(form->shelfSwatches[0]);
        QVERIFY(form->Label9->isVisible());
        click(form->shelfSwatches[15]);
        QVERIFY(!form->Label9->isVisible());
        QCOMPARE(colorOf(form->shelfSwatches[15]), TColor{8231168});
        // The source keeps its colour: carrying copies it and does not move it.
        QCOMPARE(colorOf(form->shelfSwatches[0]), TColor{8231168});

        // Big swatch to the component swatch: the panel shows the components, the strip stays.
        click(form->Panel8);
        click(form->Panel15);
        QCOMPARE(colorOf(form->Panel15), TColor{12005866});
        QCOMPARE(form->Label1->text(), QStringLiteral("234"));
        QCOMPARE(form->Label2->text(), QStringLiteral("49"));
        QCOMPARE(form->Label3->text(), QStringLiteral("183"));
        // The slider runs against the component, so red 234 stands at position 21.
        QCOMPARE(form->ScrollBar1->value(), 255 - 234);
        QCOMPARE(form->Gauge3->progress(), 183);
        QCOMPARE(colorOf(form->Image2), clWhite);

        // Shelf 15 (black) onto paint 4: swatch and bar take it, the mix follows, weight stays.
        click(form->shelfSwatches[14]);
        click(form->Panel6);
        QCOMPARE(colorOf(form->Panel6), clBlack);
        QCOMPARE(form->Gauge7->foreColor(), QColor(Qt::black));
        QCOMPARE(form->Label10->text(), QStringLiteral("50"));
        QCOMPARE(form->ScrollBar7->value(), 50);
        // A new mixer starts with the same paints and weights as the window's, and no slider or
        // paint has been touched before this drop. Changing paint 4 alone must therefore give the
        // same mix.
        PaintMixer expected;
        QCOMPARE(colorOf(form->Panel16), expected.SetPaintColor(4, clBlack));

        // A paint swatch gives nothing.
        click(form->Panel10);
        QVERIFY(!form->Label9->isVisible());
    }

    void clicksOutsideSwatchesDoNothing()
    {
        click(form->shelfFrames[0], QPoint(0, 0)); // the frame's outline
        click(form.get(), QPoint(140, 20));        // the gap between shelf 1 and 2
        click(form->Shape11, QPoint(0, 0));
        QVERIFY(!form->Label9->isVisible());
        // Asks the model as well as the label, so a carry that merely failed to show its hint
        // would be noticed.
        QVERIFY(!form->workbench().IsCarrying());
    }

    void doubleClickIsOneClick()
    {
        SwatchPanel *big = form->Panel8;
        const QPoint c = big->rect().center();
        QTest::mousePress(big, Qt::LeftButton, {}, c);
        QTest::mouseRelease(big, Qt::LeftButton, {}, c);
        // Qt sends a double-click event in place of the second press. The whole sequence is press,
        // release, double click, release, and it must leave the colour in hand as a single click
        // does.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, c, big->mapToGlobal(c), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(big, &dbl);
        QTest::mouseRelease(big, Qt::LeftButton, {}, c);
        QVERIFY(form->workbench().IsCarrying());
        QVERIFY(form->Label9->isVisible());
        // Press inside, release outside: no click.
        QTest::mousePress(big, Qt::LeftButton, {}, c);
        // The carry begun above is still on, so an unchanged state shows that this press and
        // release did not count as a click.
        QTest::mouseRelease(big, Qt::LeftButton, {}, QPoint(-5, -5));
        QVERIFY(form->workbench().IsCarrying());
    }

    void colourDialogConfirmed()
    {
        // A carried colour survives the dialog.
        click(form->shelfSwatches[2]);
        // Set up before the button is clicked, because the click opens a modal dialog that has to
        // be answered from inside its own loop.
        whenModal<QColorDialog>([](QColorDialog *d) {
            QCOMPARE(d->currentColor(), QColor(Qt::white)); // opens on the strip colour
            d->setCurrentColor(QColor(0, 0, 255));
            d->accept();
        });
        click(form->Button2);
        QCOMPARE(form->workbench().StripColor(), clBlue);
        QCOMPARE(colorOf(form->Image2), clBlue);
        QCOMPARE(form->workbench().ComponentColor(), clBlue);
        // The three labels joined: "0", "0" and "255".
        QCOMPARE(form->Label1->text() + form->Label2->text() + form->Label3->text(),
                 QStringLiteral("00255"));
        QCOMPARE(form->ScrollBar1->value(), 255);
        QCOMPARE(form->ScrollBar3->value(), 0);
        // The colour picked up before the dialog: 11913596 is red 124, green 201, blue 181. The
        // dereference relies on a colour being held.
        QCOMPARE(*form->workbench().HeldColor(), TColor{11913596});
    }

    void colourDialogCancelledChangesNothing()
    {
        // Custom colours are shared by all colour dialogs in the program rather than kept by one,
        // so the old value is remembered here to prove that cancelling brings it back.
        const QColor custom0 = QColorDialog::customColor(0);
        whenModal<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(10, 20, 30));
            QColorDialog::setCustomColor(0, QColor(10, 20, 30));
            d->reject();
        });
        click(form->Button2);
        QCOMPARE(form->workbench().StripColor(), clWhite);
        QCOMPARE(form->workbench().ComponentColor(), TColor{8355711});
        QCOMPARE(form->Label1->text(), QStringLiteral("127"));
        QCOMPARE(QColorDialog::customColor(0), custom0);
    }

    void tabOrder()
    {
        // One full round starting after Button3. Button4 and Button5 come in between and after the
        // last two paint sliders, not with the other buttons.
        const QList<QWidget *> expected = {form->ScrollBar1, form->ScrollBar2, form->ScrollBar3,
                                           form->ScrollBar4, form->ScrollBar5, form->ScrollBar6,
                                           form->Button4,    form->ScrollBar7, form->Button5,
                                           form->Button1,    form->Button2,    form->Button3};
        QCOMPARE(QApplication::focusWidget(), form->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Button2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Button3);
        // The first Tab of the loop goes from Button3, the last stop, round to the first slider;
        // the last one ends on Button3 again.
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void errorInHandlerIsReportedAndWindowGoesOn()
    {
        QString reportText, reportTitle;
        whenModal<FileDialog>([&](FileDialog *d) {
            // Prepared before the dialog is accepted, because the failing save brings up the
            // message box as a consequence of accept(). The strings outlive both handlers, which
            // fill them by reference.
            whenModal<QMessageBox>([&](QMessageBox *box) {
                reportText = box->text();
                reportTitle = box->windowTitle();
                QCOMPARE(box->icon(), QMessageBox::Critical);
                QCOMPARE(box->standardButtons(), QMessageBox::Ok);
                box->accept();
            });
            // Typed by the user into the name field, as an absolute path.
            d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("/nonexistent-folder-of-mirvane/sky"));
            d->accept();
        });
        click(form->Button3);
        QTRY_VERIFY(!reportText.isEmpty());
        // The name was typed without an ending, so the reported path also shows that ".jpg" was
        // added before the file was opened.
        QCOMPARE(reportText,
                 QStringLiteral("Cannot create file \"/nonexistent-folder-of-mirvane/sky.jpg\". No "
                                "such file or directory."));
        // The title comes from the name of the running program, here the test itself, and not from
        // the window's title.
        QCOMPARE(reportTitle,
                 Application::titleFromExecutable(QCoreApplication::applicationFilePath()));
        // The window still works.
        click(form->shelfSwatches[0]);
        QVERIFY(form->Label9->isVisible());
    }
};

int main(int argc, char **argv)
{
    // Must exist before the first widget is made, and outlives the test object declared after it.
    Application app(argc, argv);
    // Comes before the tests because label sizes are compared with what their text takes in the
    // loaded fonts.
    app.loadFonts();
    TestMainWindow test;
    // Returns 0 only if no test failed, which makes it usable as the exit code of the process.
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
