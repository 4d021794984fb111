// The title bar both windows draw themselves on Wayland: the client area below it exactly as
// without it, only the buttons each window allows, and closing and minimising the way the
// platform's own title bar does. The tests run offscreen, where the bar is put in by hand.

#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/desktop/title_bar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

using namespace mirvane;

namespace {

using Buttons = TitleBar::Buttons;
using Button = TitleBar::Button;

// One of the two windows, made the way the program makes it, with the buttons it may offer.
struct Kind
{
    std::function<std::unique_ptr<QWidget>(QWidget *owner)> make;
    Buttons buttons;
};

Kind kind(const QByteArray &name)
{
    if (name == "main")
        return {[](QWidget *) { return std::make_unique<TForm1>(); },
                Buttons(Button::Minimise) | Button::Close};
    return {[](QWidget *owner) { return std::make_unique<TForm2>(owner); }, Buttons(Button::Close)};
}

// The window's controls, the bar's aside: its direct child widgets.
std::vector<QWidget *> controls(QWidget *window)
{
    std::vector<QWidget *> out;
    for (QObject *child : window->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w != nullptr && !w->isWindow() && qobject_cast<TitleBar *>(w) == nullptr)
            out.push_back(w);
    }
    return out;
}

// A click the way the window system delivers it, through the window.
void clickThroughWindow(QWidget *child)
{
    QWidget *window = child->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      child->mapTo(window, child->rect().center()));
}

// Counts the close requests a window's platform window gets: the window system's close goes
// there first, and from there to the widget.
class CloseWatch : public QObject
{
public:
    explicit CloseWatch(QWindow *window) { window->installEventFilter(this); }
    int requests = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++requests;
        return false;
    }
};

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT

