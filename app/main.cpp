#include "app/application.h"
#include "ui/Unit1.h"

int main(int argc, char **argv)
{
    mirvane::Application app(argc, argv);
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
