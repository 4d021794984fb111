// How fast metafiles open. Each sample metafile of the shared test data is opened through
// PictureSurface::open, and so is a JPEG of the same fitted size (the metafile's own drawing,
// saved as a JPEG), in turn, round after round. Printed per file: the median milliseconds of
// both and their ratio; then the median ratio over all files and the slowest file.
// Goal: median ratio at most 2, slowest file under 200 ms.
//
// Made-up files follow that ask for as much drawing as the budget allows (full-size fills,
// large text); they show the most any file can cost before it is refused. Then the hostile
// shapes of tests/support/hostile_metafiles.h at full size, each opened in a process of its own
// so that its peak memory is its own: time and peak memory above the idle process, against the
// bound (1 s, 300 MB).
//
//     bench_open_metafile [FOLDER]   (default: the shared test data's metafiles)
//     bench_open_metafile --hostile  (the hostile shapes only)
//     bench_open_metafile --write DIR  (writes the hostile shapes at full size into DIR)
//     bench_open_metafile --one FILE   (opens one file; prints milliseconds, outcome, idle KiB)

#include "bench/measure.h"
#include "picture/fit_picture.h"
#include "picture/metafile_player.h"
#include "picture/picture_surface.h"
#include "tests/support/hostile_metafiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using mirvane::bench::median;
using mirvane::bench::millisecondsOf;

constexpr int Rounds = 5;

bool opens(mirvane::PictureSurface &surface, const QString &path)
{
    try {
        surface.open(path);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void put32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// An EMF of a 1000 x 1000 device whose frame is the device, with the given records.
QByteArray emfWith(const QByteArray &records, int count)
{
    QByteArray file;
    for (quint32 v : {1u, 88u, 0u, 0u, 999u, 999u, 0u, 0u, 25000u, 25000u, 0x464D4520u, 0x10000u})
        put32(file, v);
    put32(file, quint32(88 + records.size() + 20));
    put32(file, quint32(count + 2));
    put32(file, 16);
    for (quint32 v : {0u, 0u, 0u, 1000u, 1000u, 250u, 250u})
        put32(file, v);
    file += records;
    for (quint32 v : {14u, 20u, 0u, 16u, 20u})
        put32(file, v);
    return file;
}

QByteArray manyFills()
{
    QByteArray records;
    for (quint32 v : {39u, 24u, 1u, 0u, 0x00336699u, 0u, 37u, 12u, 1u})
        put32(records, v);
    const int count = 200000;
    for (int i = 0; i < count; ++i)
        for (quint32 v : {43u, 24u, 0u, 0u, 1000u, 1000u})
            put32(records, v);
    return emfWith(records, count + 2);
}

QByteArray largeText()
{
    QByteArray records;
    // A font of 900 device pixels, then long strings over the whole picture.
    put32(records, 82);
    put32(records, 8 + 4 + 92);
    put32(records, 1);
    put32(records, quint32(-900));
    for (int i = 0; i < 3; ++i)
        put32(records, 0);
    put32(records, 400);
    put32(records, 0);
    put32(records, 0);
    for (int i = 0; i < 16; ++i)
        put32(records, 0);
    for (quint32 v : {37u, 12u, 1u})
        put32(records, v);
    const int count = 20000;
    const int characters = 64;
    for (int i = 0; i < count; ++i) {
        put32(records, 84);
        put32(records, quint32(76 + characters * 2));
        for (int k = 0; k < 4; ++k)
            put32(records, 0);
        put32(records, 1);
        put32(records, 0x3F800000);
        put32(records, 0x3F800000);
        put32(records, quint32(-(i % 500)));
        put32(records, 0);
        put32(records, characters);
        put32(records, 76);
        put32(records, 0);
        for (int k = 0; k < 4; ++k)
            put32(records, 0);
        put32(records, 0);
        for (int k = 0; k < characters / 2; ++k)
            put32(records, 0x00570057); // "WW"
    }
    return emfWith(records, count + 2);
}

// Region clips combined again and again, each of many small rectangles, alternately joined
// and cut: the clip grows as complex as the budget lets it.
QByteArray clipRegions()
{
    QByteArray records;
    const int count = 20000;
    const int rects = 64;
    for (int i = 0; i < count; ++i) {
        put32(records, 75);
        put32(records, quint32(16 + 32 + rects * 16));
        put32(records, quint32(32 + rects * 16));
        put32(records, i % 2 == 0 ? 2u : 3u); // RGN_OR, RGN_XOR
        for (quint32 v : {32u, 1u, quint32(rects), quint32(rects * 16), 0u, 0u, 1000u, 1000u})
            put32(records, v);
        for (int r = 0; r < rects; ++r) {
            const int x = (i * 37 + r * 151) % 990;
            const int y = (i * 53 + r * 97) % 990;
            for (int v : {x, y, x + 7, y + 7})
                put32(records, quint32(v));
        }
    }
    // Something to draw through the clip.
    for (quint32 v :
         {39u, 24u, 1u, 0u, 0x00336699u, 0u, 37u, 12u, 1u, 43u, 24u, 0u, 0u, 1000u, 1000u})
        put32(records, v);
    return emfWith(records, count + 3);
}

// One polygon of points scattered far outside the picture: every edge crosses the drawing.
QByteArray scatteredPolygon()
{
    QByteArray records;
    for (quint32 v : {39u, 24u, 1u, 0u, 0x00336699u, 0u, 37u, 12u, 1u})
        put32(records, v);
    const quint32 points = 1000000;
    put32(records, 3);
    put32(records, 8 + 16 + 4 + points * 8);
    for (int i = 0; i < 4; ++i)
        put32(records, 0);
    put32(records, points);
    std::uint32_t state = 99;
    for (quint32 i = 0; i < 2 * points; ++i) {
        state = state * 1664525u + 1013904223u;
        put32(records, state); // any 32-bit coordinate
    }
    return emfWith(records, 3);
}

// A size of this process from /proc/self/status in KiB: "VmRSS" now, "VmHWM" at its peak. (The
// peak that wait4 reports would start from the spawning process's own.)
long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return 0;
}

// The child's side: opens one file and prints its milliseconds, whether it opened, the
// process's resident size before the open and at its peak (KiB), and the work counted.
int openOne(const QString &path)
{
    mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};
    // A first open of a small file loads what any open needs (image plugins, fonts).
    QTemporaryDir dir;
    const QString warm = dir.filePath(QStringLiteral("warm.emf"));
    QFile file(warm);
    file.open(QIODevice::WriteOnly);
    file.write(mirvane::testing::EmfWriter().rectangle(0, 0, 10, 10).bytes());
    file.close();
    (void)opens(surface, warm);
    const long idle = statusKiB("VmRSS");
    bool opened = false;
    const double ms = millisecondsOf([&] { opened = opens(surface, path); });
    const long peak = statusKiB("VmHWM");
    // The work the budget counted, from a second render at the box's size.
    unsigned long long work = 0;
    QFile source(path);
    if (source.open(QIODevice::ReadOnly))
        if (const auto metafile = mirvane::metafile::Metafile::fromBytes(source.readAll())) {
            (void)metafile->render(QSize(351, 270));
            work = metafile->lastWork();
        }
    std::printf("%.1f %d %ld %ld %llu\n", ms, opened ? 1 : 0, idle, peak, work);
    return 0;
}

