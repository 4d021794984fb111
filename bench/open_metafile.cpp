// How fast metafiles open. Each sample metafile of the shared test data is opened through
// PictureSurface::open, and so is a JPEG of the same fitted size (the metafile's own drawing,
// saved as a JPEG), in turn, round after round. Printed per file: the median milliseconds of
// both and their ratio; then the median ratio over all files and the slowest file.
// Goal: median ratio at most 2, slowest file under 200 ms.
//
// Made-up files follow that ask for as much drawing as the budget allows (full-size fills,
// large text); they show the most any file can cost before it is refused. Then the hostile
// shapes of tests/support/hostile_metafiles.h and the hostile pictures of hostile_rasters.h at
// full size, each opened in a process of its own so that its peak memory is its own: time and
// peak memory above the idle process, against the bound (1 s, 300 MB).
//
//     bench_open_metafile [FOLDER...]  (default: the shared test data's metafiles)
//     bench_open_metafile --hostile  (the hostile shapes and pictures only)
//     bench_open_metafile --write DIR  (writes the hostile shapes at full size into DIR)
//     bench_open_metafile --one FILE   (opens one file; prints milliseconds, outcome, idle KiB)
//     bench_open_metafile --repeat PATH N  (opens a file, or every metafile of a folder, N times
//                                           over, as a profiler wants it; prints the median ms)

#include "bench/measure.h"
#include "picture/fit_picture.h"
#include "picture/metafile_player.h"
#include "picture/picture_surface.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/hostile_rasters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Rounds per file: the machines these run on are shared, and a file's median of a few rounds
// moves the median over all files by a tenth from run to run.
constexpr int kRounds = 15;

