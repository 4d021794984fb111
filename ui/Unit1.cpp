#include "ui/Unit1.h"

#include "export/swatch_jpeg.h"
#include "picture/drop_name.h"
#include "picture/picture_surface.h"
#include "ui/Unit2.h"
#include "ui/controls.h"
#include "ui/desktop/accessibility.h"
#include "ui/desktop/qt_translation.h"
#include "ui/desktop/title_bar.h"
#include "ui/desktop/window_placement.h"
#include "ui/desktop/window_states.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/embedded_pictures.h"
#include "ui/widget_accessibility.h"

#include <QApplication>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace mirvane {

namespace {

constexpr QSize kClientSize{851, 481};

QFont buttonFont()
{
    return pixelFont(QStringLiteral("Tahoma"), 13);
}

// A control of the window: its name in the window design and the member that holds it.
template <typename W> struct Named
{
    const char *name;
    W *TForm1::*member;
};

// The components area's columns, red, green and blue; the one list of their controls.
struct ComponentColumn
{
    Named<QWidget> holder;
    Named<BarGauge> gauge;
    Named<QLabel> label;
    Named<ScrollBarControl> slider;
    int left;
    TColor fore;
    void (TForm1::*scroll)();
};
constexpr ComponentColumn kComponentColumns[] = {
    {{"Panel3", &TForm1::Panel3},
     {"Gauge1", &TForm1::Gauge1},
     {"Label1", &TForm1::Label1},
     {"ScrollBar1", &TForm1::ScrollBar1},
     388,
     clRed,
     &TForm1::ScrollBar1Scroll},
    {{"Panel5", &TForm1::Panel5},
     {"Gauge2", &TForm1::Gauge2},
     {"Label2", &TForm1::Label2},
     {"ScrollBar2", &TForm1::ScrollBar2},
     448,
     clLime,
     &TForm1::ScrollBar2Scroll},
    {{"Panel7", &TForm1::Panel7},
     {"Gauge3", &TForm1::Gauge3},
     {"Label3", &TForm1::Label3},
     {"ScrollBar3", &TForm1::ScrollBar3},
     508,
     clBlue,
     &TForm1::ScrollBar3Scroll},
};

// The mixing area's columns, paints 1 to 4; the one list of their controls.
struct PaintColumn
{
    Named<QWidget> holder;
    Named<BarGauge> gauge;
    Named<QLabel> label;
    Named<FrameShape> frame;
    Named<SwatchPanel> swatch;
    Named<ScrollBarControl> slider;
    int left;
    void (TForm1::*scroll)();
    void (TForm1::*click)();
};
constexpr PaintColumn kPaintColumns[PaintMixer::kPaintCount] = {
    {{"Panel9", &TForm1::Panel9},
     {"Gauge4", &TForm1::Gauge4},
     {"Label4", &TForm1::Label4},
     {"Shape6", &TForm1::Shape6},
     {"Panel10", &TForm1::Panel10},
     {"ScrollBar4", &TForm1::ScrollBar4},
     596,
     &TForm1::ScrollBar4Scroll,
     &TForm1::Panel10Click},
    {{"Panel11", &TForm1::Panel11},
     {"Gauge5", &TForm1::Gauge5},
     {"Label5", &TForm1::Label5},
     {"Shape7", &TForm1::Shape7},
     {"Panel12", &TForm1::Panel12},
     {"ScrollBar5", &TForm1::ScrollBar5},
     656,
     &TForm1::ScrollBar5Scroll,
     &TForm1::Panel12Click},
    {{"Panel13", &TForm1::Panel13},
     {"Gauge6", &TForm1::Gauge6},
     {"Label6", &TForm1::Label6},
     {"Shape8", &TForm1::Shape8},
     {"Panel14", &TForm1::Panel14},
     {"ScrollBar6", &TForm1::ScrollBar6},
     716,
     &TForm1::ScrollBar6Scroll,
     &TForm1::Panel14Click},
    {{"Panel4", &TForm1::Panel4},
     {"Gauge7", &TForm1::Gauge7},
     {"Label10", &TForm1::Label10},
     {"Shape10", &TForm1::Shape10},
     {"Panel6", &TForm1::Panel6},
     {"ScrollBar7", &TForm1::ScrollBar7},
     776,
     &TForm1::ScrollBar7Scroll,
     &TForm1::Panel6Click},
};

const ComponentColumn &componentColumn(int k)
{
    return kComponentColumns[static_cast<std::size_t>(k)];
}
const PaintColumn &paintColumn(int n)
{
    return kPaintColumns[static_cast<std::size_t>(n - 1)];
}

// The file a dropped URL names, as the file system's bytes: QUrl::toLocalFile() reads the name
// as UTF-8 and replaces what is not, so a file named in another encoding would be lost. As
// there, a host name makes a network path ("//host/path"); anything but a file URL is no file.
QByteArray localPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!url.host().isEmpty())
        path.prepend("//" + url.host(QUrl::FullyEncoded).toLatin1());
    return path;
}

