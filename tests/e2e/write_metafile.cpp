// Writes the metafile that the end-to-end journeys open: an EMF whose frame is 351 x 270 pixels
// at 96 dpi, so that it fills the picture area, in four quadrants of the given colours.
//
//     e2e_write_metafile PATH TOP-LEFT TOP-RIGHT BOTTOM-LEFT BOTTOM-RIGHT   (colours as RRGGBB)

#include "tests/support/metafile_writer.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PATH RRGGBB RRGGBB RRGGBB RRGGBB\n", argv[0]);
        return 2;
    }
    // 0.01 mm: 351 and 270 pixels at 96 dpi. The writer's reference device has 4 pixels a
    // millimetre, and MM_TEXT draws in them.
    constexpr qint32 kFrameWidth = 9287;
    constexpr qint32 kFrameHeight = 7144;
    constexpr int kSplitX = kFrameWidth * 4 / 200;
    constexpr int kSplitY = kFrameHeight * 4 / 200;
    const int boxes[4][4] = {{0, 0, kSplitX, kSplitY},
                             {kSplitX, 0, 1000, kSplitY},
                             {0, kSplitY, kSplitX, 1000},
                             {kSplitX, kSplitY, 1000, 1000}};
    mirvane::testing::EmfWriter emf;
    emf.frame(kFrameWidth, kFrameHeight).noPen();
    for (quint32 i = 0; i < 4; ++i) {
        bool ok = false;
        const QRgb colour = QString::fromLocal8Bit(argv[2 + i]).toUInt(&ok, 16);
        if (!ok) {
            std::fprintf(stderr, "not a colour: %s\n", argv[2 + i]);
            return 2;
        }
        const int *box = boxes[i];
        emf.brush(i + 1, colour).rectangle(box[0], box[1], box[2], box[3]);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = emf.bytes();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return 1;
    return 0;
}
