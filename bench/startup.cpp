// Start-up of the real program against a bare Qt Widgets program of the same window size and
// about as many controls, both started alternately on one private Xvfb display with openbox.
// Three figures, each against the bare program:
//   - exec to map: from the start of the process until the window manager maps its frame;
//   - exec to visually complete: until the first frame on the screen that has at least 99.5 %
//     of the pixels of the settled window (the window as it stands once nothing changes any
//     more), the moment a user sees the window ready;
//   - resident memory 3 s after the start (VmRSS).
// A bare window maps before Qt has loaded any font (it needs none to lay out fixed geometries)
// and pays for the font set-up before its first frame, so the second figure is the one a user
// sees. Times are compared as the ratio of the medians, memory as the difference of the medians.
//
//   bench_startup [--runs N] [--memory-runs N] [--app PATH] [--bare PATH]
//                 [--same-as PATH] [--save-settled DIR]
//
// --same-as starts a second build of the program and checks that its settled window is the
// same as the app's, byte for byte (exit code 1 if not); --save-settled writes the settled
// windows as PPM pictures into DIR.

#include "bench/measure.h"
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
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using mirvane::bench::median;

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

constexpr int kClientWidth = 851;
constexpr int kClientHeight = 481;
constexpr std::size_t kClientPixels = std::size_t{kClientWidth} * kClientHeight;

// The client area as it stands on the screen, one 0xRRGGBB value a pixel, row by row.
using Picture = std::vector<uint32_t>;

// The program's own window inside a frame: the window of the main window's size.
std::optional<xcb_window_t> findClient(xcb_connection_t *c, xcb_window_t window, int depth = 0)
{
    auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry != nullptr) {
        const bool match = geometry->width == kClientWidth && geometry->height == kClientHeight;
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

// Reads the client area from the root window, that is what the screen shows there.
std::optional<Picture> grab(xcb_connection_t *c, xcb_window_t root, int x, int y)
{
    auto *image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), kClientWidth, kClientHeight, ~0u),
        nullptr);
    if (image == nullptr)
        return std::nullopt;
    std::optional<Picture> picture;
    if (static_cast<std::size_t>(xcb_get_image_data_length(image)) >= kClientPixels * 4) {
        const uint8_t *d = xcb_get_image_data(image);
        picture.emplace(kClientPixels);
        for (std::size_t i = 0; i < kClientPixels; ++i, d += 4) // BGRX
            (*picture)[i] = (uint32_t{d[2]} << 16) | (uint32_t{d[1]} << 8) | d[0];
    }
    std::free(image);
    return picture;
}

std::size_t samePixels(const Picture &a, const Picture &b)
{
    std::size_t same = 0;
    for (std::size_t i = 0; i < kClientPixels; ++i)
        same += a[i] == b[i] ? 1u : 0u;
    return same;
}

void savePpm(const std::filesystem::path &path, const Picture &picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kClientWidth << ' ' << kClientHeight << "\n255\n";
    for (const uint32_t p : picture) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        out.write(rgb, 3);
    }
    if (!out)
        fail("cannot write " + path.string());
}

// The resident memory of a process in bytes, from its status file.
std::optional<double> residentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kib = 0;
            if (fields >> kib)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

struct Started
{
    pid_t pid = -1;
    Clock::time_point start;
    double mapped = 0; // seconds until the window manager's frame is mapped
    int x = 0, y = 0;  // the client area's place on the root
};

