// The help window: its text, its look, its modal run and every way of closing it.

#include "tests/support/window_test_support.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

using mirvane::TForm2;

namespace {

// Each value pairs one way of asking for a close with the widget that holds the focus at that
// moment. perform() carries it out, and closing_data() states which of them must shut the window.
enum class Action {
    ClickClose,
    CallClose,
    WindowSystemClose,
    SpaceOnClose,
    EnterOnClose,
    EscapeInText,
    EscapeOnClose,
    EnterInText,
    KeypadEnterInText,
};

// The clicks here are sent to the QWindow, so a child's centre has to be expressed in window
// coordinates. mapTo() requires window to be an ancestor of child.
QPoint centreIn(const QWidget *window, const QWidget *child)
{
    return child->mapTo(window, child->rect().center());
}

// A click the way the window system delivers it, so that modal blocking applies.
void clickThroughWindow(QWidget *child)
{
    // windowHandle() is null until the native window exists, so the child's window must have been
    // shown before this is called.
    QWidget *window = child->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centreIn(window, child));
}

// A key press delivered to the window's focused widget, the way the window system does it.
void pressKey(TForm2 *form, QWidget *focus, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // The key goes to the QWindow, and Qt passes it on to whichever widget has the focus. The
    // focus therefore has to be set first, or the key would land in the widget used before.
    focus->setFocus();
    QTest::keyClick(form->windowHandle(), key, modifiers);
}

// Must run while the form is shown, because most branches go through its window handle. The form
// may be closed when this returns, so callers look at it again through a guarded pointer.
void perform(TForm2 *form, Action action)
{
    switch (action) {
    case Action::ClickClose:
        clickThroughWindow(form->but1);
        break;
    case Action::CallClose:
        form->close();
        break;
    case Action::WindowSystemClose: {
        // What the title-bar button, the system menu and Alt+F4 end in: the window system asks
        // the window to close.
        QCloseEvent request;
        // The event goes to the QWindow and not to the widget, unlike CallClose, so the route from
        // window to widget is tested as well. sendEvent() delivers at once and takes no ownership,
        // which is why the event can live on the stack.
        QCoreApplication::sendEvent(form->windowHandle(), &request);
        break;
    }
    case Action::SpaceOnClose:
        pressKey(form, form->but1, Qt::Key_Space);
        break;
    case Action::EnterOnClose:
        pressKey(form, form->but1, Qt::Key_Return);
        break;
    case Action::EscapeInText:
        pressKey(form, form->Memo1, Qt::Key_Escape);
        break;
    case Action::EscapeOnClose:
        pressKey(form, form->but1, Qt::Key_Escape);
        break;
    case Action::EnterInText:
        pressKey(form, form->Memo1, Qt::Key_Return);
        break;
    case Action::KeypadEnterInText:
        // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so handling one
        // does not cover the other. Hence a case for each.
        pressKey(form, form->Memo1, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    }
}

// Runs TForm2::showModal(owner) and calls during() from inside its modal run with the help
// window it shows. Afterwards the window is closed whatever during() did, so a failed check
// cannot leave the test hanging in the modal loop. Returns a guard on the window that was shown.
QPointer<TForm2> runModal(QWidget *owner, const std::function<void(TForm2 *)> &during)
{
    // Shared with the wait, which outlives this call when no help window comes up.
    struct Seen
    {
        // Turns null by itself when the window is deleted, so it can still be tested after
        // during() has closed the form.
        QPointer<TForm2> form;
        // Kept apart from form, because a null form could mean either that no window came up or
        // that it came up and is already deleted.
        bool shown = false;
    };
    auto seen = std::make_shared<Seen>();
    // Registered before showModal(), which does not return until the window is closed; the
    // callback runs from inside that call. The function object is captured by value because the
    // wait may outlive this call's parameters.
    mirvane::testing::whenModal<TForm2>([seen, owner, during](TForm2 *form) {
        seen->form = form;
        seen->shown = true;
        // qFail() only records the failure and execution goes on, so every branch still reaches
        // the close below.
        if (form->parentWidget() != owner)
            QTest::qFail("the help window is not the owner's", __FILE__, __LINE__);
        else if (QTest::qWaitForWindowExposed(form))
            during(form);
        else
            QTest::qFail("the help window is never exposed", __FILE__, __LINE__);
        // during() may have closed or even deleted the window, so both are checked. For a window
        // that is still open, this close is what lets showModal() return.
        if (seen->form && seen->form->isVisible())
            seen->form->close();
    });
    TForm2::showModal(owner);
    if (!seen->shown)
        QTest::qFail("showModal shows no help window", __FILE__, __LINE__);
    // The pointer may be null already, or may still point to a closed window that waits for its
    // deferred deletion. Callers that want it gone call runDeferredDeletes() first.
    return seen->form;
}

void runDeferredDeletes()
{
    // Objects passed to deleteLater() normally wait for control to return to the event loop, which
    // does not happen in the middle of a test function. Asking for this event type by name deletes
    // them now; the null receiver means every object of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Lets an Action travel through a test data column and QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

// Receives the addresses the desktop would open, so no test ever starts a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival with duplicates, so a test can tell one opening from two.
    QList<QUrl> urls;

public slots:
    // Has to be a slot, since setUrlHandler() finds it by its name in a string.
    void openUrl(const QUrl &url) { urls.append(url); }
};

// Qt Test calls the private slots itself: init() and cleanup() run around each test function, and
// around each row where a _data() function supplies rows. No test depends on a window left by the
// one before.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void textLine_data();
    void textLine();
    void textHasTwentyFourLinesWithContacts();
    void textIsSelectableAndCopyableButNotEditable();
    void windowLooksAsDesigned();
    void buttons_data();
    void buttons();
    void tabGoesFromTextToCloseToSite();
    void showModalBlocksTheOwnerUntilClosed();
    void windowIsCentredOnTheScreenNotOverItsOwner();
    void closing_data();
    void closing();
    void nextWindowIsFreshAndScrolledToTop();
    void siteButtonHandsTheAddressToTheDesktopAndStaysOpen();

private:
    UrlCatcher catcher_;
    std::unique_ptr<QWidget> owner_;
    // Owned by owner_, so it is valid only between init() and cleanup().
    QPushButton *ownerButton_ = nullptr;
};