struct ChildRun
{
    double ms = 0;
    bool opened = false;
    double peakMiB = 0; // above the idle process
    bool ok = false;
};

ChildRun openInChild(const char *self, const QString &path)
{
    ChildRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const QByteArray file = path.toLocal8Bit();
    std::string program = self;
    std::string flag = "--one";
    std::string name = file.toStdString();
    char *args[] = {program.data(), flag.data(), name.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    int opened = 0;
    long idle = 0;
    long peak = 0;
    if (std::sscanf(out.c_str(), "%lf %d %ld %ld", &run.ms, &opened, &idle, &peak) != 4)
        return run;
    run.opened = opened != 0;
    run.peakMiB = static_cast<double>(peak - idle) / 1024.0;
    run.ok = true;
    return run;
}

void writeHostile(const QString &folder)
{
    QDir().mkpath(folder);
    int index = 0;
    for (const auto &shape : mirvane::testing::hostileShapes()) {
        const QByteArray bytes = shape.write(shape.fullCount);
        const QString name = QStringLiteral("%1/hostile-%2.%3")
                                 .arg(folder)
                                 .arg(++index, 2, 10, QLatin1Char('0'))
                                 .arg(bytes.startsWith("\x01\0\0\0") ? "emf" : "wmf");
        QFile file(name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        std::printf("%s  %s (%.1f MB)\n", qPrintable(name), shape.name,
                    static_cast<double>(bytes.size()) / 1e6);
    }
}

// Each hostile shape at full size, opened in a child process.
void measureHostile(const char *self, const QTemporaryDir &dir)
{
    constexpr double BoundMs = 1000;
    constexpr double BoundMiB = 300;
    std::printf("\n%-46s %8s %9s %9s %7s %7s\n", "hostile file", "size", "open", "peak", "time",
                "memory");
    std::printf("%-46s %8s %9s %9s %7s %7s\n", "", "", "", "(+idle)", "/bound", "/bound");
    bool allWithin = true;
    for (const auto &shape : mirvane::testing::hostileShapes()) {
        const QByteArray bytes = shape.write(shape.fullCount);
        const QString path = dir.filePath(QStringLiteral("hostile.metafile"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        const ChildRun run = openInChild(self, path);
        if (!run.ok) {
            std::printf("%-46s %7.1fM  the opening process failed\n", shape.name,
                        static_cast<double>(bytes.size()) / 1e6);
            allWithin = false;
            continue;
        }
        const bool within = run.ms <= BoundMs && run.peakMiB <= BoundMiB;
        allWithin = allWithin && within;
        std::printf("%-46s %7.1fM %7.0fms %7.0fMB %7.2f %7.2f  %s\n", shape.name,
                    static_cast<double>(bytes.size()) / 1e6, run.ms, run.peakMiB, run.ms / BoundMs,
                    run.peakMiB / BoundMiB, run.opened ? "drawn" : "refused");
    }
    std::printf("every hostile file within the bound: %s\n", allWithin ? "yes" : "NO");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    if (first == QStringLiteral("--one") && argc > 2)
        return openOne(QString::fromLocal8Bit(argv[2]));
    if (first == QStringLiteral("--write") && argc > 2) {
        writeHostile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (first == QStringLiteral("--hostile")) {
        QTemporaryDir dir;
        measureHostile(self.constData(), dir);
        return 0;
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(MIRVANE_SHARED_TESTDATA "/metafiles");
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};

    struct Row
    {
        QString name;
        double metafile = 0;
        double jpeg = 0;
        bool opened = false;
    };
    std::vector<Row> rows;
    QDirIterator files(folder, {QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths.append(files.next());
    paths.sort();
    if (paths.isEmpty()) {
        std::printf("no metafiles under %s\n", qPrintable(folder));
        return 0;
    }
    for (const QString &path : paths) {
        Row row;
        row.name = path.mid(folder.size() + 1);
        row.opened = opens(surface, path);
        // The JPEG: this open's drawing cut to the fitted rectangle (a full-box JPEG when the
        // file is refused), so both opens draw the same number of pixels.
        QRect fitted(0, 0, 351, 270);
        if (row.opened) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const auto metafile = mirvane::metafile::Metafile::fromBytes(file.readAll());
            const auto size = metafile->pixelSize();
            const auto fit = mirvane::FitPicture(size.width, size.height, 351, 270);
            fitted = QRect(fit.x, fit.y, std::max(fit.width, 1), std::max(fit.height, 1));
        }
        const QString jpeg = dir.filePath(QStringLiteral("same-size.jpg"));
        QImage picture(fitted.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture = surface.image().copy(fitted.intersected(surface.image().rect()));
        picture = picture.scaled(fitted.size()).convertToFormat(QImage::Format_RGB32);
        picture.save(jpeg, "JPEG", 90);
        std::vector<double> metafileTimes;
        std::vector<double> jpegTimes;
        for (int round = 0; round < Rounds; ++round) {
            metafileTimes.push_back(millisecondsOf([&] { (void)opens(surface, path); }));
            jpegTimes.push_back(millisecondsOf([&] { (void)opens(surface, jpeg); }));
        }
        row.metafile = median(metafileTimes);
        row.jpeg = median(jpegTimes);
        rows.push_back(row);
    }

    std::printf("%-52s %9s %9s %7s\n", "file", "metafile", "jpeg", "ratio");
    std::vector<double> ratios;
    const Row *slowest = &rows.front();
    for (const Row &row : rows) {
        const double ratio = row.metafile / row.jpeg;
        std::printf("%-52s %8.2fms %8.2fms %7.2f%s\n", qPrintable(row.name), row.metafile, row.jpeg,
                    ratio, row.opened ? "" : "  (reported)");
        ratios.push_back(ratio);
        if (row.metafile > slowest->metafile)
            slowest = &row;
    }
    std::printf("\n%zu files: median ratio %.2f (goal <= 2); slowest %s %.1f ms (goal < 200)\n",
                rows.size(), median(ratios), qPrintable(slowest->name), slowest->metafile);

    for (const auto &[name, bytes] :
         {std::pair{"full-size fills", manyFills()}, std::pair{"large text", largeText()},
          std::pair{"region clips", clipRegions()},
          std::pair{"scattered polygon", scatteredPolygon()}}) {
        const QString path = dir.filePath(QStringLiteral("budget.emf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        bool opened = false;
        const double ms = millisecondsOf([&] { opened = opens(surface, path); });
        std::printf("made-up file of %s: %.1f ms, %s (goal < 1000 ms)\n", name, ms,
                    opened ? "opened" : "refused past the budget");
    }
    measureHostile(self.constData(), dir);
    return 0;
}
