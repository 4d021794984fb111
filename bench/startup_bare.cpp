// The baseline of the start-up benchmark: a plain Qt Widgets window of the main window's size
// with about as many plain child controls at fixed places, and nothing else.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(851, 481);

    // 128 children in a grid of 16 x 8 cells, a mix of the kinds the real window is made of.
    constexpr int kColumns = 16;
    constexpr int kRows = 8;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x = 4 + (i % kColumns) * 53;
        const int y = 4 + (i / kColumns) * 59;
        QWidget *child = nullptr;
        switch (i % 4) {
        case 0: {
            child = new QWidget(&window);
            QPalette palette = child->palette();
            // Coloured cells, so that the window differs plainly from the empty screen.
            palette.setColor(QPalette::Window, QColor(40 + i, 120, 200 - i));
            child->setPalette(palette);
            child->setAutoFillBackground(true);
            break;
        }
        case 1:
            child = new QLabel(QString::number(i), &window);
            break;
        case 2:
            child = new QPushButton(QStringLiteral("OK"), &window);
            break;
        default:
            child = new QScrollBar(Qt::Vertical, &window);
            break;
        }
        child->setGeometry(x, y, i % 4 == 3 ? 15 : 48, 54);
    }
    window.show();
    return app.exec();
}
