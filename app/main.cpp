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
    return app.exec();
}
