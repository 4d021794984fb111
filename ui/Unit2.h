#pragma once

// The help window: a fixed-size modal window with the read-only help text, a button that
// closes it and a button that opens the program's web page in the default browser.

#include <QDialog>
#include <QString>
#include <QUrl>

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace mirvane {

// A new TForm2 is made for every request and destroys itself once it has closed, so nothing
// of one help window (scroll position, selection) carries over to the next.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    // Builds the whole window with the help text in place; owner is the main window.
    explicit TForm2(QWidget *owner);

    // Makes a new help window owned by owner and runs it modally: owner's window takes no
    // input until the help window closes. Returns once it has closed; the window is then
    // already gone or goes as soon as the event loop runs its deferred deletions.
    static void showModal(QWidget *owner);

    // The text the memo holds: the lines of the help text joined by "\n", spaces kept.
    [[nodiscard]] static QString helpText();

    // The address "Сайт программы" opens; a build setting.
    [[nodiscard]] static QUrl webPage();

    QPlainTextEdit *const Memo1;
    QPushButton *const but1;
    QPushButton *const But2;

    // Runs on every way of closing (button, title bar, system menu, Alt+F4): ends the modal
    // run and marks the window to be destroyed once it has closed.
    void FormClose(QCloseEvent *event);
    // Closes the window the way its title-bar close button does.
    void but1Click();
    // Hands the web page to the desktop's URL handler without waiting; the window stays open.
    void But2Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace mirvane
