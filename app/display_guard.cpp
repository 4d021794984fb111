/*
 * Installs a Qt message handler for the guard's lifetime and keeps what it needs in file-level
 * variables, because Qt takes a plain function pointer with no user data. The constructor picks
 * between holding and passing on, onMessage() acts on that choice for each message, and the
 * destructor replays what was held. Guards must not overlap: a second one would save onMessage()
 * itself as the previous handler, and forward() would call back into it.
 */
#include "app/display_guard.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mirvane {

namespace {

struct HeldMessage
{
    QtMsgType type;
    // Copies, because QMessageLogContext carries bare pointers that need not outlive the handler
    // call.
    std::string file, function, category;
    int line;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
bool passThrough = false;
std::vector<HeldMessage> held;

QByteArray environment(const char *name)
{
    return qEnvironmentVariable(name).toLocal8Bit();
}

// What the user is told: which display was asked for, as the environment names it.
std::string noDisplayLine()
{
    const QByteArray platform = environment("QT_QPA_PLATFORM");
    const QByteArray x11 = environment("DISPLAY");
    const QByteArray wayland = environment("WAYLAND_DISPLAY");
    std::string line = "mirvane: ";
    // A named platform outranks the display variables. Otherwise both displays are listed, as in
    // "WAYLAND_DISPLAY=wayland-0, DISPLAY=:0". A variable set to nothing counts as unset.
    if (!platform.isEmpty()) {
        line += "cannot start Qt's \"" + platform.toStdString() + "\" platform (QT_QPA_PLATFORM)";
    } else if (x11.isEmpty() && wayland.isEmpty()) {
        line += "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    } else {
        std::string shown;
        if (!wayland.isEmpty())
            shown = "WAYLAND_DISPLAY=" + wayland.toStdString();
        if (!x11.isEmpty())
            shown += (shown.empty() ? "" : ", ") + ("DISPLAY=" + x11.toStdString());
        line += "cannot connect to the display (" + shown + ")";
    }
    return line + "; QT_DEBUG_PLUGINS=1 tells more";
}

void forward(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        if (passThrough)
            forward(type, context, text);
        std::fprintf(stderr, "%s\n", noDisplayLine().c_str());
        // _Exit() runs no destructors and need not flush streams; messages still held are dropped
        // with the process.
        std::fflush(stderr);
        // Still inside the application object's constructor: nothing may be destroyed now.
        std::_Exit(1);
    }
    if (passThrough) {
        forward(type, context, text);
        return;
    }
    // A std::string cannot be built from a null pointer, so null becomes empty here and the
    // destructor turns it back.
    held.push_back({type, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

} // namespace

DisplayGuard::DisplayGuard()
{
    passThrough = qEnvironmentVariableIsSet("QT_DEBUG_PLUGINS");
    previousHandler = qInstallMessageHandler(onMessage);
}

DisplayGuard::~DisplayGuard()
{
    // Restored before the replay, so that a message logged meanwhile cannot grow the vector being
    // iterated.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &m : held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        forward(m.type, context, m.text);
    }
    held.clear();
}

} // namespace mirvane