// Whether the picture takes a press that came to the window: its window point is the event's
// scene point (the event's own point is the widget's, in whole units). A press that came in
// another native window has its scene point in that one, and is not the picture's.
bool pictureTakesStrayPress(PictureView *picture, const QMouseEvent *event)
{
    const QPointF apart = event->scenePosition() - event->position();
    return std::abs(apart.x()) < 1 && std::abs(apart.y()) < 1 &&
           picture->takeStrayPress(event->button(), event->scenePosition());
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    // At the resolution of the screen the window opens on.
    , surface_(std::make_unique<PictureSurface>(embedded::samplePhoto.image(), devicePixelRatioF()))
{
    // Before any control exists: with assistive technology listening, a control's first change
    // already makes its accessible interface.
    installWidgetAccessibility();
    // A plain widget, which Qt would present as a filler.
    presentAs(TForm1::staticMetaObject, QAccessible::Window);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Mirvane"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Minimised and closed, never maximised (nor fullscreen, which openbox also offers).
    new WindowStateGuard(this, Qt::WindowMinimized);
    // The 32 x 32 icon only: the desktop takes larger ones from the installed theme icons
    // (dist/icons), found by the desktop file name. A 256 x 256 one here cost a quarter of a
    // mebibyte of memory and a millisecond before the map, for the manager to scale it down.
    setWindowIcon(QIcon(QPixmap::fromImage(embedded::appIcon32.image())));
    setFixedSize(kClientSize);
    // Asked now, the window manager's answer comes while the controls are made.
    FrameCentring centring(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Frames and labels first: siblings made later lie over them.
    Shape2 = makeFrame(this, "Shape2", 376, 72, 201, 392);
    Shape5 = makeFrame(this, "Shape5", 583, 72, 258, 392);
    Shape1 = makeFrame(this, "Shape1", 389, 424, 152, 32);
    Shape3 = makeFrame(this, "Shape3", 597, 424, 211, 32);
    Shape4 = makeFrame(this, "Shape4", 9, 90, 353, 272);
    Shape9 = makeFrame(this, "Shape9", 9, 383, 353, 42);
    Label7 = makeLabel(this, "Label7", 394, 50, {168, 16}, QStringLiteral("СОСТАВЛЯЮЩИЕ ЦВЕТА"),
                       pixelFont(QStringLiteral("Verdana"), 13), Qt::black);
    Label8 = makeLabel(this, "Label8", 608, 50, {157, 16}, QStringLiteral("СМЕШИВАНИЕ КРАСОК"),
                       pixelFont(QStringLiteral("Verdana"), 13), Qt::black);
    Label9 = makeLabel(this, "Label9", 168, 60, {132, 18}, QStringLiteral("ДОБАВИТЬ ЦВЕТ"),
                       pixelFont(QStringLiteral("Verdana"), 15), toQColor(clNavy));
    Label9->hide();
    Shape11 = makeFrame(this, "Shape11", 8, 8, 89, 33);

    buildPictureArea();
    buildComponentsArea();
    buildMixingArea();
    buildTopRow();
    setUpTabOrder();
    nameControls();

    centring.centre(kClientSize);
    // On Wayland the frame Qt draws would offer maximising.
    TitleBar::installOnWayland(this, TitleBar::Button::Minimise | TitleBar::Button::Close);
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::buildPictureArea()
{
    Panel1 = makeHolder(this, "Panel1", 10, 91, 351, 270);
    Image1 = place(new PictureView(&surface_->image(), Panel1), "Image1", 0, 0, 351, 270);
    connect(Image1, &PictureView::pressed, this, &TForm1::Image1MouseDown);
    // After the paint that found the screen's scale changed, never within it.
    connect(Image1, &PictureView::screenRatioDiffers, this, &TForm1::redrawPictureForScreen,
            Qt::QueuedConnection);

    Panel2 = makeHolder(this, "Panel2", 10, 384, 351, 40);
    Panel2->setAutoFillBackground(true); // white, from the window's palette
    Image2 = makeSwatch(Panel2, "Image2", 0, 0, 351, 40, workbench_.StripColor());
    connect(Image2, &SwatchPanel::clicked, this, &TForm1::Image2Click);

    Button1 =
        makeButton(this, "Button1", QStringLiteral("ОТКРЫТЬ"), QRect(8, 439, 75, 25), buttonFont());
    Button2 = makeButton(this, "Button2", QStringLiteral("ПАЛИТРА"), QRect(97, 439, 75, 25),
                         buttonFont());
    Button3 = makeButton(this, "Button3", QStringLiteral("СОХРАНИТЬ"), QRect(184, 439, 87, 25),
                         buttonFont());
    Button4 = makeButton(this, "Button4", QStringLiteral("СПРАВКА"), QRect(286, 439, 75, 25),
                         buttonFont());
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

void TForm1::buildComponentsArea()
{
    for (const ComponentColumn &c : kComponentColumns) {
        QWidget *holder = makeHolder(this, c.holder.name, c.left, 86, 54, 338);
        this->*c.holder.member = holder;
        this->*c.gauge.member =
            makeGauge(holder, c.gauge.name, 2, 25, 30, 307, 255, 127, toQColor(c.fore));
        this->*c.label.member = makeLabel(
            holder, c.label.name, 5, 2, {25, 15}, QStringLiteral("127"),
            pixelFont(QStringLiteral("Tahoma"), 15), palette().color(QPalette::WindowText));
        ScrollBarControl *slider = makeScrollBar(holder, c.slider.name, 35, 25, 307, 255, 127);
        // The gauge is the column's record, which the label shows; at start the slider's
        // position alone would read one more.
        BarGauge *gauge = this->*c.gauge.member;
        slider->setShownNumber([gauge] { return gauge->progress(); });
        this->*c.slider.member = slider;
        connect(slider, &ScrollBarControl::scrolled, this, c.scroll);
    }

    Panel15 = makeSwatch(this, "Panel15", 390, 425, 150, 30, workbench_.ComponentColor());
    connect(Panel15, &SwatchPanel::clicked, this, &TForm1::Panel15Click);
}

void TForm1::buildMixingArea()
{
    const PaintMixer &mixer = workbench_.Mixer();
    for (int n = 1; n <= PaintMixer::kPaintCount; ++n) {
        const PaintColumn &c = paintColumn(n);
        // Paint 4's bar starts in the button-face grey, not in the paint's white.
        const QColor fore = n == 4 ? QApplication::palette().color(QPalette::Button)
                                   : toQColor(mixer.PaintColor(n));
        QWidget *holder = makeHolder(this, c.holder.name, c.left, 86, 54, 338);
        this->*c.holder.member = holder;
        this->*c.gauge.member =
            makeGauge(holder, c.gauge.name, 2, 25, 30, 255, 100, mixer.PaintWeight(n), fore);
        // The size of "50", every paint's start weight.
        this->*c.label.member = makeLabel(
            holder, c.label.name, 5, 2, {17, 15}, QString::number(mixer.PaintWeight(n)),
            pixelFont(QStringLiteral("Tahoma"), 15), palette().color(QPalette::WindowText));
        this->*c.frame.member = makeFrame(holder, c.frame.name, 2, 290, 30, 42);
        SwatchPanel *swatch =
            makeSwatch(holder, c.swatch.name, 3, 291, 28, 40, mixer.PaintColor(n));
        this->*c.swatch.member = swatch;
        ScrollBarControl *slider =
            makeScrollBar(holder, c.slider.name, 35, 25, 255, PaintMixer::kMaxWeight,
                          PaintMixer::kMaxWeight - mixer.PaintWeight(n));
        BarGauge *gauge = this->*c.gauge.member;
        slider->setShownNumber([gauge] { return gauge->percentDone(); });
        this->*c.slider.member = slider;
        connect(slider, &ScrollBarControl::scrolled, this, c.scroll);
        connect(swatch, &SwatchPanel::clicked, this, c.click);
    }

    Panel16 = makeSwatch(this, "Panel16", 598, 425, 209, 30, workbench_.MixedColor());
    connect(Panel16, &SwatchPanel::clicked, this, &TForm1::Panel16Click);
}

void TForm1::buildTopRow()
{
    Panel8 = makeSwatch(this, "Panel8", 9, 9, 87, 31, workbench_.BigSwatchColor());
    connect(Panel8, &SwatchPanel::clicked, this, &TForm1::Panel8Click);
    Button5 = makeButton(this, "Button5", QStringLiteral("СОХРАНИТЬ"), QRect(8, 50, 89, 25),
                         buttonFont());
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);

    using Handler = void (TForm1::*)();
    static constexpr Handler kShelfHandlers[Workbench::kShelfSize] = {
        &TForm1::Panel18Click, &TForm1::Panel20Click, &TForm1::Panel22Click, &TForm1::Panel24Click,
        &TForm1::Panel26Click, &TForm1::Panel28Click, &TForm1::Panel30Click, &TForm1::Panel32Click,
        &TForm1::Panel34Click, &TForm1::Panel36Click, &TForm1::Panel38Click, &TForm1::Panel40Click,
        &TForm1::Panel42Click, &TForm1::Panel44Click, &TForm1::Panel46Click, &TForm1::Panel48Click,
        &TForm1::Panel50Click, &TForm1::Panel52Click, &TForm1::Panel54Click, &TForm1::Panel56Click,
        &TForm1::Panel58Click,
    };
    for (int i = 1; i <= Workbench::kShelfSize; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        QWidget *holder = makeHolder(this, numberedName("Panel", 15 + 2 * i).constData(),
                                     110 + 35 * (i - 1), 8, 28, 38);
        shelfHolders[k] = holder;
        shelfFrames[k] = makeFrame(holder, numberedName("Shape", 11 + i).constData(), 0, 0, 28, 38);
        shelfSwatches[k] = makeSwatch(holder, numberedName("Panel", 16 + 2 * i).constData(), 1, 1,
                                      26, 36, workbench_.ShelfColor(i));
        connect(shelfSwatches[k], &SwatchPanel::clicked, this, kShelfHandlers[k]);
    }
}

void TForm1::setUpTabOrder()
{
    QWidget *const order[] = {Button1,    Button2,    Button3,    ScrollBar1,
                              ScrollBar2, ScrollBar3, ScrollBar4, ScrollBar5,
                              ScrollBar6, Button4,    ScrollBar7, Button5};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    Button1->setFocus();
}

void TForm1::nameControls()
{
    // The picture and its strip.
    nameControl(Image1, QStringLiteral("Фотография"),
                QStringLiteral("Нажмите на точку фотографии, чтобы взять её цвет"));
    nameControl(Image2, QStringLiteral("Полоса цвета"));
    // Both save buttons have the same caption; the description tells them apart.
    nameControl(Button3, Button3->text(), QStringLiteral("Сохранить цвет полосы в файл JPEG"));
    nameControl(Button5, Button5->text(),
                QStringLiteral("Сохранить цвет большого образца в файл JPEG"));

    const QString components[] = {QStringLiteral("красный"), QStringLiteral("зелёный"),
                                  QStringLiteral("синий")};
    for (int k = 0; k < 3; ++k) {
        const QString &c = components[k];
        nameControl(componentHolder(k), QStringLiteral("Составляющая: %1").arg(c));
        nameControl(componentGauge(k), QStringLiteral("Уровень: %1").arg(c));
        nameControl(componentSlider(k), QStringLiteral("Ползунок: %1").arg(c));
        componentLabel(k)->setAccessibleDescription(QStringLiteral("Значение: %1").arg(c));
    }
    nameControl(Panel15, QStringLiteral("Цвет из составляющих"));

    for (int n = 1; n <= PaintMixer::kPaintCount; ++n) {
        const QString paint = QStringLiteral("краска %1").arg(n);
        nameControl(paintHolder(n), QStringLiteral("Краска %1").arg(n));
        nameControl(paintGauge(n), QStringLiteral("Доля: %1").arg(paint));
        nameControl(paintSlider(n), QStringLiteral("Ползунок: %1").arg(paint));
        nameControl(paintSwatch(n), QStringLiteral("Цвет: %1").arg(paint));
        paintLabel(n)->setAccessibleDescription(QStringLiteral("Доля: %1").arg(paint));
    }
    nameControl(Panel16, QStringLiteral("Смешанный цвет"));

    nameControl(Panel8, QStringLiteral("Большой образец"));
    for (int i = 0; i < Workbench::kShelfSize; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        nameControl(shelfHolders[k], QStringLiteral("Ячейка полки %1").arg(i + 1));
        nameControl(shelfSwatches[k], QStringLiteral("Образец %1").arg(i + 1));
    }
}

void TForm1::FormCreate()
{
    // The workbench starts in its initial state by construction (mixer reset, grey component
    // swatch, nothing carried, no drop under way); the window only shows it and takes drops.
    showWorkbench();
    setAcceptDrops(true);
}

void TForm1::FormDestroy()
{
    setAcceptDrops(false);
}

void TForm1::showWorkbench()
{
    Image2->setColor(workbench_.StripColor());
    Panel15->setColor(workbench_.ComponentColor());
    Panel16->setColor(workbench_.MixedColor());
    for (int n = 1; n <= PaintMixer::kPaintCount; ++n)
        paintSwatch(n)->setColor(workbench_.Mixer().PaintColor(n));
    Panel8->setColor(workbench_.BigSwatchColor());
    for (int i = 1; i <= Workbench::kShelfSize; ++i)
        shelfSwatches[static_cast<std::size_t>(i - 1)]->setColor(workbench_.ShelfColor(i));
    Label9->setVisible(workbench_.CarryIndicator());
}

void TForm1::clickSwatch(SwatchRef swatch)
{
    const ClickOutcome outcome = workbench_.ClickSwatch(swatch);
    if (outcome == ClickOutcome::Took) {
        if (swatch.role == SwatchRole::ComponentSwatch)
            ShowComponents(workbench_.ComponentColor());
        if (swatch.role == SwatchRole::PaintSwatch)
            paintGauge(swatch.number)->setForeColor(workbench_.Mixer().PaintColor(swatch.number));
    }
    showWorkbench();
}

void TForm1::ShowComponents(TColor c)
{
    const int values[] = {redOf(c), greenOf(c), blueOf(c)};
    for (int k = 0; k < 3; ++k) {
        const int value = values[static_cast<std::size_t>(k)];
        showNumber(componentLabel(k), componentSlider(k), value);
        // Setting the position from here raises no scroll notification.
        componentSlider(k)->setValue(255 - value);
        componentGauge(k)->setProgress(value);
    }
}

void TForm1::componentScroll(int component)
{
    BarGauge *gauge = componentGauge(component);
    // The slider has not stored this step's position yet: the gauge trails it by one step
    // until the end-of-action notification.
    gauge->setProgress(255 - componentSlider(component)->value());
    showNumber(componentLabel(component), componentSlider(component), gauge->progress());
    workbench_.SetComponentColor(makeColor(componentGauge(0)->progress(),
                                           componentGauge(1)->progress(),
                                           componentGauge(2)->progress()));
    showWorkbench();
}

void TForm1::paintScroll(int paint)
{
    BarGauge *gauge = paintGauge(paint);
    const int weight = PaintMixer::kMaxWeight - paintSlider(paint)->value();
    gauge->setProgress(weight);
    showNumber(paintLabel(paint), paintSlider(paint), gauge->percentDone());
    workbench_.SetPaintWeight(paint, weight);
    showWorkbench();
}

void TForm1::showNumber(QLabel *label, ScrollBarControl *slider, int number)
{
    setLabelText(label, QString::number(number));
    announceValueChange(slider, number);
}

QWidget *TForm1::componentHolder(int k) const
{
    return this->*componentColumn(k).holder.member;
}
BarGauge *TForm1::componentGauge(int k) const
{
    return this->*componentColumn(k).gauge.member;
}
QLabel *TForm1::componentLabel(int k) const
{
    return this->*componentColumn(k).label.member;
}
ScrollBarControl *TForm1::componentSlider(int k) const
{
    return this->*componentColumn(k).slider.member;
}
QWidget *TForm1::paintHolder(int n) const
{
    return this->*paintColumn(n).holder.member;
}
BarGauge *TForm1::paintGauge(int n) const
{
    return this->*paintColumn(n).gauge.member;
}
QLabel *TForm1::paintLabel(int n) const
{
    return this->*paintColumn(n).label.member;
}
ScrollBarControl *TForm1::paintSlider(int n) const
{
    return this->*paintColumn(n).slider.member;
}
SwatchPanel *TForm1::paintSwatch(int n) const
{
    return this->*paintColumn(n).swatch.member;
}

void TForm1::ScrollBar1Scroll()
{
    componentScroll(0);
}
void TForm1::ScrollBar2Scroll()
{
    componentScroll(1);
}
void TForm1::ScrollBar3Scroll()
{
    componentScroll(2);
}
void TForm1::ScrollBar4Scroll()
{
    paintScroll(1);
}
void TForm1::ScrollBar5Scroll()
{
    paintScroll(2);
}
void TForm1::ScrollBar6Scroll()
{
    paintScroll(3);
}
void TForm1::ScrollBar7Scroll()
{
    paintScroll(4);
}

void TForm1::Image2Click()
{
    clickSwatch(SwatchRef::strip());
}
void TForm1::Panel15Click()
{
    clickSwatch(SwatchRef::componentSwatch());
}
void TForm1::Panel16Click()
{
    clickSwatch(SwatchRef::mixedSwatch());
}
void TForm1::Panel10Click()
{
    clickSwatch(SwatchRef::paint(1));
}
void TForm1::Panel12Click()
{
    clickSwatch(SwatchRef::paint(2));
}
void TForm1::Panel14Click()
{
    clickSwatch(SwatchRef::paint(3));
}
void TForm1::Panel6Click()
{
    clickSwatch(SwatchRef::paint(4));
}
void TForm1::Panel8Click()
{
    clickSwatch(SwatchRef::bigSwatch());
}
void TForm1::Panel18Click()
{
    clickSwatch(SwatchRef::shelf(1));
}
void TForm1::Panel20Click()
{
    clickSwatch(SwatchRef::shelf(2));
}
void TForm1::Panel22Click()
{
    clickSwatch(SwatchRef::shelf(3));
}
void TForm1::Panel24Click()
{
    clickSwatch(SwatchRef::shelf(4));
}
void TForm1::Panel26Click()
{
    clickSwatch(SwatchRef::shelf(5));
}
void TForm1::Panel28Click()
{
    clickSwatch(SwatchRef::shelf(6));
}
void TForm1::Panel30Click()
{
    clickSwatch(SwatchRef::shelf(7));
}
void TForm1::Panel32Click()
{
    clickSwatch(SwatchRef::shelf(8));
}
void TForm1::Panel34Click()
{
    clickSwatch(SwatchRef::shelf(9));
}
void TForm1::Panel36Click()
{
    clickSwatch(SwatchRef::shelf(10));
}
void TForm1::Panel38Click()
{
    clickSwatch(SwatchRef::shelf(11));
}
void TForm1::Panel40Click()
{
    clickSwatch(SwatchRef::shelf(12));
}
void TForm1::Panel42Click()
{
    clickSwatch(SwatchRef::shelf(13));
}
void TForm1::Panel44Click()
{
    clickSwatch(SwatchRef::shelf(14));
}
void TForm1::Panel46Click()
{
    clickSwatch(SwatchRef::shelf(15));
}
void TForm1::Panel48Click()
{
    clickSwatch(SwatchRef::shelf(16));
}
void TForm1::Panel50Click()
{
    clickSwatch(SwatchRef::shelf(17));
}
void TForm1::Panel52Click()
{
    clickSwatch(SwatchRef::shelf(18));
}
void TForm1::Panel54Click()
{
    clickSwatch(SwatchRef::shelf(19));
}
void TForm1::Panel56Click()
{
    clickSwatch(SwatchRef::shelf(20));
}
void TForm1::Panel58Click()
{
    clickSwatch(SwatchRef::shelf(21));
}

void TForm1::Button2Click()
{
    QColorDialog *dialog = ColorDialog1();
    dialog->setCurrentColor(toQColor(workbench_.StripColor()));
    // Custom colours added in a cancelled dialog do not stay.
    std::array<QColor, 16> custom;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        custom[static_cast<std::size_t>(i)] = QColorDialog::customColor(i);
    if (dialog->exec() != QDialog::Accepted) {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, custom[static_cast<std::size_t>(i)]);
        return;
    }
    const TColor chosen = fromQColor(dialog->selectedColor());
    workbench_.SetStripColor(chosen);
    ShowComponents(chosen);
    workbench_.SetComponentColor(chosen);
    showWorkbench();
}

// The window went to a screen of another scale (or its screen's scale changed): the picture is
// drawn anew at the screen's ratio, as sharp as on a window opened there, and a pick then reads
// the screen pixel under the pointer again. The ratio is the one the window has now, which may
// have changed again since the paint that asked.
void TForm1::redrawPictureForScreen()
{
    surface_->setDevicePixelRatio(Image1->devicePixelRatioF());
    Image1->update();
}

void TForm1::Image1MouseDown(Qt::MouseButton, int x, int y)
{
    // A press on the area's very edge can round to one pixel past it.
    const QSize size = surface_->image().size();
    const TColor picked =
        surface_->pixelAt(std::clamp(x, 0, size.width() - 1), std::clamp(y, 0, size.height() - 1));
    workbench_.SetStripColor(picked);
    ShowComponents(picked);
    workbench_.SetComponentColor(picked);
    showWorkbench();
}

void TForm1::Button1Click()
{
    FileDialog *dialog = OpenDialog1();
    if (workbench_.OpenFromDrop) {
        workbench_.OpenFromDrop = false;
        dialog->setLocalFileName(QByteArray::fromStdString(workbench_.DroppedFileName));
    } else if (dialog->run() != QDialog::Accepted) {
        return;
    }
    surface_->open(dialog->localFileName());
    Image1->update();
}

// A dropped file is opened through the open button's handler with the name selected in the open
// dialog, not opened here: the open and its error report are the same as the dialog's, and the
// next open dialog preselects the dropped file.
void TForm1::WMDropFiles(const QByteArray &firstPath)
{
    activateWindow();
    raise();
    workbench_.OpenFromDrop = false;
    workbench_.DroppedFileName = firstPath.toStdString();
    if (isAcceptedDropName(workbench_.DroppedFileName)) {
        workbench_.OpenFromDrop = true;
        Button1Click();
    }
}

// The presses that come to the window itself, from any widget of it that does not take them:
// those on the picture's last device pixels are the picture's.
void TForm1::mousePressEvent(QMouseEvent *event)
{
    if (!pictureTakesStrayPress(Image1, event))
        QWidget::mousePressEvent(event);
}

void TForm1::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!pictureTakesStrayPress(Image1, event))
        QWidget::mouseDoubleClickEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QByteArray path = localPath(urls.first());
    // The drop is finished with the source first; the open (and any error report it shows)
    // comes right after, from the event loop.
    QTimer::singleShot(0, this, [this, path] { WMDropFiles(path); });
}