void TestHelpWindow::initTestCase()
{
    // Both schemes are caught because the site test accepts either for the page.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher_, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher_, "openUrl");
}

void TestHelpWindow::cleanupTestCase()
{
    // The handlers refer to catcher_, a member of this object, so they are withdrawn while it
    // still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestHelpWindow::init()
{
    catcher_.urls.clear();
    owner_ = std::make_unique<QWidget>();
    owner_->setWindowTitle(QStringLiteral("owner"));
    owner_->resize(400, 300);
    ownerButton_ = new QPushButton(QStringLiteral("owner's button"), owner_.get());
    // The button covers x 20 to 169 and y 20 to 49, which leaves the point (200, 200) as bare
    // owner for the blocking test.
    ownerButton_->setGeometry(20, 20, 150, 30);
    owner_->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner_.get()));
}

void TestHelpWindow::cleanup()
{
    // Deleting the owner takes its button and any help window still parented to it along.
    // Deletions already queued are then run, so nothing reaches the next test.
    owner_.reset();
    runDeferredDeletes();
}

void TestHelpWindow::textLine_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    // Spaces at either end are part of the text.
    const QStringList fixed = {
        QString(),
        QStringLiteral("С помощью программы \"Mirvane\" можно получить любой "),
        QStringLiteral("цвет, а также смешивать цвета в разных пропорциях."),
        QStringLiteral("Откройте любое фото, или перетащите фото в окно "),
        QStringLiteral("программы, щёлкните  мышкой по фотографии, "),
        QStringLiteral("отобразится цвет этой точки и состав цвета."),
        QStringLiteral("Перетащите цвет в окно «СМЕШИВАНИЕ КРАСОК»,"),
        QStringLiteral("для этого необходимо щёлкнуть мышью по выбранному"),
        QStringLiteral(" цвету, появится надпись «ДОБАВИТЬ ЦВЕТ» затем щёлкнуть"),
        QStringLiteral(" мышью по выбранной панельки. Можно определить состав "),
        QStringLiteral("полученного цвета, перетащите любой цвет в окно"),
        QStringLiteral("«СОСТАВЛЯЮЩИЕ ЦВЕТА»."),
        QStringLiteral("Выбранный цвет можно сохранить, перетащите цвет на "),
        QStringLiteral("панельку и сохраните её (кнопка «СОХРАНИТЬ»)."),
        QStringLiteral("В окне «СМЕШИВАНИЕ КРАСОК» указаны пропорции красок."),
        QStringLiteral("В окне «СОСТАВЛЯЮЩИЕ ЦВЕТА» указаны три цвета и "),
        QStringLiteral("яркость этих цветов, происходит смешивание трёх"),
        QStringLiteral(" цветов различной яркости."),
        QString(),
    };
    for (int i = 0; i < fixed.size(); ++i)
        QTest::addRow("line %d", i + 1) << i + 1 << fixed.at(i);
    QTest::addRow("line 24") << 24 << QString();
}

