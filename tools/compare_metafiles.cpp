// Compares metafiles as the program shows them with reference renderings of the same files.
//
//     compare_metafiles JOBS OUTDIR
//
// Each line of JOBS: metafile<TAB>reference.png. Both are opened as the picture area opens a
// file (fitted into 351 x 270 on white); both surfaces are saved to OUTDIR as NAME.ours.png and
// NAME.ref.png. The score compares the means of 9 x 9 pixel blocks, per channel, as a share of
// what an empty white picture would score against the reference: 0 is the same, 1 as bad as
// drawing nothing; at most 0.35 counts as looking like it. A table is printed, worst last.
// tools/compare_samples.sh makes LibreOffice's references and runs this over the samples.

#include "picture/picture_surface.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBlock = 9;
constexpr double kAlike = 0.35; // a share at most this looks like the reference

QImage blank()
{
    QImage image(351, 270, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Mean absolute difference of 9 x 9 block means, per channel (0 to 255).
double blockDifference(const QImage &a, const QImage &b)
{
    double total = 0;
    int count = 0;
    for (int by = 0; by + kBlock <= a.height(); by += kBlock) {
        for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
            double sa[3] = {0, 0, 0};
            double sb[3] = {0, 0, 0};
            for (int y = by; y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    const QRgb pa = a.pixel(x, y);
                    const QRgb pb = b.pixel(x, y);
                    sa[0] += qRed(pa);
                    sa[1] += qGreen(pa);
                    sa[2] += qBlue(pa);
                    sb[0] += qRed(pb);
                    sb[1] += qGreen(pb);
                    sb[2] += qBlue(pb);
                }
            }
            for (int c = 0; c < 3; ++c)
                total += std::abs(sa[c] - sb[c]) / (kBlock * kBlock);
            count += 3;
        }
    }
    return count == 0 ? 0 : total / count;
}

struct Row
{
    QString name;
    double share = 0;
    double difference = 0;
    double milliseconds = 0;
    QString note;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_metafiles JOBS OUTDIR\n");
        return 2;
    }
    QFile jobs(QString::fromLocal8Bit(argv[1]));
    if (!jobs.open(QIODevice::ReadOnly | QIODevice::Text))
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    std::vector<Row> rows;
    QTextStream lines(&jobs);
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        Row row;
        row.name = QFileInfo(fields[0]).dir().dirName() + QLatin1Char('/') +
                   QFileInfo(fields[0]).fileName();
        const QString stem = out + QLatin1Char('/') + QFileInfo(fields[0]).dir().dirName() +
                             QLatin1String("--") + QFileInfo(fields[0]).completeBaseName();
        mirvane::PictureSurface ours(blank());
        QElapsedTimer timer;
        timer.start();
        bool opened = true;
        try {
            ours.open(fields[0]);
        } catch (const std::exception &) {
            opened = false;
        }
        row.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        mirvane::PictureSurface reference(blank());
        bool haveReference = true;
        try {
            reference.open(fields[1]);
        } catch (const std::exception &) {
            haveReference = false;
        }
        ours.image().save(stem + QLatin1String(".ours.png"));
        reference.image().save(stem + QLatin1String(".ref.png"));
        const QImage a = ours.image().convertToFormat(QImage::Format_RGB32);
        const QImage b = reference.image().convertToFormat(QImage::Format_RGB32);
        row.difference = blockDifference(a, b);
        const double empty = blockDifference(blank(), b);
        row.share = empty > 0 ? row.difference / empty : (row.difference > 0 ? 1.0 : 0.0);
        if (!opened)
            row.note = QStringLiteral("reported");
        if (!haveReference)
            row.note += QStringLiteral(" no-reference");
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row &x, const Row &y) { return x.share < y.share; });
    std::printf("%-52s %7s %7s %8s  %s\n", "file", "share", "diff", "ms", "note");
    std::vector<double> shares;
    for (const Row &row : rows) {
        std::printf("%-52s %7.3f %7.2f %8.2f  %s\n", qPrintable(row.name), row.share,
                    row.difference, row.milliseconds, qPrintable(row.note));
        if (row.note.isEmpty())
            shares.push_back(row.share);
    }
    if (!shares.empty()) {
        std::sort(shares.begin(), shares.end());
        const auto within = [&](double limit) {
            return std::count_if(shares.begin(), shares.end(),
                                 [limit](double s) { return s <= limit; });
        };
        std::printf("\ncompared %zu: median share %.3f; <= 0.3: %td; <= 0.5: %td\n", shares.size(),
                    shares[shares.size() / 2], within(0.3), within(0.5));
    }
    // A file the program reports as damaged counts as unlike its reference.
    const auto alike = std::count_if(rows.begin(), rows.end(), [](const Row &row) {
        return row.note.isEmpty() && row.share <= kAlike;
    });
    if (!rows.empty())
        std::printf("look like the reference (share <= %.2f): %td of %zu (%.1f %%)\n", kAlike,
                    alike, rows.size(),
                    100.0 * static_cast<double>(alike) / static_cast<double>(rows.size()));
    return 0;
}
