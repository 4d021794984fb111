/*
 * Checks how a colour travels between the swatches of a workbench, one click at a time. A click
 * gives the swatch's colour to be carried, takes the carried colour into the swatch, or does
 * nothing, depending on the swatch's role and on whether a colour is carried. A colour put down on
 * a paint goes on to the mixer and so changes the active paint and the mixed colour too. One table
 * holds the rule for each role, and the other tests follow short sequences of clicks and setters,
 * each on a workbench of its own.
 */
#include "colour/workbench.h"

#include <QTest>

using namespace mirvane;

// Test tables store their cells by meta type, so a type used for a column has to have one.
Q_DECLARE_METATYPE(SwatchRef)
Q_DECLARE_METATYPE(ClickOutcome)

class TestWorkbench : public QObject
{
    Q_OBJECT

private slots:
    void initialState()
    {
        Workbench wb;
        QVERIFY(!wb.IsCarrying());
        QVERIFY(!wb.CarryIndicator());
        QCOMPARE(wb.StripColor(), clWhite);
        QCOMPARE(wb.ComponentColor(), TColor{8355711});
        // R 207, G 158, B 143 is what the mixer gives for the starting paints with paint 4 active,
        // although no paint counts as active yet.
        QCOMPARE(wb.MixedColor(), TColor{9412303});
        QCOMPARE(wb.BigSwatchColor(), TColor{12005866});
        QCOMPARE(wb.ShelfColor(1), TColor{8231168});
        QCOMPARE(wb.ShelfColor(14), TColor{8405315});
        QCOMPARE(wb.ShelfColor(15), clBlack);
        QCOMPARE(wb.ShelfColor(21), clWhite);
        QCOMPARE(wb.Mixer().ActivePaint(), 0);
        QVERIFY(!wb.OpenFromDrop);
        QVERIFY(wb.DroppedFileName.empty());
    }

    // What one click does, per role, while idle and while carrying red.
    void roleRules_data()
    {
        QTest::addColumn<SwatchRef>("swatch");
        QTest::addColumn<bool>("carrying");
        QTest::addColumn<ClickOutcome>("outcome");
        QTest::addColumn<bool>("carryingAfter");
        QTest::addColumn<TColor>("heldAfter");
        // The parameter types fix each cell's type before it enters the row, where it has to match
        // its column; a bare number such as 8355711 becomes a TColor here.
        const auto add = [](const char *name, SwatchRef s, bool carrying, ClickOutcome o,
                            bool after, TColor held) {
            QTest::newRow(name) << s << carrying << o << after << held;
        };
        add("strip idle", SwatchRef::strip(), false, ClickOutcome::Gave, true, clWhite);
        // The strip only gives: its white replaces the red being carried instead of the red being
        // put down.
        add("strip carrying replaces", SwatchRef::strip(), true, ClickOutcome::Gave, true, clWhite);
        add("component idle", SwatchRef::componentSwatch(), false, ClickOutcome::Gave, true,
            8355711);
        // Where nothing is carried afterwards, the held colour of 0 is only a filler that the test
        // does not compare.
        add("component carrying", SwatchRef::componentSwatch(), true, ClickOutcome::Took, false, 0);
        add("mixed idle", SwatchRef::mixedSwatch(), false, ClickOutcome::Gave, true, 9412303);
        // The mixed colour is a result and cannot be overwritten, so the click is ignored and the
        // red stays in hand.
        add("mixed carrying", SwatchRef::mixedSwatch(), true, ClickOutcome::Nothing, true, clRed);
        // A paint is the reverse of the strip: it takes a colour but gives none.
        add("paint idle", SwatchRef::paint(2), false, ClickOutcome::Nothing, false, 0);
        add("paint carrying", SwatchRef::paint(2), true, ClickOutcome::Took, false, 0);
        add("big idle", SwatchRef::bigSwatch(), false, ClickOutcome::Gave, true, 12005866);
        add("big carrying", SwatchRef::bigSwatch(), true, ClickOutcome::Took, false, 0);
        add("shelf idle", SwatchRef::shelf(3), false, ClickOutcome::Gave, true, 11913596);
        add("shelf carrying", SwatchRef::shelf(3), true, ClickOutcome::Took, false, 0);
    }
    void roleRules()
    {
        QFETCH(SwatchRef, swatch);
        QFETCH(bool, carrying);
        QFETCH(ClickOutcome, outcome);
        QFETCH(bool, carryingAfter);
        QFETCH(TColor, heldAfter);
        Workbench wb;
        if (carrying)
            wb.PickUp(clRed);
        // Read before the click, as the last check needs the old colour for swatches that must not
        // change.
        const TColor before = wb.SwatchColor(swatch);
        QCOMPARE(wb.ClickSwatch(swatch), outcome);
        QCOMPARE(wb.IsCarrying(), carryingAfter);
        QCOMPARE(wb.CarryIndicator(), carryingAfter);
        // HeldColor is dereferenced only while something is carried, since otherwise it has no
        // colour to give.
        if (carryingAfter)
            QCOMPARE(*wb.HeldColor(), heldAfter);
        // A put-down gives the swatch the carried colour; anything else leaves it alone.
        QCOMPARE(wb.SwatchColor(swatch), outcome == ClickOutcome::Took ? clRed : before);
    }