void TestHelpWindow::textLine()
{
    QFETCH(int, number);
    QFETCH(QString, text);

    TForm2 form(owner_.get());
    const QTextBlock block = form.Memo1->document()->findBlockByNumber(number - 1);
    // A block that does not exist has an empty text too, so without this check the rows for blank
    // lines would pass on a text that is too short.
    QVERIFY(block.isValid());
    QCOMPARE(block.text(), text);
}

void TestHelpWindow::textHasTwentyFourLinesWithContacts()
{
    TForm2 form(owner_.get());
    // split() keeps empty parts, so the blank first and last lines count towards the 24.
    const QStringList lines = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 24);
    QCOMPARE(form.Memo1->document()->blockCount(), 24);
    for (int i = 19; i <= 22; ++i)
        QVERIFY2(!lines.at(i).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("line %1").arg(i + 1)));
}

void TestHelpWindow::textIsSelectableAndCopyableButNotEditable()
{
    TForm2 form(owner_.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPlainTextEdit *memo = form.Memo1;
    const QString original = memo->toPlainText();
    QVERIFY(memo->isReadOnly());

    // Typing, deleting and pasting change nothing.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    memo->setFocus();
    for (const char typed : {'a', 'b', 'c'})
        QTest::keyClick(form.windowHandle(), typed);
    QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
    QTest::keyClick(form.windowHandle(), Qt::Key_Backspace);
    QTest::keyClick(form.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), original);

    // The keyboard selects: from the start, Shift+Down takes the empty first line.
    QTest::keyClick(form.windowHandle(), Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home puts the cursor at position 0. Shift+Down then selects only the line break of the
    // empty first line, and Shift+End extends the selection to the end of the second line,
    // trailing space included.
    QTest::keyClick(form.windowHandle(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(form.windowHandle(), Qt::Key_End, Qt::ShiftModifier);
    // selectedText() gives a block break as U+2029, while the copied text has a plain newline.
    // That is why the two expected strings differ in their first character.
    QCOMPARE(memo->textCursor().selectedText(),
             QStringLiteral("\u2029С помощью программы \"Mirvane\" можно получить любой "));
    QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("\nС помощью программы \"Mirvane\" можно получить любой "));

    // Select all and copy gives the whole text, spaces and all.
    QTest::keyClick(form.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), original);

    // The mouse selects too: a drag across the second line.
    memo->moveCursor(QTextCursor::Start);
    const QRect line2 = memo->cursorRect(QTextCursor(memo->document()->findBlockByNumber(1)));
    const QPoint from = memo->viewport()->mapTo(&form, line2.center() + QPoint(2, 0));
    const QPoint to = from + QPoint(120, 0);
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(form.windowHandle(), from + QPoint(60, 0));
    QTest::mouseMove(form.windowHandle(), to);
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, to);
    // Moving the cursor to the start dropped the selection left by Ctrl+A, so a selection found
    // here can only come from the drag.
    QVERIFY(memo->textCursor().hasSelection());
    QCOMPARE(memo->toPlainText(), original);
}