private slots:
    // Where the platform draws the frame, nothing of the bar is put in.
    void noBarOutsideWayland()
    {
        QVERIFY(!QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
        TForm1 main;
        TForm2 help(&main);
        for (const QWidget *window :
             {static_cast<QWidget *>(&main), static_cast<QWidget *>(&help)}) {
            QCOMPARE(window->findChild<TitleBar *>(), nullptr);
            QVERIFY(!window->windowFlags().testFlag(Qt::FramelessWindowHint));
        }
        QCOMPARE(main.size(), QSize(851, 481));
        QCOMPARE(help.size(), QSize(575, 399));
    }

    void clientAreaUnchanged_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("main window") << QByteArray("main");
        QTest::newRow("help window") << QByteArray("help");
    }
    // The bar goes above the client area: the window grows by its height only, every control
    // moves down by as much, and the client area below the bar shows every pixel it showed
    // without it.
    void clientAreaUnchanged()
    {
        QFETCH(QByteArray, window);
        const Kind k = kind(window);
        QWidget owner;
        const std::unique_ptr<QWidget> plain = k.make(&owner);
        const std::unique_ptr<QWidget> barred = k.make(&owner);
        const QSize clientSize = barred->size();
        const Qt::WindowModality modality = barred->windowModality();
        std::vector<QRect> before;
        for (const QWidget *c : controls(barred.get()))
            before.push_back(c->geometry());

        TitleBar *bar = TitleBar::install(barred.get(), k.buttons);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->geometry(), QRect(0, 0, clientSize.width(), TitleBar::kHeight));
        QCOMPARE(barred->size(), clientSize + QSize(0, TitleBar::kHeight));
        QCOMPARE(barred->minimumSize(), barred->maximumSize());
        const std::vector<QWidget *> after = controls(barred.get());
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QCOMPARE(after[i]->geometry(), before[i].translated(0, TitleBar::kHeight));
        // No frame, and no hint of the frame's buttons, with which Qt would bring it back.
        const Qt::WindowFlags flags = barred->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                    Qt::WindowCloseButtonHint, Qt::WindowTitleHint})
            QVERIFY(!flags.testFlag(hint));
        QCOMPARE(flags & Qt::WindowType_Mask, plain->windowFlags() & Qt::WindowType_Mask);
        QCOMPARE(barred->windowModality(), modality);

        // Neither window is shown, so neither has a text cursor or focus frame.
        const QImage without = plain->grab().toImage();
        const QImage with = barred->grab(QRect(QPoint(0, TitleBar::kHeight), clientSize)).toImage();
        QCOMPARE(without.size(), clientSize);
        QSet<QRgb> colours;
        for (int y = 0; y < without.height(); ++y) {
            for (int x = 0; x < without.width(); ++x)
                colours.insert(without.pixel(x, y));
        }
        // Drawn, text and all, though not shown.
        QVERIFY2(colours.size() > 100, qPrintable(QString::number(colours.size())));
        QVERIFY(with == without);
    }

    void buttonsAsAllowed_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("main window: minimise and close")
            << QByteArray("main") << QStringLiteral("Mirvane")
            << QStringList{QStringLiteral("Свернуть"), QStringLiteral("Закрыть")};
        QTest::newRow("help window: close only") << QByteArray("help") << QStringLiteral("Справка")
                                                 << QStringList{QStringLiteral("Закрыть")};
    }
    // The buttons stand at the bar's right end, in the order of the platform's, and a screen
    // reader finds the bar by the window's title and each button by its name, to be pressed.
    void buttonsAsAllowed()
    {
        QFETCH(QByteArray, window);
        QFETCH(QString, title);
        QFETCH(QStringList, names);
        const Kind k = kind(window);
        QWidget owner;
        const std::unique_ptr<QWidget> w = k.make(&owner);
        TitleBar *bar = TitleBar::install(w.get(), k.buttons);

        const QList<QAbstractButton *> buttons = bar->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), names.size());
        QCOMPARE(bar->button(Button::Minimise) != nullptr, names.size() == 2);
        QVERIFY(bar->button(Button::Close) != nullptr);
        QCOMPARE(bar->button(Button::Close)->geometry().right(), bar->width() - 1);
        if (QAbstractButton *minimise = bar->button(Button::Minimise))
            QCOMPARE(minimise->geometry().right() + 1, bar->button(Button::Close)->x());

        QAccessibleInterface *barFace = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(barFace != nullptr);
        QCOMPARE(barFace->role(), QAccessible::TitleBar);
        QCOMPARE(barFace->text(QAccessible::Name), title);
        QStringList seen;
        for (int i = 0; i < barFace->childCount(); ++i) {
            QAccessibleInterface *face = barFace->child(i);
            QCOMPARE(face->role(), QAccessible::PushButton);
            seen.append(face->text(QAccessible::Name));
            QAccessibleActionInterface *actions = face->actionInterface();
            QVERIFY(actions != nullptr);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        seen.sort();
        names.sort();
        QCOMPARE(seen, names);
        // No frame's button is in the window's tab order.
        for (const QAbstractButton *b : buttons)
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }

    void minimiseMinimisesTheMainWindow()
    {
        TForm1 form;
        TitleBar *bar = TitleBar::install(&form, Buttons(Button::Minimise) | Button::Close);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickThroughWindow(bar->button(Button::Minimise));
        QTRY_VERIFY(form.windowState().testFlag(Qt::WindowMinimized));
        // The window's state guard lets a minimised main window be.
        QTest::qWait(50);
        QVERIFY(form.windowState().testFlag(Qt::WindowMinimized));
    }

    // Close asks the window's platform window to close, as the window system's own close
    // request does. (That the program then ends, the Wayland journey sees.)
    void closeClosesTheMainWindowAsTheWindowSystemDoes()
    {
        TForm1 form;
        TitleBar *bar = TitleBar::install(&form, Buttons(Button::Minimise) | Button::Close);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const CloseWatch watch(form.windowHandle());
        clickThroughWindow(bar->button(Button::Close));
        QVERIFY(!form.isVisible());
        QCOMPARE(watch.requests, 1);
    }

    // Close on the help window ends its modal run and destroys it, as every way of closing it
    // does; its owner stays.
    void closeEndsTheHelpWindowAlone()
    {
        TForm1 owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPointer<TForm2> help = new TForm2(&owner);
        TitleBar::install(help, Buttons(Button::Close));
        std::unique_ptr<CloseWatch> watch;
        bool clicked = false;
        testing::whenModal<TForm2>([&clicked, &watch](TForm2 *shown) {
            if (!QTest::qWaitForWindowExposed(shown)) {
                shown->close();
                return;
            }
            watch = std::make_unique<CloseWatch>(shown->windowHandle());
            clickThroughWindow(shown->findChild<TitleBar *>()->button(Button::Close));
            clicked = true;
        });
        help->exec();
        QVERIFY(clicked);
        QCOMPARE(watch->requests, 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(help.isNull());
        QVERIFY(owner.isVisible());
    }
};

QTEST_MAIN(TestTitleBar)
#include "test_title_bar.moc"