    void putDownCopies()
    {
        Workbench wb;
        QCOMPARE(wb.ClickSwatch(SwatchRef::shelf(1)), ClickOutcome::Gave);
        QCOMPARE(wb.ClickSwatch(SwatchRef::shelf(16)), ClickOutcome::Took);
        QCOMPARE(wb.ShelfColor(16), TColor{8231168});
        // The swatch that gave the colour keeps it, so both places now show the same one.
        QCOMPARE(wb.ShelfColor(1), TColor{8231168});
        QVERIFY(!wb.CarryIndicator());
    }

    void pickUpAndPutBackIsNoChange()
    {
        Workbench wb;
        // Picking up leaves the colour in the swatch, and the second click puts the same value
        // back and ends the carry.
        wb.ClickSwatch(SwatchRef::bigSwatch());
        wb.ClickSwatch(SwatchRef::bigSwatch());
        QCOMPARE(wb.BigSwatchColor(), TColor{12005866});
        QVERIFY(!wb.IsCarrying());
    }

    void mixedSwatchKeepsTheCarry()
    {
        Workbench wb;
        wb.ClickSwatch(SwatchRef::shelf(15));
        // Does nothing and in particular does not drop the black picked up from shelf 15, which
        // the big swatch takes next.
        wb.ClickSwatch(SwatchRef::mixedSwatch());
        QCOMPARE(wb.ClickSwatch(SwatchRef::bigSwatch()), ClickOutcome::Took);
        QCOMPARE(wb.BigSwatchColor(), clBlack);
    }

    void putDownOnPaintMixesWithThatPaintActive()
    {
        Workbench wb;
        wb.ClickSwatch(SwatchRef::strip()); // white
        QCOMPARE(wb.ClickSwatch(SwatchRef::paint(2)), ClickOutcome::Took);
        QCOMPARE(wb.Mixer().PaintColor(2), clWhite);
        QCOMPARE(wb.Mixer().ActivePaint(), 2);
        PaintMixer expected;
        // A separate mixer given the same colour directly must agree. The other paints make 190,
        // 124, 192 at weight 150, and white at 50 turns that into 206, 157, 208.
        QCOMPARE(wb.MixedColor(), expected.SetPaintColor(2, clWhite));
        QCOMPARE(wb.Mixer().PaintWeight(2), 50);
    }

    void everyColourCanBeCarried_data()
    {
        QTest::addColumn<TColor>("color");
        QTest::newRow("300: R 44 G 1 B 0") << TColor{300};
        // Black has all three channels at 0 and must still count as a carried colour, not as empty
        // hands.
        QTest::newRow("black") << clBlack;
        QTest::newRow("white") << clWhite;
    }
    void everyColourCanBeCarried()
    {
        QFETCH(TColor, color);
        Workbench wb;
        wb.SetStripColor(color);
        wb.ClickSwatch(SwatchRef::strip());
        QVERIFY(wb.IsCarrying());
        QVERIFY(wb.CarryIndicator());
        QCOMPARE(wb.ClickSwatch(SwatchRef::paint(1)), ClickOutcome::Took);
        QCOMPARE(wb.Mixer().PaintColor(1), color);
        QVERIFY(!wb.CarryIndicator());
    }

    void allWeightsZeroGivesBlackToPickUp()
    {
        Workbench wb;
        for (int n = 1; n <= 4; ++n)
            wb.SetPaintWeight(n, 0);
        QCOMPARE(wb.MixedColor(), clBlack);
        // The black of an empty mix is picked up like any other colour.
        wb.ClickSwatch(SwatchRef::mixedSwatch());
        QCOMPARE(*wb.HeldColor(), clBlack);
    }

    void settersLeaveTheCarryAlone()
    {
        Workbench wb;
        wb.ClickSwatch(SwatchRef::shelf(4));
        wb.SetStripColor(clBlue);
        wb.SetComponentColor(clRed);
        wb.SetPaintWeight(1, 10);
        // The component swatch was set to red in the meantime, but it takes the colour picked up
        // from shelf 4 before the setters ran.
        QCOMPARE(wb.ClickSwatch(SwatchRef::componentSwatch()), ClickOutcome::Took);
        QCOMPARE(wb.ComponentColor(), TColor{2313969});
        QCOMPARE(wb.StripColor(), clBlue);
    }
};

// No application object is created, so the workbench has to work without one.
QTEST_APPLESS_MAIN(TestWorkbench)
#include "test_workbench.moc"