void TestHelpWindow::windowLooksAsDesigned()
{
    TForm2 form(owner_.get());
    QCOMPARE(form.windowTitle(), QStringLiteral("Справка"));
    // The form has a parent and is still a window of its own, which takes an explicit window flag;
    // a plain child widget would be drawn inside the owner.
    QCOMPARE(form.parentWidget(), owner_.get());
    QVERIFY(form.isWindow());

    // Fixed client area; only the close button in the title bar.
    QCOMPARE(form.size(), QSize(575, 399));
    QCOMPARE(form.minimumSize(), QSize(575, 399));
    QCOMPARE(form.maximumSize(), QSize(575, 399));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!form.isSizeGripEnabled());

    // family() returns the name that was asked for, not the font the system matched, so this holds
    // on a machine without that font.
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);

    // The icon shows its own picture at each size rather than a scaled copy of the other.
    for (const int side : {16, 32}) {
        const QImage drawn(QStringLiteral(":/help_icon_%1.png").arg(side));
        QVERIFY2(!drawn.isNull(), qPrintable(QString::number(side)));
        QCOMPARE(drawn.size(), QSize(side, side));
        const QImage shown = form.windowIcon().pixmap(QSize(side, side)).toImage();
        // QImage comparison also looks at the format, so both sides are brought to the same one
        // and only the pixels decide.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 drawn.convertToFormat(QImage::Format_ARGB32));
    }

    QPlainTextEdit *memo = form.Memo1;
    // The box ends at 8 + 559 = 567, which leaves the same 8 pixels on the right of the 575 wide
    // window as on the left.
    QCOMPARE(memo->geometry(), QRect(8, 8, 559, 337));
    QCOMPARE(memo->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(memo->font().pixelSize(), 16);
    QCOMPARE(memo->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // What is on screen: aqua around the controls, white inside the text box.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    const QColor aqua(0, 255, 255);
    // The four points avoid every control: the top left margin, the strip right of the text box (x
    // 567 to 574), the gap between the buttons (x 409 to 463), and the strip below them, which
    // starts at y = 362 + 25 = 387.
    QCOMPARE(shot.pixelColor(3, 3), aqua);
    QCOMPARE(shot.pixelColor(570, 200), aqua);
    QCOMPARE(shot.pixelColor(440, 375), aqua);
    QCOMPARE(shot.pixelColor(287, 390), aqua);
    // The bottom right corner of the text area lies in the page margin, where no glyph reaches.
    const QWidget *page = memo->viewport();
    QCOMPARE(shot.pixelColor(page->mapTo(&form, QPoint(page->width() - 2, page->height() - 2))),
             QColor(Qt::white));
    // isVisible() is true only once the window itself is shown, so the scroll bars are checked
    // here and not with the policies above.
    QVERIFY(memo->verticalScrollBar()->isVisible());
    QVERIFY(!memo->horizontalScrollBar()->isVisible());
}

void TestHelpWindow::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("but1") << QStringLiteral("but1") << QStringLiteral("Закрыть")
                          << QRect(464, 362, 75, 25);
    QTest::newRow("But2") << QStringLiteral("But2") << QStringLiteral("Сайт программы")
                          << QRect(280, 362, 129, 25);
}

void TestHelpWindow::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);

    TForm2 form(owner_.get());
    // Any name other than "but1" selects But2, so a new row needs a new branch here.
    QPushButton *button = name == QLatin1String("but1") ? form.but1 : form.But2;
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(button->font().pixelSize(), 13);
    QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    // Neither may take Enter away from the text.
    QVERIFY(!button->autoDefault());
    QVERIFY(!button->isDefault());
}

