#pragma once

// The application object: every exception that escapes an event handler ends up in notify(),
// which shows the one error report of the program and lets the event loop go on.

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>

class QTemporaryDir;

namespace mirvane {

// Thrown to stop a handler without any report.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

class Application : public QApplication
{
    Q_OBJECT

public:
    // Qt is given the program's name alone: the program reads no command line, so none of
    // Qt's own options (-qwindowtitle, -stylesheet, -reverse...) has any effect.
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The report's caption: the executable's name up to its first ".", the first character as it
    // is and the rest in lower case.
    [[nodiscard]] static QString titleFromExecutable(const QString &executablePath);

    // The report's text: the innermost nested exception's message, with a "." appended unless
    // it already ends in a character no greater than ".".
    [[nodiscard]] static QString reportText(const std::exception &error);

    [[nodiscard]] QString title() const { return title_; }

    // Shows the error report: a modal message box with the error icon and one OK button.
    void showErrorReport(const QString &text);

    // Ends the event loop normally on SIGTERM, SIGINT and SIGHUP, so that the program still
    // cleans up after itself (its private settings folder) when it is told to stop.
    void quitOnTerminationSignals();

    // Registers the faces that the window's texts are set in; only the first call does anything.
    // The program calls it right after it has shown its main window: setting up fontconfig
    // takes longer than anything else at the start, and done then it runs while the window
    // manager maps the window instead of holding the map back. Nothing may measure or draw text
    // before it, or Qt keeps what it measured with the faces it found without these.
    void loadFonts();

private:
    void keepSettingsPrivate();

    QString title_;
    std::unique_ptr<QTemporaryDir> settingsDir_;
    bool fontsLoaded_ = false;
};

} // namespace mirvane
