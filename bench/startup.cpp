// Start-up time of the real program against a bare Qt Widgets program of the same window size
// and about as many controls, both started alternately on one private Xvfb display with
// openbox. Two moments are timed from the start of the process: the window is mapped, and its
// first frame is on the screen. A bare window maps before Qt has loaded any font (it needs none
// to lay out fixed geometries) and pays for the font set-up before its first frame, so the
// second figure is the one a user sees. Each is printed as the ratio of the medians.
//
//   bench_startup [--runs N] [--app PATH] [--bare PATH]

#include "wm_ready.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

// Children die with us, so an interrupted benchmark leaves no X server behind.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            int keepFd = -1, bool quiet = true)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (quiet) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void terminate(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Display
{
    std::string name;
    pid_t server = -1;
    pid_t windowManager = -1;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;

    ~Display()
    {
        if (connection != nullptr)
            xcb_disconnect(connection);
        terminate(windowManager);
        terminate(server);
    }
};

void startDisplay(Display &display, const std::vector<std::string> &env)
{
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe failed");
    display.server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            "1280x1024x24", "-nolisten", "tcp", "-noreset", "-br"},
                           env, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 20000) <= 0)
            fail("Xvfb did not start (is it installed?)");
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            fail("Xvfb did not start (is it installed?)");
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    display.name.assign(1, ':');
    display.name.append(number, 0, number.find('\n'));

    display.connection = xcb_connect(display.name.c_str(), nullptr);
    if (xcb_connection_has_error(display.connection))
        fail("cannot connect to " + display.name);
    display.root = xcb_setup_roots_iterator(xcb_get_setup(display.connection)).data->root;

    std::vector<std::string> wmEnv = env;
    wmEnv.push_back("DISPLAY=" + display.name);
    display.windowManager = spawn({"openbox", "--sm-disable"}, wmEnv);
    const std::string notReady = mirvane::testing::waitForWindowManager(
        display.connection, display.root, std::chrono::seconds(20));
    if (!notReady.empty())
        fail("openbox did not start (is it installed?): " + notReady);

    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.connection, display.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display.connection);
}

// Discards every event that has arrived so far.
void drain(xcb_connection_t *c)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);
}

struct Probe
{
    int x, y;        // in the window's client area
    uint8_t r, g, b; // the colour the finished window shows there
};

struct StartTimes
{
    double mapped; // seconds until the window manager's frame is mapped
    double drawn;  // seconds until the probe pixel shows its colour
};

uint32_t probeColour(const Probe &p)
{
    return (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
}

// The program's own window inside a frame: the window of the main window's size.
std::optional<xcb_window_t> findClient(xcb_connection_t *c, xcb_window_t window, int depth = 0)
{
    auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry != nullptr) {
        const bool match = geometry->width == 851 && geometry->height == 481;
        std::free(geometry);
        if (match)
            return window;
    }
    if (depth > 3)
        return std::nullopt;
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr)
        return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = findClient(c, children[i], depth + 1);
    std::free(tree);
    return found;
}

std::optional<uint32_t> pixelAt(xcb_connection_t *c, xcb_window_t root, int x, int y)
{
    auto *image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                    static_cast<int16_t>(x),
                                                    static_cast<int16_t>(y), 1, 1, ~0u),
                                      nullptr);
    if (image == nullptr)
        return std::nullopt;
    std::optional<uint32_t> pixel;
    if (xcb_get_image_data_length(image) >= 4) {
        const uint8_t *d = xcb_get_image_data(image);
        pixel = (uint32_t(d[2]) << 16) | (uint32_t(d[1]) << 8) | d[0]; // BGRX
    }
    std::free(image);
    return pixel;
}