void TestHelpWindow::tabGoesFromTextToCloseToSite()
{
    // A failed QCOMPARE inside the lambda returns from the lambda only. runModal() then closes the
    // window, and the failure stays recorded.
    runModal(owner_.get(), [&](TForm2 *form) {
        QCOMPARE(form->focusWidget(), form->Memo1);
        // The third Tab has to come back to the text, which shows that the read-only box lets Tab
        // move the focus. It also leaves the focus where the backward round starts.
        const QList<QWidget *> forward = {form->but1, form->But2, form->Memo1};
        for (QWidget *next : forward) {
            QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
            QCOMPARE(form->focusWidget(), next);
        }
        const QList<QWidget *> backward = {form->But2, form->but1, form->Memo1};
        for (QWidget *previous : backward) {
            // Shift+Tab arrives as a key of its own, Key_Backtab, with Shift still held.
            QTest::keyClick(form->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(form->focusWidget(), previous);
        }
    });
}

void TestHelpWindow::showModalBlocksTheOwnerUntilClosed()
{
    QSignalSpy ownerClicks(ownerButton_, &QPushButton::clicked);
    clickThroughWindow(ownerButton_);
    QCOMPARE(ownerClicks.count(), 1); // the click reaches the owner while nothing blocks it

    // Each result starts at a value that fails its check below, so the test cannot pass if the
    // lambda never runs.
    bool modal = false;
    Qt::WindowModality modality = Qt::NonModal;
    bool isModalWidget = false;
    bool focusOnMemo = false;
    bool atTop = false;
    qsizetype clicksWhileOpen = -1;
    bool openAfterClicks = false;
    runModal(owner_.get(), [&](TForm2 *shown) {
        modal = shown->isModal();
        modality = shown->windowModality();
        isModalWidget = QApplication::activeModalWidget() == shown;
        focusOnMemo = shown->focusWidget() == shown->Memo1;
        atTop = shown->Memo1->verticalScrollBar()->value() == 0;
        clickThroughWindow(ownerButton_);
        // A second click, on the bare owner beside its button, must not disturb the help window
        // either.
        QTest::mouseClick(owner_->windowHandle(), Qt::LeftButton, {}, QPoint(200, 200));
        clicksWhileOpen = ownerClicks.count();
        openAfterClicks = shown->isVisible();
    });
    QVERIFY(modal);
    QCOMPARE(modality, Qt::ApplicationModal);
    QVERIFY(isModalWidget);
    QVERIFY(focusOnMemo);
    QVERIFY(atTop);
    // Still the single click made before the window opened; the one sent to the button during the
    // modal run must not have arrived.
    QCOMPARE(clicksWhileOpen, 1);
    QVERIFY(openAfterClicks);

    // showModal has returned: the window is shut and the owner takes clicks again.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    clickThroughWindow(ownerButton_);
    QCOMPARE(ownerClicks.count(), 2);
}

void TestHelpWindow::windowIsCentredOnTheScreenNotOverItsOwner()
{
    // With the owner in a corner the two possible centres lie far apart. On an area of 1920 by
    // 1080, a window centred over the 400 by 300 owner would sit near (200, 150), and one centred
    // on the screen near (960, 540).
    owner_->move(owner_->screen()->availableGeometry().topLeft());
    QRect placed;
    QRect area;
    runModal(owner_.get(), [&](TForm2 *form) {
        // The frame, title bar included, is what must be centred. It is read while the window is
        // open, because the form may be gone after runModal().
        placed = form->frameGeometry();
        area = form->screen()->availableGeometry();
    });
    // Two untouched QRects have equal centres and would pass the comparisons below, so this check
    // makes sure that the lambda has run.
    QVERIFY(!placed.isEmpty());
    // One pixel is allowed for rounding. A frame 576 wide in an area 1921 wide starts at 672 and
    // has its centre at 959, while the centre of the area is 960.
    QVERIFY2(
        std::abs(placed.center().x() - area.center().x()) <= 1,
        qPrintable(QStringLiteral("%1 in %2").arg(placed.center().x()).arg(area.center().x())));
    QVERIFY2(
        std::abs(placed.center().y() - area.center().y()) <= 1,
        qPrintable(QStringLiteral("%1 in %2").arg(placed.center().y()).arg(area.center().y())));
}

void TestHelpWindow::closing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Закрыть clicked") << Action::ClickClose << true;
    QTest::newRow("close(), as the title-bar button does") << Action::CallClose << true;
    QTest::newRow("window system's close request, as Alt+F4") << Action::WindowSystemClose << true;
    QTest::newRow("Space on Закрыть") << Action::SpaceOnClose << true;
    // buttons() requires autoDefault to be off, so Enter has to work on the focused button without
    // the help of a QDialog default button.
    QTest::newRow("Enter on Закрыть") << Action::EnterOnClose << true;
    // QDialog by itself closes on Escape. These rows require that the help window does not,
    // wherever the focus is.
    QTest::newRow("Escape in the text") << Action::EscapeInText << false;
    QTest::newRow("Escape on Закрыть") << Action::EscapeOnClose << false;
    QTest::newRow("Enter in the text") << Action::EnterInText << false;
    QTest::newRow("keypad Enter in the text") << Action::KeypadEnterInText << false;
}

