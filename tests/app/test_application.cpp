// The application object: the error report's caption and text, and its catching of exceptions
// that escape event handlers.

#include "app/application.h"
#include "tests/support/window_test_support.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>
#include <vector>

using namespace mirvane;
using namespace mirvane::testing;

// The slots run in declaration order against the single Application that main creates, and each
// slot named with a _data suffix fills the table for the slot without it. The tests share that
// application, so whatever one of them loads into it stays loaded for those after it.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    // First: the translation is process-wide, and a later test's dialog or menu loads it.
    // Nothing at the start reads Qt's catalogue; the first context menu event loads it before
    // the menu is made, whichever widget receives it.
    void qtTextsAreTranslatedAtTheirFirstNeed()
    {
        // Looks the text up anew at each call, so the same lambda gives the source text before the
        // catalogue is loaded and the Russian one afterwards.
        const auto scrollHere = [] {
            return QCoreApplication::translate("QScrollBar", "Scroll here");
        };
        QCOMPARE(scrollHere(), QStringLiteral("Scroll here"));
        QWidget widget;
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
        // sendEvent delivers before it returns, so the next line already needs the catalogue. A
        // plain QWidget ignores the event, and no menu opens.
        QApplication::sendEvent(&widget, &menu);
        QCOMPARE(scrollHere(), QStringLiteral("Прокрутить сюда"));
    }

    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/mirvane"
                               << "mirvane";
        QTest::newRow("first character kept") << "/opt/Mirvane"
                                              << "Mirvane";
        QTest::newRow("rest lowered") << "/opt/MIRVANE.bin"
                                      << "Mirvane";
        // The name is cut at its first dot, not its last: "Mir.vane.exe" gives "Mir", not
        // "Mir.vane".
        QTest::newRow("up to the first dot") << "/opt/Mir.vane.exe"
                                             << "Mir";
        // The folder has to go before the dot is looked for, or the cut would fall inside "v1.2".
        // What remains, "MirVane", keeps its first letter and has the rest lowered.
        QTest::newRow("dot in a folder only") << "/opt/v1.2/MirVane"
                                              << "Mirvane";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(Application::titleFromExecutable(path), title);
    }

    void reportText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("full stop appended") << "Invalid floating point operation"
                                            << "Invalid floating point operation.";
        QTest::newRow("ends in a full stop") << "Done."
                                             << "Done.";
        QTest::newRow("ends in a comma") << "a,"
                                         << "a,";
        QTest::newRow("ends in a space") << "a "
                                         << "a ";
        QTest::newRow("ends in a quote") << "file \"x\""
                                         << "file \"x\"";
        // Not every sign at the end stands in for the full stop: a comma, space or quote does, a
        // slash does not.
        QTest::newRow("ends in a slash") << "a/"
                                         << "a/.";
        QTest::newRow("ends in Cyrillic") << "Ошибка"
                                          << "Ошибка.";
        // There is no last character to look at, and no lone full stop may come out.
        QTest::newRow("empty") << ""
                               << "";
    }
    void reportText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        // toStdString writes UTF-8, so the Cyrillic row also checks that what() is decoded back to
        // the same letters.
        QCOMPARE(Application::reportText(std::runtime_error(message.toStdString())), text);
    }

    void reportTextOfNestedIsInnermost()
    {
        try {
            try {
                throw std::runtime_error("inner");
            } catch (...) {
                // Has to be called inside the handler, where it captures the "inner" exception
                // being handled and attaches it to "outer".
                std::throw_with_nested(std::logic_error("outer"));
            }
        } catch (const std::exception &e) {
            QCOMPARE(Application::reportText(e), QStringLiteral("inner."));
        }
    }

    void handlerErrorIsReportedAndLoopGoesOn()
    {
        QPushButton button;
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            // Only the first click throws; the second shows that the button still reaches its
            // handler after a report.
            if (clicks == 1)
                throw std::runtime_error("Broken");
        });
        QString seen;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Arranged before the click, because the box opens and has to be closed while mouseClick
        // is still running.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            seen = box->text() + QLatin1Char('|') + box->windowTitle();
            icon = box->icon();
            box->accept();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(seen, QStringLiteral("Broken.|") + qobject_cast<Application *>(qApp)->title());
        QCOMPARE(icon, QMessageBox::Critical);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }

    void silentAbortIsNotReported()
    {
        QPushButton button;
        connect(&button, &QPushButton::clicked, [] { throw SilentAbort(); });
        bool boxShown = false;
        // Should a box open after all, its own event loop runs this timer, which notes the box and
        // closes it, so the test fails instead of hanging.
        QTimer::singleShot(0, [&boxShown] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                boxShown = true;
                w->close();
            }
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        // With no box the timer has not fired yet. It runs here, while the boxShown it refers to
        // still exists.
        QApplication::processEvents();
        QVERIFY(!boxShown);
    }

    void commandLineIsNotRead()
    {
        // Qt removes the options it recognises, so a count of 1 alone would not show that they
        // went unread. The checks below look for the effect of each.
        QCOMPARE(QCoreApplication::arguments().size(), 1);
        QVERIFY(qApp->styleSheet().isEmpty());
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Mirvane"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("Mirvane"));
    }

    void settingsArePrivateToTheRun()
    {
        // Qt's dialogs write here; it must not be the user's shared Qt settings file.
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        // Both checks are needed: a home folder that itself lies under the temporary one would
        // satisfy the second alone.
        QVERIFY(!settings.fileName().startsWith(QDir::homePath() + QStringLiteral("/.config")));
        QVERIFY(settings.fileName().startsWith(QDir::tempPath()));
    }
};

int main(int argc, char **argv)
{
    // Options that Qt would take from a command line; the program reads none of them.
    std::vector<char *> withOptions(argv, argv + argc);
    char styleSheet[] = "-stylesheet", styleSheetFile[] = "red.qss", reverse[] = "-reverse",
         title[] = "-qwindowtitle", titleText[] = "Foo";
    for (char *option : {styleSheet, styleSheetFile, reverse, title, titleText})
        withOptions.push_back(option);
    // The list ends in a null pointer as argv does, and the count leaves it out: a run without
    // arguments has 1 + 5 + 1 = 7 entries and a count of 6.
    withOptions.push_back(nullptr);
    int withOptionsCount = int(withOptions.size()) - 1;
    // Qt refers to the count and the array for as long as the application lives, so both are
    // declared before it and outlive it.
    Application app(withOptionsCount, withOptions.data());
    app.loadFonts();
    TestApplication test;
    // QtTest gets the original arguments, so test names and its own options still work and the
    // five added ones do not reach it.
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
