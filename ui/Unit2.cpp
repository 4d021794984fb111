#include "ui/Unit2.h"

#include "colour/tcolor.h"
#include "ui/controls.h"
#include "ui/desktop/title_bar.h"
#include "ui/desktop/window_states.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMargins>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QtDebug>

namespace mirvane {

namespace {

// MS Sans Serif is a bitmap face (13, 16 and 20 pixels); on a scaled screen Tahoma, the outline
// face of the main window, stands in for it.
QFont helpFont(int pixelSize, qreal ratio)
{
    return screenFont(QStringLiteral("MS Sans Serif"), pixelSize, ratio, QStringLiteral("Tahoma"));
}

qreal ratioOf(const QWidget *owner)
{
    return owner != nullptr ? owner->devicePixelRatioF() : qApp->devicePixelRatio();
}

QPushButton *makeHelpButton(QWidget *parent, const char *name, const QString &caption,
                            const QRect &geometry, qreal ratio)
{
    auto *button = makeButton(parent, name, caption, geometry, helpFont(13, ratio));
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, toQColor(clBlack));
    button->setPalette(palette);
    // Not a default button: Enter would reach it from the text. A FormButton takes Enter while
    // it has the focus.
    button->setDefault(false);
    return button;
}

} // namespace

TForm2::TForm2(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
    , Memo1(new QPlainTextEdit(this))
    , but1(makeHelpButton(this, "but1", QStringLiteral("Закрыть"), QRect(464, 362, 75, 25),
                          ratioOf(owner)))
    , But2(makeHelpButton(this, "But2", QStringLiteral("Сайт программы"), QRect(280, 362, 129, 25),
                          ratioOf(owner)))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Справка"));
    setFixedSize(575, 399);
    setWindowModality(Qt::ApplicationModal);
    // Only closed: neither minimised (openbox offers it all the same, and would hide the main
    // window with it) nor maximised.
    new WindowStateGuard(this, Qt::WindowNoState);
    setFont(helpFont(11, ratioOf(owner)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(clAqua));
    setPalette(palette);
    setAutoFillBackground(true);

    QIcon icon;
    icon.addFile(QStringLiteral(":/help_icon_32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/help_icon_16.png"), QSize(16, 16));
    setWindowIcon(icon);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 559, 337);
    Memo1->setFont(pixelFont(QStringLiteral("Verdana"), 16));
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, toQColor(clWhite));
    memoPalette.setColor(QPalette::Text, toQColor(clBlack));
    Memo1->setPalette(memoPalette);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The bar stays even when the text fits, the way a memo with a vertical scroll bar shows it.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(helpText());
    // setReadOnly() alone leaves only mouse selection; the keyboard selects and copies as well.
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->setAccessibleName(QStringLiteral("Текст справки"));

    connect(but1, &QPushButton::clicked, this, &TForm2::but1Click);
    connect(But2, &QPushButton::clicked, this, &TForm2::But2Click);

    // On Wayland the frame Qt draws would offer minimising and maximising.
    TitleBar::installOnWayland(this, TitleBar::Button::Close);

    setTabOrder(Memo1, but1);
    setTabOrder(but1, But2);
    Memo1->setFocus();
}

void TForm2::showModal(QWidget *owner)
{
    auto *form = new TForm2(owner);
    form->exec();
}

QString TForm2::helpText()
{
    QFile file(QStringLiteral(":/help.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("The help text %s is missing from the program's resources",
                 qPrintable(file.fileName()));
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // An editor may have saved the file with a byte-order mark or Windows line ends.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every line of the file ends in a line break, the last (empty) one too; the memo's text has
    // no break after its last line, or it would show one line more.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QUrl TForm2::webPage()
{
    return QUrl(QStringLiteral(MIRVANE_WEB_PAGE));
}

void TForm2::FormClose(QCloseEvent *event)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Ends the modal run (the result is of no use to anybody) and accepts the close.
    QDialog::closeEvent(event);
}

void TForm2::but1Click()
{
    close();
}

void TForm2::But2Click()
{
    // The browser runs on its own; whatever the desktop shows when the page cannot be opened is
    // its own report, so the result is not looked at.
    QDesktopServices::openUrl(webPage());
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FormClose(event);
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // There is no cancel button, so Escape does nothing; QDialog would reject and close.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // A focused button takes Enter itself; anywhere else, the text included, it does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        centreOnScreen();
}

void TForm2::centreOnScreen()
{
    // Centred on the owner's screen rather than over the owner. Before its first show the window
    // manager has not framed this window yet, so its frame is estimated from the owner's.
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    const bool framedAlready = frameGeometry() != geometry();
    const QWidget *framed = framedAlready ? this : anchor;
    const QRect inner = framed->geometry();
    const QRect outer = framed->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QScreen *screen = anchor->screen();
    if (!screen)
        return;
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                             size().grownBy(frame), screen->availableGeometry());
    // setGeometry() places the client area, whether or not the window has been framed yet.
    setGeometry(QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), size()));
}

} // namespace mirvane