void TestHelpWindow::closing()
{
    QFETCH(Action, action);
    QFETCH(bool, closes);

    bool closedByAction = false;
    bool stillModal = false;
    const QPointer<TForm2> form = runModal(owner_.get(), [&](TForm2 *shown) {
        // The action may delete the window at once, so a null guard counts as closed.
        const QPointer<TForm2> guard = shown;
        perform(shown, action);
        closedByAction = guard.isNull() || !guard->isVisible();
        stillModal = !guard.isNull() && QApplication::activeModalWidget() == guard;
    });
    QCOMPARE(closedByAction, closes);
    // A window that survives the action must also still be the active modal one; being merely
    // visible is not enough.
    QCOMPARE(stillModal, !closes);
    // For the rows whose action closes nothing, it is runModal() that has closed the window by
    // now.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Whichever way it closed, the window is destroyed once deferred deletions run.
    runDeferredDeletes();
    QVERIFY(form.isNull());
    // Nothing stays behind under the owner, so opening the help again and again does not pile up
    // hidden windows.
    QCOMPARE(owner_->findChildren<TForm2 *>().size(), 0);
}

void TestHelpWindow::nextWindowIsFreshAndScrolledToTop()
{
    int scrolledTo = 0;
    const QPointer<TForm2> first = runModal(owner_.get(), [&](TForm2 *form) {
        QScrollBar *bar = form->Memo1->verticalScrollBar();
        // With nothing to scroll the test would prove nothing. A failure here leaves the lambda
        // early, and scrolledTo then keeps the 0 that is rejected below.
        QVERIFY2(bar->maximum() > 0, "the text is expected not to fit the box");
        bar->setValue(bar->maximum());
        scrolledTo = bar->value();
        form->Memo1->selectAll();
        clickThroughWindow(form->but1);
    });
    QVERIFY(scrolledTo > 0);
    runDeferredDeletes();
    QVERIFY(first.isNull());

    // The starting values are the opposite of what a fresh window has, so a value carried over and
    // a lambda that never ran both fail.
    int value = -1;
    bool selection = true;
    int cursor = -1;
    bool focusOnMemo = false;
    runModal(owner_.get(), [&](TForm2 *form) {
        value = form->Memo1->verticalScrollBar()->value();
        selection = form->Memo1->textCursor().hasSelection();
        cursor = form->Memo1->textCursor().position();
        focusOnMemo = form->focusWidget() == form->Memo1;
    });
    QCOMPARE(value, 0);
    QVERIFY(!selection);
    QCOMPARE(cursor, 0);
    QVERIFY(focusOnMemo);
}

void TestHelpWindow::siteButtonHandsTheAddressToTheDesktopAndStaysOpen()
{
    const QUrl page = TForm2::webPage();
    QVERIFY(page.isValid());
    // Only these two schemes are routed to catcher_. An address with another scheme would go past
    // it to the real desktop.
    QVERIFY(page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
    QVERIFY(!page.host().isEmpty());

    bool openAfterFirst = false;
    bool openAndModalAfterAll = false;
    runModal(owner_.get(), [&](TForm2 *shown) {
        const QPointer<TForm2> form = shown;
        clickThroughWindow(form->But2);
        openAfterFirst = form && form->isVisible();
        // If the first click has closed the window there is nothing left to press. The second flag
        // then stays false and fails below.
        if (!openAfterFirst)
            return;
        clickThroughWindow(form->But2);
        // Enter must work on this button as a click does, and makes the third opening.
        pressKey(form, form->But2, Qt::Key_Return);
        openAndModalAfterAll =
            form && form->isVisible() && QApplication::activeModalWidget() == form;
    });
    QVERIFY(openAfterFirst);
    QVERIFY(openAndModalAfterAll);
    // Two clicks and one Enter give exactly three entries, so a press that opens nothing or opens
    // the page twice is caught.
    QCOMPARE(catcher_.urls, QList<QUrl>({page, page, page}));
}

// Supplies main() with a QApplication and runs the slots of the class. The .moc include after it
// is needed because the Q_OBJECT classes are declared in a .cpp file.
QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
