#pragma once

// The main window: the big swatch and the shelf along the top, the picture with its strip and
// the button row on the left, the components area in the middle and the mixing area on the
// right. Every handler does its work through the Workbench and then shows the whole state.

#include "colour/workbench.h"
#include "ui/widgets.h"

#include <QByteArray>
#include <QWidget>

#include <array>
#include <memory>

class QColorDialog;
class QLabel;

namespace mirvane {

class FileDialog;
class PictureSurface;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    [[nodiscard]] const Workbench &workbench() const { return workbench_; }
    [[nodiscard]] const PictureSurface &pictureSurface() const { return *surface_; }

    // Puts a colour's R, G and B on the components panel's labels, sliders (at 255 minus each
    // value) and gauges; changes no colour of the workbench.
    void ShowComponents(TColor c);

    // The controls, named as in the window design, by area of the window. Holder panels are
    // plain transparent widgets; a frame lies beneath the swatch it frames.

    // Top row: big swatch Panel8 in frame Shape11, its save button Button5, the carry label
    // Label9 (shown while a colour is carried).
    SwatchPanel *Panel8 = nullptr;
    FrameShape *Shape11 = nullptr;
    FormButton *Button5 = nullptr;
    QLabel *Label9 = nullptr;
    // Shelf position i (1 to 21): holder Panel(15 + 2i), frame Shape(11 + i), swatch
    // Panel(16 + 2i); each has that name as its object name.
    std::array<QWidget *, Workbench::kShelfSize> shelfHolders{};
    std::array<FrameShape *, Workbench::kShelfSize> shelfFrames{};
    std::array<SwatchPanel *, Workbench::kShelfSize> shelfSwatches{};

    // Picture area: the picture Image1 in holder Panel1 and frame Shape4; the strip Image2 in
    // holder Panel2 and frame Shape9; the buttons open (1), colour dialog (2), save (3), help (4).
    QWidget *Panel1 = nullptr;
    PictureView *Image1 = nullptr;
    FrameShape *Shape4 = nullptr;
    QWidget *Panel2 = nullptr;
    SwatchPanel *Image2 = nullptr;
    FrameShape *Shape9 = nullptr;
    FormButton *Button1 = nullptr;
    FormButton *Button2 = nullptr;
    FormButton *Button3 = nullptr;
    FormButton *Button4 = nullptr;

    // Components area, in frame Shape2 under heading Label7. Red, green and blue: holder
    // Panel3/5/7, gauge Gauge1/2/3, label Label1/2/3, slider ScrollBar1/2/3; the component
    // swatch Panel15 in frame Shape1.
    FrameShape *Shape2 = nullptr;
    QLabel *Label7 = nullptr;
    QWidget *Panel3 = nullptr;
    QWidget *Panel5 = nullptr;
    QWidget *Panel7 = nullptr;
    BarGauge *Gauge1 = nullptr;
    BarGauge *Gauge2 = nullptr;
    BarGauge *Gauge3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    ScrollBarControl *ScrollBar1 = nullptr;
    ScrollBarControl *ScrollBar2 = nullptr;
    ScrollBarControl *ScrollBar3 = nullptr;
    SwatchPanel *Panel15 = nullptr;
    FrameShape *Shape1 = nullptr;

    // Mixing area, in frame Shape5 under heading Label8. Paints 1 to 4: holder
    // Panel9/11/13/4, gauge Gauge4/5/6/7, label Label4/5/6/10, frame Shape6/7/8/10, swatch
    // Panel10/12/14/6, slider ScrollBar4/5/6/7; the mixed swatch Panel16 in frame Shape3.
    FrameShape *Shape5 = nullptr;
    QLabel *Label8 = nullptr;
    QWidget *Panel9 = nullptr;
    QWidget *Panel11 = nullptr;
    QWidget *Panel13 = nullptr;
    QWidget *Panel4 = nullptr;
    BarGauge *Gauge4 = nullptr;
    BarGauge *Gauge5 = nullptr;
    BarGauge *Gauge6 = nullptr;
    BarGauge *Gauge7 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label10 = nullptr;
    FrameShape *Shape6 = nullptr;
    FrameShape *Shape7 = nullptr;
    FrameShape *Shape8 = nullptr;
    FrameShape *Shape10 = nullptr;
    SwatchPanel *Panel10 = nullptr;
    SwatchPanel *Panel12 = nullptr;
    SwatchPanel *Panel14 = nullptr;
    SwatchPanel *Panel6 = nullptr;
    ScrollBarControl *ScrollBar4 = nullptr;
    ScrollBarControl *ScrollBar5 = nullptr;
    ScrollBarControl *ScrollBar6 = nullptr;
    ScrollBarControl *ScrollBar7 = nullptr;
    SwatchPanel *Panel16 = nullptr;
    FrameShape *Shape3 = nullptr;