void TForm1::SaveColourJpeg(TColor c)
{
    FileDialog *dialog = SaveDialog1();
    dialog->setFileName(QString::number(c));
    if (dialog->run() != QDialog::Accepted)
        return;
    const QString path = dialog->fileName() + QStringLiteral(".jpg");
    dialog->setFileName(path);
    saveSwatchJpeg(c, QFile::encodeName(path).toStdString());
}

void TForm1::Button3Click()
{
    SaveColourJpeg(workbench_.StripColor());
}
void TForm1::Button5Click()
{
    SaveColourJpeg(workbench_.BigSwatchColor());
}

void TForm1::Button4Click()
{
    TForm2::showModal(this);
}

FileDialog *TForm1::OpenDialog1()
{
    if (openDialog_ == nullptr) {
        openDialog_ = makeOpenDialog(this);
        new DialogCentring(openDialog_, DialogCentring::On::Owner);
    }
    return openDialog_;
}

QColorDialog *TForm1::ColorDialog1()
{
    if (colorDialog_ != nullptr)
        return colorDialog_;
    loadQtTranslation();
    colorDialog_ = new QColorDialog(this);
    colorDialog_->setObjectName(QStringLiteral("ColorDialog1"));
    colorDialog_->setOption(QColorDialog::DontUseNativeDialog);
    new DialogCentring(colorDialog_, DialogCentring::On::Owner);
    return colorDialog_;
}

FileDialog *TForm1::SaveDialog1()
{
    if (saveDialog_ == nullptr) {
        saveDialog_ = makeSaveDialog(this);
        new DialogCentring(saveDialog_, DialogCentring::On::Owner);
    }
    return saveDialog_;
}

} // namespace mirvane
