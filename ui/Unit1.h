#pragma once

// The main window: the big swatch and the shelf along the top, the picture with its strip and
// the button row on the left, the components area in the middle and the mixing area on the
// right. Every handler does its work through the Workbench and then shows the whole state.

#include "colour/workbench.h"
#include "ui/widgets.h"

#include <QWidget>

#include <array>
#include <memory>

class QColorDialog;
class QFileDialog;
class QLabel;

namespace mirvane {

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

    // The controls, named as in the window design. Holder panels are plain transparent widgets.
    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    FormButton *Button1 = nullptr;
    FormButton *Button2 = nullptr;
    FormButton *Button3 = nullptr;
    FormButton *Button4 = nullptr;
    FormButton *Button5 = nullptr;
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
    SwatchPanel *Panel15 = nullptr;
    SwatchPanel *Panel16 = nullptr;
    PictureView *Image1 = nullptr;
    SwatchPanel *Image2 = nullptr;
    FrameShape *Shape1 = nullptr;
    FrameShape *Shape2 = nullptr;
    FrameShape *Shape3 = nullptr;
    FrameShape *Shape4 = nullptr;
    FrameShape *Shape5 = nullptr;
    FrameShape *Shape9 = nullptr;
    FrameShape *Shape11 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    SwatchPanel *Panel8 = nullptr;
    // Shelf position i (1 to 21): holder Panel(15 + 2i), frame Shape(11 + i), swatch
    // Panel(16 + 2i); each has that name as its object name.
    std::array<QWidget *, Workbench::kShelfSize> shelfHolders{};
    std::array<FrameShape *, Workbench::kShelfSize> shelfFrames{};
    std::array<SwatchPanel *, Workbench::kShelfSize> shelfSwatches{};

    // The three dialogs, made at their first use and kept for the run.
    QFileDialog *OpenDialog1();
    QColorDialog *ColorDialog1();
    QFileDialog *SaveDialog1();

public slots:
    void Button1Click();
    void Image1MouseDown(Qt::MouseButton button, int x, int y);
    void Button2Click();
    void Image2Click();
    void ScrollBar1Scroll();
    void ScrollBar2Scroll();
    void ScrollBar3Scroll();
    void ScrollBar4Scroll();
    void ScrollBar6Scroll();
    void ScrollBar5Scroll();
    void Panel12Click();
    void Panel14Click();
    void Panel10Click();
    void FormCreate();
    void Panel15Click();
    void Panel16Click();
    void ScrollBar7Scroll();
    void Panel6Click();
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
    void Panel8Click();
    void Button3Click();
    void Button5Click();
    void FormDestroy();
    void Button4Click();
    // A file dropped on the window; only the first file's whole path is passed.
    void WMDropFiles(const QString &firstPath);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildTopRow();
    void buildPictureArea();
    void buildComponentsArea();
    void buildMixingArea();
    void setUpTabOrder();

    void clickSwatch(SwatchRef swatch);
    void componentScroll(int component);
    void paintScroll(int paint);
    void showWorkbench();
    void SaveColourJpeg(TColor c);

    Workbench workbench_;
    std::unique_ptr<PictureSurface> surface_;
    QFileDialog *openDialog_ = nullptr;
    QColorDialog *colorDialog_ = nullptr;
    QFileDialog *saveDialog_ = nullptr;

    // The per-component and per-paint controls, in component and paint order.
    std::array<BarGauge *, 3> componentGauges_{};
    std::array<QLabel *, 3> componentLabels_{};
    std::array<ScrollBarControl *, 3> componentSliders_{};
    std::array<BarGauge *, PaintMixer::kPaintCount> paintGauges_{};
    std::array<QLabel *, PaintMixer::kPaintCount> paintLabels_{};
    std::array<ScrollBarControl *, PaintMixer::kPaintCount> paintSliders_{};
    std::array<SwatchPanel *, PaintMixer::kPaintCount> paintSwatches_{};
};

} // namespace mirvane