    // Component k's (0 to 2: red, green, blue) and paint n's (1 to 4) controls: the named
    // members above, looked up through the one table of each area's columns.
    [[nodiscard]] QWidget *componentHolder(int k) const;
    [[nodiscard]] BarGauge *componentGauge(int k) const;
    [[nodiscard]] QLabel *componentLabel(int k) const;
    [[nodiscard]] ScrollBarControl *componentSlider(int k) const;
    [[nodiscard]] QWidget *paintHolder(int n) const;
    [[nodiscard]] BarGauge *paintGauge(int n) const;
    [[nodiscard]] QLabel *paintLabel(int n) const;
    [[nodiscard]] ScrollBarControl *paintSlider(int n) const;
    [[nodiscard]] SwatchPanel *paintSwatch(int n) const;

    // The three dialogs, made at their first use and kept for the run.
    FileDialog *OpenDialog1();
    QColorDialog *ColorDialog1();
    FileDialog *SaveDialog1();

    // The handlers, by area as above.
public slots:
    // The window's life: shows the initial state and takes drops; stops taking them.
    void FormCreate();
    void FormDestroy();

    // Top row: the big swatch, its save button, shelf positions 1 to 21 (Panel18 to Panel58).
    void Panel8Click();
    void Button5Click();
    void Panel18Click();
    void Panel20Click();
    void Panel22Click();
    void Panel24Click();
    void Panel26Click();
    void Panel28Click();
    void Panel30Click();
    void Panel32Click();
    void Panel34Click();
    void Panel36Click();
    void Panel38Click();
    void Panel40Click();
    void Panel42Click();
    void Panel44Click();
    void Panel46Click();
    void Panel48Click();
    void Panel50Click();
    void Panel52Click();
    void Panel54Click();
    void Panel56Click();
    void Panel58Click();

    // Picture area: a press on the picture, a click on the strip, the four buttons and a file
    // dropped on the window (only the first file's whole path is passed).
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Image2Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void WMDropFiles(const QByteArray &firstPath);

    // Components area: the red, green and blue sliders and the component swatch.
    void ScrollBar1Scroll();
    void ScrollBar2Scroll();
    void ScrollBar3Scroll();
    void Panel15Click();

    // Mixing area: paint 1 to 4's slider and swatch, and the mixed swatch.
    void ScrollBar4Scroll();
    void ScrollBar5Scroll();
    void ScrollBar6Scroll();
    void ScrollBar7Scroll();
    void Panel10Click();
    void Panel12Click();
    void Panel14Click();
    void Panel6Click();
    void Panel16Click();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void buildTopRow();
    void buildPictureArea();
    void buildComponentsArea();
    void buildMixingArea();
    void setUpTabOrder();
    // The accessible names of the controls (Russian, the caption where there is one) and,
    // where it helps, their descriptions.
    void nameControls();

    void clickSwatch(SwatchRef swatch);
    void componentScroll(int component);
    void paintScroll(int paint);
    // Puts a number on a column's label and tells a screen reader that its slider now reads it.
    void showNumber(QLabel *label, ScrollBarControl *slider, int number);
    void showWorkbench();
    void redrawPictureForScreen();
    void SaveColourJpeg(TColor c);

    Workbench workbench_;
    std::unique_ptr<PictureSurface> surface_;
    FileDialog *openDialog_ = nullptr;
    QColorDialog *colorDialog_ = nullptr;
    FileDialog *saveDialog_ = nullptr;
};

} // namespace mirvane
