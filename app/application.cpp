#include "app/application.h"

#include "ui/desktop/qt_translation.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QSettings>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace mirvane {

namespace {

// Debian's fonts-wine ships Tahoma- and MS Sans Serif-compatible faces with Cyrillic, in a folder
// that fontconfig does not search. Without them fontconfig substitutes its own faces. Only the
// regular faces are loaded: nothing in the program is bold.
constexpr const char *kWineFonts[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
};

// The write end of the pipe on which a termination signal is passed to the event loop.
int signalWriteFd = -1;

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteFd, &byte, 1);
}

// The command line that the application object is given: the program's name alone. Qt takes
// options of its own from the command line (a window title, a style sheet, a style...), and the
// program reads none. The platform's own environment (display, scaling) still applies.
int programNameArgc = 1;
char *programNameArgv[] = {nullptr, nullptr};

int &programNameOnly(char **argv)
{
    static char noName[] = "mirvane";
    programNameArgc = 1;
    programNameArgv[0] = argv != nullptr && argv[0] != nullptr ? argv[0] : noName;
    return programNameArgc;
}

QString innermostMessage(const std::exception &error)
{
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception &inner) {
        return innermostMessage(inner);
    } catch (...) {
    }
    return QString::fromUtf8(error.what());
}

} // namespace

Application::Application(int &, char **argv)
    : QApplication(programNameOnly(argv), programNameArgv)
    , title_(titleFromExecutable(QCoreApplication::applicationFilePath()))
{
    keepSettingsPrivate();
    // One look on every desktop, so the fixed layout comes out the same everywhere.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The window's font. Only named here; the faces behind it are registered by loadFonts().
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    // Qt's own texts are translated at their first need (ui/qt_translation.h).
}

Application::~Application() = default;

void Application::keepSettingsPrivate()
{
    // Qt's own dialogs remember custom colours and recent folders in a settings file shared by
    // every Qt program. Pointing this process's user settings at a folder of its own, removed at
    // exit, keeps every start identical and leaves other programs' settings untouched.
    settingsDir_ = std::make_unique<QTemporaryDir>();
    const QString path =
        settingsDir_->isValid() ? settingsDir_->path() : QStringLiteral("/nonexistent");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

void Application::loadFonts()
{
    if (fontsLoaded_)
        return;
    fontsLoaded_ = true;
    for (const char *file : kWineFonts) {
        if (QFileInfo::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}

QString Application::titleFromExecutable(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString Application::reportText(const std::exception &error)
{
    QString text = innermostMessage(error);
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += QLatin1Char('.');
    return text;
}

void Application::showErrorReport(const QString &text)
{
    loadQtTranslation();
    QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok, activeWindow());
    box.exec();
}

void Application::quitOnTerminationSignals()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    signalWriteFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(static_cast<int>(notifier->socket()), &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Qt's Widgets library is built without exception support: an exception unwinds through its
// frames without running their clean-up. That stays safe because every handler is reached
// through a direct connection (or the drop's zero-time timer) within the one event delivered
// here, and the handlers that can throw (the picture open, the swatch save) throw after their
// dialog's exec() has returned and before they change anything the window shows: the picture is
// redrawn only once it has decoded, and a save changes only the hidden dialog's chosen name.
bool Application::notify(QObject *receiver, QEvent *event)
{
    // Every context menu, Qt's own or a widget's, is made while its event is delivered.
    if (event->type() == QEvent::ContextMenu)
        loadQtTranslation();
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort &) {
    } catch (const std::exception &error) {
        showErrorReport(reportText(error));
    } catch (...) {
        showErrorReport(QStringLiteral("Unknown exception."));
    }
    return false;
}

} // namespace mirvane
