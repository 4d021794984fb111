#include "app/application.h"
#include "app/display_guard.h"
#include "ui/Unit1.h"

#include <memory>

int main(int argc, char **argv)
{
    // No display: one line and exit status 1, not Qt's abort.
    auto displayGuard = std::make_unique<mirvane::DisplayGuard>();
    mirvane::Application app(argc, argv);
    displayGuard.reset();
    // Wayland compositors find the menu entry, and so the name and icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRVANE_APP_ID));
    app.quitOnTerminationSignals();
    mirvane::TForm1 form;
    form.show();
    // The window's map request is out; the fonts load while the window manager maps it, and
    // before anything draws text, which only the event loop does.
    app.loadFonts();
    return app.exec();
}