// Starts a program and waits until its window appears on the root: the window manager's frame,
// mapped once the program has mapped its window. The process is left running.
std::optional<Started> startProgram(Display &display, const std::string &program,
                                    const std::vector<std::string> &env)
{
    xcb_connection_t *c = display.connection;
    drain(c);
    Started started;
    started.start = Clock::now();
    started.pid = spawn({program}, env);
    const auto deadline = started.start + std::chrono::seconds(60);
    xcb_window_t frame = 0;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (frame == 0 && Clock::now() < deadline) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (event == nullptr) {
            if (xcb_connection_has_error(c))
                fail("lost the X connection");
            if (waitpid(started.pid, nullptr, WNOHANG) == started.pid) {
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
                started.mapped =
                    std::chrono::duration<double>(Clock::now() - started.start).count();
            }
        }
        std::free(event);
    }
    const std::optional<xcb_window_t> client =
        frame != 0 ? findClient(c, frame) : std::optional<xcb_window_t>();
    xcb_translate_coordinates_reply_t *origin = nullptr;
    if (client)
        origin = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, *client, display.root, 0, 0), nullptr);
    if (origin == nullptr) {
        terminate(started.pid);
        std::fprintf(stderr, "bench_startup: %s showed no window of %d x %d\n", program.c_str(),
                     kClientWidth, kClientHeight);
        return std::nullopt;
    }
    started.x = origin->dst_x;
    started.y = origin->dst_y;
    std::free(origin);
    return started;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts a program and waits until its window has settled: at least a second after the map, and
// the screen has not changed for half a second. Returns the settled client area.
std::optional<Picture> settledWindow(Display &display, const std::string &program,
                                     const std::vector<std::string> &env)
{
    const std::optional<Started> started = startProgram(display, program, env);
    if (!started)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::optional<Picture> last;
    auto lastChange = Clock::now();
    const auto earliest = lastChange + std::chrono::seconds(1);
    while (Clock::now() < deadline) {
        std::optional<Picture> now = grab(display.connection, display.root, started->x, started->y);
        if (!now)
            break;
        if (!last || *now != *last) {
            last = std::move(now);
            lastChange = Clock::now();
        } else if (Clock::now() >= earliest &&
                   Clock::now() - lastChange >= std::chrono::milliseconds(500)) {
            terminate(started->pid);
            return last;
        }
        usleep(50000);
    }
    terminate(started->pid);
    std::fprintf(stderr, "bench_startup: the window of %s did not settle\n", program.c_str());
    return std::nullopt;
}

struct StartTimes
{
    double mapped;   // seconds until the window manager's frame is mapped
    double complete; // seconds until the screen shows 99.5 % of the settled window's pixels
};

// Starts a program and times the map and the first visually complete frame.
std::optional<StartTimes> timeStart(Display &display, const std::string &program,
                                    const Picture &settled, const std::vector<std::string> &env)
{
    const std::optional<Started> started = startProgram(display, program, env);
    if (!started)
        return std::nullopt;
    // 99.5 % of the pixels, rounded up.
    const std::size_t enough = (kClientPixels * 995 + 999) / 1000;
    const auto deadline = started->start + std::chrono::seconds(60);
    std::optional<StartTimes> times;
    while (!times && Clock::now() < deadline) {
        const std::optional<Picture> now =
            grab(display.connection, display.root, started->x, started->y);
        if (!now)
            break;
        if (samePixels(*now, settled) >= enough)
            times = StartTimes{started->mapped, secondsSince(started->start)};
    }
    terminate(started->pid);
    return times;
}

