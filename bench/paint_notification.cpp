// What one paint-slider notification costs: which widgets repaint, and how long the mixer
// takes for a notification on the active paint compared with one that switches paints (a
// rebuild of the cached mix: three blend steps instead of one).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench/bench_paint_notification

#include "app/application.h"
#include "colour/paint_mixer.h"
#include "ui/Unit1.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMap>
#include <QPaintEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirvane;

namespace {

class PaintCounter : public QObject
{
public:
    QMap<QString, int> counts;
    QMap<QString, qint64> area;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString name = watched->objectName().isEmpty()
                                     ? QString::fromLatin1(watched->metaObject()->className())
                                     : watched->objectName();
            ++counts[name];
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            area[name] += qint64(r.width()) * r.height();
        }
        return false;
    }
};

double medianNsPerOp(const std::vector<double> &samples)
{
    std::vector<double> s = samples;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
}

void mixerCost()
{
    constexpr int kOps = 20000;
    constexpr int kRounds = 15;
    std::vector<double> sameSamples, switchSamples;
    volatile TColor sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        PaintMixer mixer;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kOps; ++i)
            sink = sink + mixer.SetPaintWeight(1, i % 101);
        sameSamples.push_back(double(t.nsecsElapsed()) / kOps);
        t.restart();
        for (int i = 0; i < kOps; ++i)
            sink = sink + mixer.SetPaintWeight(1 + i % 2, i % 101);
        switchSamples.push_back(double(t.nsecsElapsed()) / kOps);
    }
    const double same = medianNsPerOp(sameSamples);
    const double sw = medianNsPerOp(switchSamples);
    std::printf("mixer: notification on the active paint %.1f ns, with a paint switch %.1f ns, "
                "ratio %.2f (one blend step against three: ideal 0.33)\n",
                same, sw, same / sw);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    mixerCost();

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    // Make paint 1 active and let every start-up paint settle.
    form.ScrollBar4->setFocus();
    QTest::keyClick(form.ScrollBar4, Qt::Key_Down);
    QApplication::processEvents();

    PaintCounter counter;
    const auto widgets = form.findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->installEventFilter(&counter);
    form.installEventFilter(&counter);

    constexpr int kSteps = 20;
    for (int i = 0; i < kSteps; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(form.ScrollBar4, &press);
        QApplication::processEvents();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form.ScrollBar4, &release);
    QApplication::processEvents();

    std::printf("repaints during %d held-key steps of paint 1's slider and its release:\n", kSteps);
    for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
        std::printf("  %-12s %3d paint events, %8lld pixels in all\n", qPrintable(it.key()),
                    it.value(), static_cast<long long>(counter.area.value(it.key())));
    const bool whole = counter.counts.contains(QStringLiteral("Form1"));
    std::printf("the window itself repainted: %s\n", whole ? "yes" : "no");
    return whole ? 1 : 0;
}
