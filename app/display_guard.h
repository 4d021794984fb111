#pragma once

// Without a display to connect to, Qt's platform plugin fails inside the application object's
// constructor, and Qt ends the program with qFatal(): an abort and a core dump after a page of
// advice meant for developers. While a DisplayGuard lives, that failure becomes one line on
// standard error and exit status 1. Other messages of that time are held back and passed on
// when the guard goes, in their order; with QT_DEBUG_PLUGINS set everything passes at once.

namespace mirvane {

class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
};

} // namespace mirvane
