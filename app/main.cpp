#include "app/application.h"
#include "ui/Unit1.h"

int main(int argc, char **argv)
{
    mirvane::Application app(argc, argv);
    app.quitOnTerminationSignals();
    mirvane::TForm1 form;
    form.show();
    return app.exec();
}
