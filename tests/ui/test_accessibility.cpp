// What assistive technology reads of the main window's controls, and what it can do with them,
// through Qt's accessibility interfaces (the same ones the AT-SPI bridge serves).

#include "ui/Unit1.h"
#include "ui/widget_accessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace mirvane;

namespace {

QAccessibleInterface *accessible(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

QString nameOf(QWidget *w)
{
    return accessible(w)->text(QAccessible::Name);
}

QVariant valueOf(QWidget *w)
{
    QAccessibleValueInterface *value = accessible(w)->valueInterface();
    return value ? value->currentValue() : QVariant();
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> form;

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void colourText_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("big swatch") << 12005866 << QStringLiteral("R 234, G 49, B 183");
        QTest::newRow("black") << 0 << QStringLiteral("R 0, G 0, B 0");
        QTest::newRow("white") << 16777215 << QStringLiteral("R 255, G 255, B 255");
    }
    void colourText()
    {
        QFETCH(int, colour);
        QFETCH(QString, text);
        QCOMPARE(mirvane::colourText(colour), text);
    }

    // Every control a user can reach or read has a role and a name; captions are the names.
    void controlsHaveNamesAndRoles()
    {
        struct Row
        {
            QWidget *w;
            QAccessible::Role role;
            QString name;
        };
        const Row rows[] = {
            {form->Button1, QAccessible::Button, QStringLiteral("ОТКРЫТЬ")},
            {form->Button2, QAccessible::Button, QStringLiteral("ПАЛИТРА")},
            {form->Button3, QAccessible::Button, QStringLiteral("СОХРАНИТЬ")},
            {form->Button4, QAccessible::Button, QStringLiteral("СПРАВКА")},
            {form->Button5, QAccessible::Button, QStringLiteral("СОХРАНИТЬ")},
            {form->Label7, QAccessible::StaticText, QStringLiteral("СОСТАВЛЯЮЩИЕ ЦВЕТА")},
            {form->Label8, QAccessible::StaticText, QStringLiteral("СМЕШИВАНИЕ КРАСОК")},
            {form->Label1, QAccessible::StaticText, QStringLiteral("127")},
            {form->Image1, QAccessible::Graphic, QStringLiteral("Фотография")},
            {form->Image2, QAccessible::Button, QStringLiteral("Полоса цвета")},
            {form->Panel8, QAccessible::Button, QStringLiteral("Большой образец")},
            {form->Panel15, QAccessible::Button, QStringLiteral("Цвет из составляющих")},
            {form->Panel16, QAccessible::Button, QStringLiteral("Смешанный цвет")},
            {form->Panel10, QAccessible::Button, QStringLiteral("Цвет: краска 1")},
            {form->Panel6, QAccessible::Button, QStringLiteral("Цвет: краска 4")},
            {form->shelfSwatches[0], QAccessible::Button, QStringLiteral("Образец 1")},
            {form->shelfSwatches[20], QAccessible::Button, QStringLiteral("Образец 21")},
            {form->ScrollBar1, QAccessible::Slider, QStringLiteral("Ползунок: красный")},
            {form->ScrollBar3, QAccessible::Slider, QStringLiteral("Ползунок: синий")},
            {form->ScrollBar7, QAccessible::Slider, QStringLiteral("Ползунок: краска 4")},
            {form->Gauge2, QAccessible::ProgressBar, QStringLiteral("Уровень: зелёный")},
            {form->Gauge5, QAccessible::ProgressBar, QStringLiteral("Доля: краска 2")},
        };
        for (const Row &row : rows) {
            QAccessibleInterface *a = accessible(row.w);
            QVERIFY2(a != nullptr, qPrintable(row.w->objectName()));
            QCOMPARE(a->role(), row.role);
            QCOMPARE(a->text(QAccessible::Name), row.name);
        }
        QCOMPARE(accessible(form.get())->text(QAccessible::Name), QStringLiteral("Mirvane"));
        QCOMPARE(accessible(form.get())->role(), QAccessible::Window);
        QVERIFY(!accessible(form->Image1)->text(QAccessible::Description).isEmpty());

        // No control of the kinds a user works with is left without a name, and no two share
        // one but the two save buttons.
        QStringList names;
        for (QWidget *w : form->findChildren<QWidget *>()) {
            if (!qobject_cast<SwatchPanel *>(w) && !qobject_cast<ScrollBarControl *>(w) &&
                !qobject_cast<BarGauge *>(w) && !qobject_cast<FormButton *>(w))
                continue;
            QVERIFY2(!nameOf(w).isEmpty(), qPrintable(w->objectName()));
            names << nameOf(w);
        }
        QCOMPARE(names.size(), 5 + 7 + 7 + 29);
        names.removeOne(QStringLiteral("СОХРАНИТЬ"));
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }

    void swatchesReportTheirColour()
    {
        QCOMPARE(accessible(form->Panel8)->text(QAccessible::Description),
                 QStringLiteral("R 234, G 49, B 183"));
        QCOMPARE(accessible(form->shelfSwatches[0])->text(QAccessible::Description),
                 QStringLiteral("R 0, G 153, B 125"));
        QCOMPARE(accessible(form->Panel15)->text(QAccessible::Description),
                 QStringLiteral("R 127, G 127, B 127"));
    }

    // Pressing a swatch through its action carries colours as a click does.
    void swatchPressCarriesTheColour()
    {
        QAccessibleActionInterface *shelf1 = accessible(form->shelfSwatches[0])->actionInterface();
        QVERIFY(shelf1 != nullptr);
        QCOMPARE(shelf1->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        shelf1->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(form->workbench().CarryIndicator());
        QVERIFY(form->Label9->isVisible());
        accessible(form->shelfSwatches[15])
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!form->workbench().CarryIndicator());
        QCOMPARE(accessible(form->shelfSwatches[15])->text(QAccessible::Description),
                 QStringLiteral("R 0, G 153, B 125"));
    }

    // A slider reads as the number its label shows (the component or weight it sets, more is
    // up), not as the bar's inverted position: at start a component slider stands at position
    // 127, one below what its label's 127 would give. Its range and steps are in the same
    // sense, and a reader hears each change of the number, also one that moves no position
    // (the end of an action that the number trailed).
    void slidersAndGaugesReportTheirValues()
    {
        QCOMPARE(form->ScrollBar1->value(), 127);
        QCOMPARE(valueOf(form->ScrollBar1).toInt(), 127);
        QCOMPARE(accessible(form->ScrollBar1)->text(QAccessible::Value), QStringLiteral("127"));
        QCOMPARE(valueOf(form->ScrollBar4).toInt(), 50);
        QCOMPARE(valueOf(form->Gauge1).toInt(), 127);
        QCOMPARE(valueOf(form->Gauge7).toInt(), 50);
        for (ScrollBarControl *slider : {form->ScrollBar1, form->ScrollBar7}) {
            QAccessibleValueInterface *range = accessible(slider)->valueInterface();
            QCOMPARE(range->minimumValue().toInt(), 0);
            QCOMPARE(range->minimumStepSize().toInt(), 1);
        }
        QCOMPARE(accessible(form->ScrollBar1)->valueInterface()->maximumValue().toInt(), 255);
        QCOMPARE(accessible(form->ScrollBar4)->valueInterface()->maximumValue().toInt(), 100);
        QCOMPARE(accessible(form->Gauge4)->valueInterface()->maximumValue().toInt(), 100);

        form->ShowComponents(makeColor(86, 52, 18));
        QCOMPARE(valueOf(form->ScrollBar1).toInt(), 86);
        QCOMPARE(valueOf(form->ScrollBar2).toInt(), 52);
        QCOMPARE(valueOf(form->Gauge3).toInt(), 18);

        // A step up and its end: the number trails the bar by one step, and so does the value.
        form->ScrollBar1->setFocus();
        QTest::keyPress(form->ScrollBar1, Qt::Key_Up);
        QCOMPARE(valueOf(form->ScrollBar1).toInt(), 86);
        QTest::keyRelease(form->ScrollBar1, Qt::Key_Up);
        QCOMPARE(valueOf(form->ScrollBar1).toInt(), 87);
        QCOMPARE(valueOf(form->ScrollBar1).toInt(), form->Label1->text().toInt());

        QTest::keyClick(form->ScrollBar5, Qt::Key_Down);
        QCOMPARE(valueOf(form->ScrollBar5).toInt(), form->Label5->text().toInt());
        QCOMPARE(valueOf(form->ScrollBar5).toInt(), 49);
    }

    // Both save buttons read "СОХРАНИТЬ"; their descriptions say which colour each saves.
    void saveButtonsSayWhatTheySave()
    {
        const QString strip = accessible(form->Button3)->text(QAccessible::Description);
        const QString big = accessible(form->Button5)->text(QAccessible::Description);
        QVERIFY(strip.contains(QStringLiteral("полосы")));
        QVERIFY(big.contains(QStringLiteral("большого образца")));
        QCOMPARE(form->Button3->text(), QStringLiteral("СОХРАНИТЬ"));
        QCOMPARE(form->Button5->text(), QStringLiteral("СОХРАНИТЬ"));
    }

    // Setting a slider's value from assistive technology is one whole action of the user's:
    // gauge, label and colours follow.
    void settingASliderActsLikeTheUser()
    {
        accessible(form->ScrollBar1)->valueInterface()->setCurrentValue(200);
        QCOMPARE(form->ScrollBar1->value(), 55);
        QCOMPARE(form->Label1->text(), QStringLiteral("200"));
        QCOMPARE(form->Gauge1->progress(), 200);
        QCOMPARE(form->workbench().ComponentColor(), makeColor(200, 127, 127));
        QCOMPARE(accessible(form->Panel15)->text(QAccessible::Description),
                 QStringLiteral("R 200, G 127, B 127"));

        accessible(form->ScrollBar5)->valueInterface()->setCurrentValue(80);
        QCOMPARE(form->Label5->text(), QStringLiteral("80"));
        QCOMPARE(form->Gauge5->progress(), 80);
        QCOMPARE(form->workbench().Mixer().PaintWeight(2), 80);
        QCOMPARE(form->workbench().MixedColor(), form->Panel16->color());
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