bool opens(mirvane::PictureSurface &surface, const QString &path)
{
    try {
        surface.open(path);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

using mirvane::metafile::EmfRecord;
using mirvane::testing::EmfWriter;

QByteArray manyFills()
{
    EmfWriter emf;
    emf.brush(1, qRgb(0x99, 0x66, 0x33));
    for (int i = 0; i < 200000; ++i)
        emf.rectangle(0, 0, 1000, 1000);
    return emf.bytes();
}

QByteArray largeText()
{
    // A font of 900 device pixels, then long strings over the whole picture.
    EmfWriter emf;
    emf.raw(EmfRecord::ExtCreateFontIndirectW, mirvane::testing::logFont(1, -900, QString()))
        .record(EmfRecord::SelectObject, {1});
    const QString characters(64, QLatin1Char('W'));
    for (int i = 0; i < 20000; ++i)
        emf.raw(EmfRecord::ExtTextOutW, mirvane::testing::extTextOutW(-(i % 500), 0, characters));
    return emf.bytes();
}

// Region clips combined again and again, each of many small rectangles, alternately joined
// and cut: the clip grows as complex as the budget lets it.
QByteArray clipRegions()
{
    EmfWriter emf;
    for (int i = 0; i < 20000; ++i) {
        std::vector<QRect> squares;
        for (int r = 0; r < 64; ++r)
            squares.emplace_back((i * 37 + r * 151) % 990, (i * 53 + r * 97) % 990, 7, 7);
        const auto mode =
            i % 2 == 0 ? mirvane::metafile::ClipMode::Or : mirvane::metafile::ClipMode::Xor;
        emf.raw(EmfRecord::ExtSelectClipRgn,
                mirvane::testing::clipRegion(static_cast<quint32>(mode), squares));
    }
    // Something to draw through the clip.
    emf.brush(1, qRgb(0x99, 0x66, 0x33)).rectangle(0, 0, 1000, 1000);
    return emf.bytes();
}

// One polygon of points scattered far outside the picture: every edge crosses the drawing.
QByteArray scatteredPolygon()
{
    std::vector<QPoint> points;
    std::uint32_t state = 99;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state); // any 32-bit coordinate
    };
    for (int i = 0; i < 1000000; ++i) {
        const int x = next();
        points.emplace_back(x, next());
    }
    EmfWriter emf;
    emf.brush(1, qRgb(0x99, 0x66, 0x33)).points32(EmfRecord::Polygon, points);
    return emf.bytes();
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

struct HostileFile
{
    const char *name;
    QString suffix;
    QByteArray bytes;
};

// The hostile metafiles at full size, then the hostile pictures, one at a time.
void forEachHostile(const std::function<void(const HostileFile &)> &use)
{
    for (const auto &shape : mirvane::testing::hostileShapes()) {
        QByteArray bytes = shape.write(shape.fullCount);
        const QString suffix = bytes.startsWith("\x01\0\0\0") ? "emf" : "wmf";
        use({shape.name, suffix, std::move(bytes)});
    }
    for (const auto &raster : mirvane::testing::hostile::hostileRasters())
        use({raster.name, QString::fromLatin1(raster.suffix), raster.write()});
}

void writeHostile(const QString &folder)
{
    QDir().mkpath(folder);
    int index = 0;
    forEachHostile([&](const HostileFile &hostile) {
        const QString name = QStringLiteral("%1/hostile-%2.%3")
                                 .arg(folder)
                                 .arg(++index, 2, 10, QLatin1Char('0'))
                                 .arg(hostile.suffix);
        QFile file(name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(hostile.bytes);
        std::printf("%s  %s (%.1f MB)\n", qPrintable(name), hostile.name,
                    static_cast<double>(hostile.bytes.size()) / 1e6);
    });
}

// Each hostile file, opened in a child process.
void measureHostile(const char *self, const QTemporaryDir &dir)
{
    constexpr double kBoundMs = 1000;
    constexpr double kBoundMiB = 300;
    std::printf("\n%-46s %8s %9s %9s %7s %7s\n", "hostile file", "size", "open", "peak", "time",
                "memory");
    std::printf("%-46s %8s %9s %9s %7s %7s\n", "", "", "", "(+idle)", "/bound", "/bound");
    bool allWithin = true;
    forEachHostile([&](const HostileFile &hostile) {
        const QString path = dir.filePath(QStringLiteral("hostile.") + hostile.suffix);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(hostile.bytes);
        file.close();
        const double megabytes = static_cast<double>(hostile.bytes.size()) / 1e6;
        const ChildRun run = openInChild(self, path);
        if (!run.ok) {
            std::printf("%-46s %7.1fM  the opening process failed\n", hostile.name, megabytes);
            allWithin = false;
            return;
        }
        const bool within = run.ms <= kBoundMs && run.peakMiB <= kBoundMiB;
        allWithin = allWithin && within;
        std::printf("%-46s %7.1fM %7.0fms %7.0fMB %7.2f %7.2f  %s\n", hostile.name, megabytes,
                    run.ms, run.peakMiB, run.ms / kBoundMs, run.peakMiB / kBoundMiB,
                    run.opened ? "drawn" : "refused");
    });
    std::printf("every hostile file within the bound: %s\n", allWithin ? "yes" : "NO");
}

// The EMF and WMF files under folder and its subfolders, sorted.
QStringList metafilesUnder(const QString &folder)
{
    QDirIterator files(folder, {QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext())
        paths.append(files.next());
    paths.sort();
    return paths;
}

// Opens every metafile under folder and its JPEG of the same fitted size, round after round,
// and prints a row per file; returns the folder's summary line.
std::string measureFolder(mirvane::PictureSurface &surface, const QString &folder,
                          const QTemporaryDir &dir)
{
    struct Row
    {
        QString name;
        double metafile = 0;
        double jpeg = 0;
        bool opened = false;
    };
    std::vector<Row> rows;
    const QStringList paths = metafilesUnder(folder);
    if (paths.isEmpty())
        return "no metafiles under " + folder.toStdString();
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
        for (int round = 0; round < kRounds; ++round) {
            metafileTimes.push_back(millisecondsOf([&] { (void)opens(surface, path); }));
            jpegTimes.push_back(millisecondsOf([&] { (void)opens(surface, jpeg); }));
        }
        row.metafile = median(metafileTimes);
        row.jpeg = median(jpegTimes);
        rows.push_back(row);
    }

    std::printf("\n%-52s %9s %9s %7s\n", qPrintable(folder.right(52)), "metafile", "jpeg", "ratio");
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
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "%s: %zu files: median ratio %.2f (goal <= 2); slowest %s %.1f ms (goal < 200)",
                  qPrintable(folder), rows.size(), median(ratios), qPrintable(slowest->name),
                  slowest->metafile);
    return summary;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    if (first == QStringLiteral("--one") && argc > 2)
        return openOne(QString::fromLocal8Bit(argv[2]));
    if (first == QStringLiteral("--repeat") && argc > 3) {
        mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};
        const QString path = QString::fromLocal8Bit(argv[2]);
        const QStringList paths =
            QFileInfo(path).isDir() ? metafilesUnder(path) : QStringList{path};
        std::vector<double> times;
        for (int round = 0, rounds = std::max(std::atoi(argv[3]), 1); round < rounds; ++round)
            for (const QString &file : paths)
                times.push_back(millisecondsOf([&] { (void)opens(surface, file); }));
        std::printf("%.2f ms\n", median(times));
        return 0;
    }
    if (first == QStringLiteral("--write") && argc > 2) {
        writeHostile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (first == QStringLiteral("--hostile")) {
        QTemporaryDir dir;
        measureHostile(self.constData(), dir);
        return 0;
    }
    // Every other argument is a folder of metafiles, each measured and summed up on its own.
    QStringList folders;
    for (int i = 1; i < argc; ++i)
        folders.append(QString::fromLocal8Bit(argv[i]));
    if (folders.isEmpty())
        folders.append(QStringLiteral(MIRVANE_SHARED_TESTDATA "/metafiles"));
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};
    std::vector<std::string> summaries;
    for (const QString &folder : folders)
        summaries.push_back(measureFolder(surface, folder, dir));
    std::printf("\n");
    for (const std::string &summary : summaries)
        std::printf("%s\n", summary.c_str());
    std::printf("\n");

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
