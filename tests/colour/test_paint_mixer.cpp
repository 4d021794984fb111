/*
 * Checks the mixing of four paints, from the ratio of two weights and a single blend step up to
 * the mixer that keeps state. Setting a paint's weight or colour makes it the active paint and
 * returns the mixed colour, while an OthersMixRecord holds the blend and total weight of the other
 * three. Those three are blended in the order of their numbers and the active paint comes last.
 * Channels are rounded after each step, so the order shows in the expected values. Each test
 * builds its own mixer.
 */
#include "colour/paint_mixer.h"
#include "tests/support/colour_text.h"

#include <QTest>

using namespace mirvane;
using mirvane::testing::rgb;

Q_DECLARE_METATYPE(Channels)
Q_DECLARE_METATYPE(OthersMixRecord)

class TestPaintMixer : public QObject
{
    Q_OBJECT

private slots:
    void mixRatio_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<double>("r");
        // The ratio is the total weight over the added one: (150 + 50) / 50 = 4.
        QTest::newRow("both positive") << 150 << 50 << 4.0;
        QTest::newRow("both positive, inexact") << 150 << 49 << 199.0 / 49.0;
        // A weight of 0 beside a positive one counts as 0.01, which avoids a division by zero: 1 +
        // 150 / 0.01 = 15001.
        QTest::newRow("added weight 0") << 150 << 0 << 15001.0;
        QTest::newRow("added weight 0, x 1") << 1 << 0 << 101.0;
        QTest::newRow("base 0, y 1") << 0 << 1 << 1.01;
        QTest::newRow("base 0, y 3") << 0 << 3 << 1.0033;
        // With base 0 the ratio is rounded to four decimals, ties to even: 0.01 / 8 = 0.00125 is
        // 12.5 units of the last place and becomes 12, hence 1.0012. The 199 / 49 above is not
        // rounded.
        QTest::newRow("base 0, y 8: 12.5 to even") << 0 << 8 << 1.0012;
        QTest::newRow("base 0, y 40: 2.5 to even") << 0 << 40 << 1.0002;
        QTest::newRow("base 0, y 50") << 0 << 50 << 1.0002;
        QTest::newRow("base 0, y 67") << 0 << 67 << 1.0001;
        QTest::newRow("base 0, y 100") << 0 << 100 << 1.0001;
        // Two zero weights count as equal, which gives 2, an even blend.
        QTest::newRow("both 0") << 0 << 0 << 2.0;
    }
    void mixRatio()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(double, r);
        // Exact equality on purpose: the ratio's last bit decides ties later on.
        QCOMPARE(mirvane::mixRatio(x, y), r);
    }

    void blendStepRoundsHalfToEven()
    {
        // 235,20,74 with 255,255,0 at 50:50 gives 245, 137.5, 37 -> 138 (even).
        QCOMPARE(BlendStep({235, 20, 74}, 50, {255, 255, 0}, 50), (Channels{245, 138, 37}));
        // 255,255,0 with 82,98,245: 168.5, 176.5, 122.5 -> 168, 176, 122.
        QCOMPARE(BlendStep({255, 255, 0}, 50, {82, 98, 245}, 50), (Channels{168, 176, 122}));
    }

    // The state at start: each paint made active with its weight unchanged.
    void startStateByActivePaint_data()
    {
        QTest::addColumn<int>("paint");
        QTest::addColumn<OthersMixRecord>("others");
        QTest::addColumn<TColor>("result");
        // Paints 2 and 3 give 168, 176, 122, and paint 4 at 100:50 makes that 197, 202, 166. Paint
        // 1 at 150:50 then gives 206.5, 156.5, 143, and both ties go to the even number below.
        QTest::newRow("paint 1") << 1 << OthersMixRecord{197, 202, 166, 150}
                                 << makeColor(206, 156, 143);
        // The weights are those of the row above, yet green and blue come out one higher, since
        // another order of blending rounds at other places.
        QTest::newRow("paint 2") << 2 << OthersMixRecord{190, 124, 192, 150}
                                 << makeColor(206, 157, 144);
        QTest::newRow("paint 3") << 3 << OthersMixRecord{248, 177, 110, 150}
                                 << makeColor(206, 157, 144);
        // 9412303 is R 207, G 158, B 143, with red in the lowest byte.
        QTest::newRow("paint 4") << 4 << OthersMixRecord{191, 125, 106, 150} << TColor{9412303};
    }
    void startStateByActivePaint()
    {
        QFETCH(int, paint);
        QFETCH(OthersMixRecord, others);
        QFETCH(TColor, result);
        PaintMixer mixer;
        mixer.Reset();
        QCOMPARE(rgb(mixer.SetPaintWeight(paint, 50)), rgb(result));
        QCOMPARE(mixer.OthersMix(paint), others);
        QCOMPARE(mixer.ActivePaint(), paint);
    }

    // Other weights with the initial colours; the weights are set on the inactive paints first
    // and the listed paint is made active last.
    void otherWeights_data()
    {
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<int>("active");
        QTest::addColumn<OthersMixRecord>("others");
        QTest::addColumn<TColor>("result");
        // The others weigh nothing but are still blended evenly, 168, 176, 122 with white giving
        // 212, 216, 188. At ratio 1.0001 they no longer show in the result, which is paint 1's own
        // colour.
        QTest::newRow("100,0,0,0") << QList<int>{100, 0, 0, 0} << 1
                                   << OthersMixRecord{212, 216, 188, 0} << TColor{4855019};
        // At ratio 1.01 the weightless others still show a little: green is (216 * 0.01 + 20) /
        // 1.01 = 21.9, so 22 and not 20.
        QTest::newRow("1,0,0,0") << QList<int>{1, 0, 0, 0} << 1 << OthersMixRecord{212, 216, 188, 0}
                                 << makeColor(235, 22, 75);
        QTest::newRow("0,1,0,0") << QList<int>{0, 1, 0, 0} << 1 << OthersMixRecord{253, 253, 5, 1}
                                 << makeColor(253, 251, 6);
        QTest::newRow("0,50,50,50")
            << QList<int>{0, 50, 50, 50} << 1 << OthersMixRecord{197, 202, 166, 150}
            << makeColor(197, 202, 166);
        QTest::newRow("49,50,50,50")
            << QList<int>{49, 50, 50, 50} << 1 << OthersMixRecord{197, 202, 166, 150}
            << makeColor(206, 157, 143);
        QTest::newRow("0,0,0,100")
            << QList<int>{0, 0, 0, 100} << 4 << OthersMixRecord{164, 118, 141, 0} << clWhite;
        // The total weight of 0 decides the result, black, although the record still holds a
        // colour.
        QTest::newRow("all zero") << QList<int>{0, 0, 0, 0} << 1
                                  << OthersMixRecord{212, 216, 188, 0} << clBlack;
    }
    void otherWeights()
    {
        QFETCH(QList<int>, weights);
        QFETCH(int, active);
        QFETCH(OthersMixRecord, others);
        QFETCH(TColor, result);
        PaintMixer mixer;
        for (int n = 1; n <= 4; ++n) {
            if (n != active)
                mixer.SetPaintWeight(n, weights[n - 1]);
        }
        QCOMPARE(rgb(mixer.SetPaintWeight(active, weights[active - 1])), rgb(result));
        QCOMPARE(mixer.OthersMix(active), others);
    }

    void dragReusesTheCachedMix()
    {
        PaintMixer mixer;
        // Builds the record for paint 1, which the next call on the same paint can use again.
        mixer.SetPaintWeight(1, 50);
        // The active paint's own weight never enters the others' mix, which stays as it was.
        QCOMPARE(rgb(mixer.SetPaintWeight(1, 49)), rgb(makeColor(206, 157, 143)));
        QCOMPARE(mixer.OthersMix(1), (OthersMixRecord{197, 202, 166, 150}));
        QCOMPARE(mixer.ActivePaint(), 1);
    }

    void switchingPaintsRebuildsWithCurrentWeights()
    {
        PaintMixer mixer;
        mixer.SetPaintWeight(1, 50);
        mixer.SetPaintWeight(2, 0);
        QCOMPARE(mixer.ActivePaint(), 2);
        // Paint 1's earlier record counted paint 2 at weight 50. Switching back has to drop it, so
        // the total becomes 100 instead of 150.
        mixer.SetPaintWeight(1, 50);
        // First step 0 + 50 with r = 1.0002: 82,98,245 over 255,255,0 nearly all paint 3.
        const Channels first = BlendStep({255, 255, 0}, 0, {82, 98, 245}, 50);
        const Channels second = BlendStep(first, 50, {255, 255, 255}, 50);
        QCOMPARE(mixer.OthersMix(1), (OthersMixRecord{second.r, second.g, second.b, 100}));
        QCOMPARE(first, (Channels{82, 98, 245}));
    }

    void colourOfActivePaintNeedsNoRebuild()
    {
        PaintMixer mixer;
        mixer.SetPaintWeight(1, 50);
        const OthersMixRecord before = mixer.OthersMix(1);
        const TColor mixed = mixer.SetPaintColor(1, clBlack);
        QCOMPARE(mixer.OthersMix(1), before);
        // Black at 150:50 takes a quarter off each channel: 147.75, 151.5, 124.5 become 148, 152,
        // 124.
        const Channels expected = BlendStep({197, 202, 166}, 150, {0, 0, 0}, 50);
        QCOMPARE(rgb(mixed), rgb(makeColor(expected.r, expected.g, expected.b)));
        QCOMPARE(mixer.PaintColor(1), clBlack);

        // A colour on another paint makes it active and rebuilds its record with paint 1 black.
        mixer.SetPaintColor(3, clWhite);
        QCOMPARE(mixer.ActivePaint(), 3);
        const Channels first = BlendStep({0, 0, 0}, 50, {255, 255, 0}, 50);
        // This white is paint 4's starting colour; the white just given to paint 3 stays out of
        // its own record. The steps give 128, 128, 0 and then 170, 170, 85.
        const Channels second = BlendStep(first, 100, {255, 255, 255}, 50);
        QCOMPARE(mixer.OthersMix(3), (OthersMixRecord{second.r, second.g, second.b, 150}));
    }

    void allZeroStillUpdatesTheCache()
    {
        PaintMixer mixer;
        for (int n = 1; n <= 4; ++n)
            mixer.SetPaintWeight(n, 0);
        QCOMPARE(mixer.ActivePaint(), 4);
        // Black is returned because nothing has weight, but the switch to paint 2 and its new
        // record must still happen, or the mixer would go on treating paint 4 as active.
        QCOMPARE(mixer.SetPaintColor(2, clRed), clBlack);
        QCOMPARE(mixer.ActivePaint(), 2);
        QCOMPARE(mixer.OthersMix(2).W, 0);
    }

    void resetForgetsCacheOnly()
    {
        PaintMixer mixer;
        mixer.SetPaintWeight(3, 10);
        mixer.Reset();
        // 0 means that no paint is active; the paints are numbered from 1 to 4.
        QCOMPARE(mixer.ActivePaint(), 0);
        QCOMPARE(mixer.OthersMix(3), OthersMixRecord{});
        // Weights and colours outlive a reset: the 10 set above stays, and paint 3 keeps its
        // starting colour, R 82, G 98, B 245.
        QCOMPARE(mixer.PaintWeight(3), 10);
        QCOMPARE(mixer.PaintColor(3), TColor{16081490});
    }
};

QTEST_APPLESS_MAIN(TestPaintMixer)
#include "test_paint_mixer.moc"