// Starts a program, waits until 3 s after its start and reads its resident memory.
std::optional<double> residentAfterStart(Display &display, const std::string &program,
                                         const std::vector<std::string> &env)
{
    const std::optional<Started> started = startProgram(display, program, env);
    if (!started)
        return std::nullopt;
    std::this_thread::sleep_until(started->start + std::chrono::seconds(3));
    const std::optional<double> bytes = residentBytes(started->pid);
    terminate(started->pid);
    return bytes;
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
    int memoryRuns = 5;
    std::string app = MIRVANE_PROGRAM;
    std::string bare = BARE_PROGRAM;
    std::string sameAs;
    std::string saveSettled;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--memory-runs" && i + 1 < argc)
            memoryRuns = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--app" && i + 1 < argc)
            app = argv[++i];
        else if (arg == "--bare" && i + 1 < argc)
            bare = argv[++i];
        else if (arg == "--same-as" && i + 1 < argc)
            sameAs = argv[++i];
        else if (arg == "--save-settled" && i + 1 < argc)
            saveSettled = argv[++i];
        else
            fail("usage: bench_startup [--runs N] [--memory-runs N] [--app PATH] [--bare PATH] "
                 "[--same-as PATH] [--save-settled DIR]");
    }

    char pattern[] = "/tmp/mirvane-bench-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("cannot make a temporary folder");
    const std::filesystem::path home = pattern;
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::create_directories(home / "tmp");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);

    std::vector<double> appMapped, bareMapped, appComplete, bareComplete, appMemory, bareMemory;
    std::optional<std::size_t> sameAsDiffering;
    {
        Display display;
        startDisplay(display, privateEnvironment(home, {}));
        const std::vector<std::string> env = privateEnvironment(home, display.name);

        // One unmeasured start of each fills the file caches and the font caches in HOME, and
        // shows what each window looks like once it has settled.
        const std::optional<Picture> appSettled = settledWindow(display, app, env);
        const std::optional<Picture> bareSettled = settledWindow(display, bare, env);
        if (!appSettled || !bareSettled)
            fail("a program did not show its window");
        if (!saveSettled.empty()) {
            std::filesystem::create_directories(saveSettled);
            savePpm(std::filesystem::path(saveSettled) / "mirvane.ppm", *appSettled);
            savePpm(std::filesystem::path(saveSettled) / "bare.ppm", *bareSettled);
        }
        if (!sameAs.empty()) {
            const std::optional<Picture> other = settledWindow(display, sameAs, env);
            if (!other)
                fail("the program to compare with did not show its window");
            if (!saveSettled.empty())
                savePpm(std::filesystem::path(saveSettled) / "same-as.ppm", *other);
            sameAsDiffering = kClientPixels - samePixels(*appSettled, *other);
        }

        // Alternating which goes first cancels any drift of the machine's load over the run.
        for (int i = 0; i < runs; ++i) {
            const bool appFirst = i % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool isApp = (k == 0) == appFirst;
                const auto t =
                    timeStart(display, isApp ? app : bare, isApp ? *appSettled : *bareSettled, env);
                if (!t)
                    fail("a program did not show its window");
                (isApp ? appMapped : bareMapped).push_back(t->mapped);
                (isApp ? appComplete : bareComplete).push_back(t->complete);
            }
        }
        for (int i = 0; i < memoryRuns; ++i) {
            const bool appFirst = i % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool isApp = (k == 0) == appFirst;
                const auto bytes = residentAfterStart(display, isApp ? app : bare, env);
                if (!bytes)
                    fail("a program did not show its window");
                (isApp ? appMemory : bareMemory).push_back(*bytes);
            }
        }
    }
    std::filesystem::remove_all(home);

    std::printf("start-up of mirvane against a bare Qt window of 128 controls, %d runs each, "
                "interleaved\n",
                runs);
    const auto reportTime = [](const char *what, const std::vector<double> &a,
                               const std::vector<double> &b, double target) {
        const double ratio = median(a) / median(b);
        std::printf("  %-26s bare median %6.1f ms, mirvane median %6.1f ms, ratio %.2f "
                    "(target at most %.2f: %s)\n",
                    what, median(b) * 1e3, median(a) * 1e3, ratio, target,
                    ratio <= target ? "met" : "NOT met");
    };
    reportTime("exec to map:", appMapped, bareMapped, 1.2);
    reportTime("exec to visually complete:", appComplete, bareComplete, 1.1);
    if (memoryRuns > 0) {
        constexpr double kMiB = 1024.0 * 1024.0;
        const double difference = (median(appMemory) - median(bareMemory)) / kMiB;
        std::printf("  %-26s bare median %6.1f MiB, mirvane median %6.1f MiB, difference %+.2f "
                    "MiB (target at most +1.50 MiB: %s; %d runs each)\n",
                    "resident memory after 3 s:", median(bareMemory) / kMiB,
                    median(appMemory) / kMiB, difference, difference <= 1.5 ? "met" : "NOT met",
                    memoryRuns);
    }
    if (sameAsDiffering) {
        std::printf("  settled window the same as that of %s: %s\n", sameAs.c_str(),
                    *sameAsDiffering == 0
                        ? "yes, byte for byte"
                        : ("NO, " + std::to_string(*sameAsDiffering) + " pixels differ").c_str());
        if (*sameAsDiffering != 0)
            return 1;
    }
    return 0;
}
