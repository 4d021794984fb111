// The guard that keeps both windows in the states their title bars offer, whoever asks for
// another (a window manager that ignores the hints, a keyboard shortcut, a pager).

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/desktop/window_states.h"

#include <QTest>

using namespace mirvane;

Q_DECLARE_METATYPE(Qt::WindowStates)

class TestWindowStates : public QObject
{
    Q_OBJECT

private slots:
    void refusedStatesAreUndone_data()
    {
        QTest::addColumn<Qt::WindowStates>("allowed");
        QTest::addColumn<Qt::WindowStates>("asked");
        QTest::addColumn<Qt::WindowStates>("kept");
        const Qt::WindowStates none = Qt::WindowNoState;
        const Qt::WindowStates min = Qt::WindowMinimized;
        QTest::newRow("main: minimised stays") << min << min << min;
        QTest::newRow("main: maximised undone")
            << min << Qt::WindowStates(Qt::WindowMaximized) << none;
        QTest::newRow("main: fullscreen undone")
            << min << Qt::WindowStates(Qt::WindowFullScreen) << none;
        QTest::newRow("main: minimised and maximised keeps the minimising")
            << min << Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized) << min;
        QTest::newRow("help: minimised undone") << none << min << none;
        QTest::newRow("help: maximised undone")
            << none << Qt::WindowStates(Qt::WindowMaximized) << none;
    }
    void refusedStatesAreUndone()
    {
        QFETCH(Qt::WindowStates, allowed);
        QFETCH(Qt::WindowStates, asked);
        QFETCH(Qt::WindowStates, kept);
        QWidget window;
        window.setFixedSize(200, 100);
        new WindowStateGuard(&window, allowed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(asked);
        QTRY_COMPARE(window.windowState(), kept);
        // And it stays so: the guard does not fight a state it allows.
        QTest::qWait(50);
        QCOMPARE(window.windowState(), kept);
    }

    // Both windows carry their guard from the start.
    void windowsAreGuarded()
    {
        TForm1 form;
        auto *mainGuard = form.findChild<WindowStateGuard *>();
        QVERIFY(mainGuard != nullptr);
        QCOMPARE(mainGuard->allowed(), Qt::WindowStates(Qt::WindowMinimized));
        auto *help = new TForm2(&form);
        auto *helpGuard = help->findChild<WindowStateGuard *>();
        QVERIFY(helpGuard != nullptr);
        QCOMPARE(helpGuard->allowed(), Qt::WindowStates(Qt::WindowNoState));
        delete help;
    }
};

QTEST_MAIN(TestWindowStates)
#include "test_window_states.moc"
