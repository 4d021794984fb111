// What one paint-slider notification costs in the mixer: a notification on the active paint
// compared with one that switches paints (a rebuild of the cached mix: three blend steps
// instead of one). That a notification repaints only what changed is a window test
// (paintStepRepaintsOnlyWhatChanged in tests/ui/test_main_window.cpp).
//
// Run: build/bench/bench/bench_paint_notification

#include "colour/paint_mixer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirvane;

namespace {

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

int main()
{
    mixerCost();
    return 0;
}