// Starts a program and times two moments: its window appears on the root (the window
// manager's frame, mapped once the program has mapped its window), and its first frame is
// on the screen (the probe pixel shows its final colour).
std::optional<StartTimes> timeStart(Display &display, const std::string &program,
                                    const Probe &probe, const std::vector<std::string> &env)
{
    xcb_connection_t *c = display.connection;
    drain(c);
    const auto start = Clock::now();
    const auto since = [start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const pid_t pid = spawn({program}, env);
    const auto deadline = start + std::chrono::seconds(60);
    std::optional<StartTimes> times;
    xcb_window_t frame = 0;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (frame == 0 && Clock::now() < deadline) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (event == nullptr) {
            if (xcb_connection_has_error(c))
                fail("lost the X connection");
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "bench_startup: %s exited before it showed a window\n",
                             program.c_str());
                return std::nullopt;
            }
            poll(&pfd, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (map->override_redirect == 0) {
                frame = map->window;
                times = StartTimes{since(), 0};
            }
        }
        std::free(event);
    }
    if (times) {
        const std::optional<xcb_window_t> client = findClient(c, frame);
        xcb_translate_coordinates_reply_t *origin = nullptr;
        if (client)
            origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, *client, display.root, 0, 0), nullptr);
        if (origin == nullptr) {
            times.reset();
        } else {
            const int x = origin->dst_x + probe.x;
            const int y = origin->dst_y + probe.y;
            std::free(origin);
            while (Clock::now() < deadline && pixelAt(c, display.root, x, y) != probeColour(probe))
                usleep(500);
            if (Clock::now() < deadline)
                times->drawn = since();
            else
                times.reset();
        }
    }
    terminate(pid);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> privateEnvironment(const std::filesystem::path &home,
                                            const std::string &display)
{
    std::vector<std::string> env;
    for (const char *keep : {"PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + value);
    }
    const std::string h = home.string();
    env.insert(
        env.end(),
        {
            "HOME=" + h,
            "XDG_CONFIG_HOME=" + h + "/.config",
            "XDG_CACHE_HOME=" + h + "/.cache",
            "XDG_DATA_HOME=" + h + "/.local/share",
            "XDG_STATE_HOME=" + h + "/.local/state",
            "XDG_RUNTIME_DIR=" + h + "/runtime",
            // The programs are ended with a signal; what they leave in TMPDIR goes with HOME.
            "TMPDIR=" + h + "/tmp",
            // No session bus: neither program may reach (or start) desktop services.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + h + "/runtime/no-bus",
            "QT_QPA_PLATFORM=xcb",
            "LANG=C.UTF-8",
        });
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    return env;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    std::string app = MIRVANE_PROGRAM;
    std::string bare = BARE_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--app" && i + 1 < argc)
            app = argv[++i];
        else if (arg == "--bare" && i + 1 < argc)
            bare = argv[++i];
        else
            fail("usage: bench_startup [--runs N] [--app PATH] [--bare PATH]");
    }

    char pattern[] = "/tmp/mirvane-bench-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("cannot make a temporary folder");
    const std::filesystem::path home = pattern;
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::create_directories(home / "tmp");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);

    // A pixel of each window that only its own painting gives that colour: the centre of the
    // big swatch, and the first plain child of the bare window.
    const Probe appProbe{52, 24, 234, 49, 183};
    const Probe bareProbe{28, 31, 40, 120, 200};

    std::vector<double> appMapped, bareMapped, appDrawn, bareDrawn;
    {
        Display display;
        startDisplay(display, privateEnvironment(home, {}));
        const std::vector<std::string> env = privateEnvironment(home, display.name);

        // One unmeasured start of each fills the file caches and the font caches in HOME.
        if (!timeStart(display, app, appProbe, env) || !timeStart(display, bare, bareProbe, env))
            fail("a program did not show its window");

        // Alternating which goes first cancels any drift of the machine's load over the run.
        for (int i = 0; i < runs; ++i) {
            const bool appFirst = i % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool isApp = (k == 0) == appFirst;
                const auto t =
                    timeStart(display, isApp ? app : bare, isApp ? appProbe : bareProbe, env);
                if (!t)
                    fail("a program did not show its window");
                (isApp ? appMapped : bareMapped).push_back(t->mapped);
                (isApp ? appDrawn : bareDrawn).push_back(t->drawn);
            }
        }
    }
    std::filesystem::remove_all(home);

    std::printf("start-up of mirvane against a bare Qt window of 128 controls, %d runs each, "
                "interleaved\n",
                runs);
    const auto report = [](const char *what, const std::vector<double> &a,
                           const std::vector<double> &b) {
        const double ratio = median(a) / median(b);
        std::printf("  %-30s bare median %6.1f ms, mirvane median %6.1f ms, ratio %.2f "
                    "(target at most 1.50: %s)\n",
                    what, median(b) * 1e3, median(a) * 1e3, ratio,
                    ratio <= 1.5 ? "met" : "NOT met");
    };
    report("until the window is mapped:", appMapped, bareMapped);
    report("until its first frame shows:", appDrawn, bareDrawn);
    return 0;
}
