/*
 * Builds small JPEG byte streams in memory and checks the facts readJpegHeaderFacts takes from
 * them: the size of a whole-image buffer, the blocks summed over the scans, and the EXIF
 * orientation. The helpers each return one complete marker segment, so a row is written by joining
 * Start, segments and entropy-coded bytes in file order. Cutting or reordering those pieces gives
 * the damaged and unusual inputs. Each slot hands its row to factsOf and compares a single field,
 * with 0 standing for nothing to report.
 */
#include "picture/jpeg_header.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <span>

using mirvane::readJpegHeaderFacts;

namespace {

QByteArray segment(unsigned marker, const QByteArray &body)
{
    QByteArray bytes;
    bytes.append(char(0xff));
    bytes.append(char(marker));
    // The length is big-endian and counts its own two bytes but not the marker. A 10-byte body is
    // therefore written as 00 0C, and a body may hold at most 65533 bytes before the field
    // overflows.
    bytes.append(char(((body.size() + 2) >> 8) & 0xff));
    bytes.append(char((body.size() + 2) & 0xff));
    return bytes + body;
}

// A frame header: 8-bit samples, the size, then each component's sampling factors.
QByteArray frame(unsigned marker, int width, int height, const QList<int> &sampling)
{
    QByteArray body;
    body.append(char(8));
    // JPEG stores the height before the width, the reverse of this function's parameters.
    body.append(char(height >> 8));
    body.append(char(height & 0xff));
    body.append(char(width >> 8));
    body.append(char(width & 0xff));
    body.append(char(sampling.size()));
    for (int i = 0; i < sampling.size(); ++i) {
        // Component ids count from 1, and scan and scanOf refer to components by these ids. In the
        // sampling byte the high four bits are the horizontal factor and the low four the
        // vertical, so 0x22 means 2 by 2.
        body.append(char(i + 1));
        body.append(char(sampling[i]));
        body.append(char(0));
    }
    return segment(marker, body);
}

// Names the first components of the frame, ids 1 up to the given count. Whether that covers the
// whole frame decides the baseline rows: scan(3) takes in all of a three-component frame, scan(1)
// only its first.
QByteArray scan(int components)
{
    QByteArray body;
    body.append(char(components));
    for (int i = 0; i < components; ++i) {
        body.append(char(i + 1));
        body.append(char(0));
    }
    // The explicit length is needed because the literal begins with a zero byte, where a plain C
    // string would end.
    body.append("\x00\x3f\x00", 3);
    return segment(0xda, body);
}

// A scan of the components of the given ids.
QByteArray scanOf(const QList<int> &ids)
{
    QByteArray body;
    body.append(char(ids.size()));
    for (int id : ids) {
        body.append(char(id));
        body.append(char(0));
    }
    body.append("\x00\x3f\x00", 3);
    return segment(0xda, body);
}

// Entropy-coded data that holds a stuffed 0xFF and a restart marker, as a scan's may.
const QByteArray Coded("\x12\xff\x00\x34\xff\xd0\x56", 7);

// An APP1 EXIF segment whose first directory holds only the orientation tag.
QByteArray exif(bool bigEndian, int type, quint32 value)
{
    QByteArray tiff;
    const auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Big-endian output starts with the highest byte, little-endian with the lowest.
            // put(8, 4) gives 00 00 00 08 for MM and 08 00 00 00 for II.
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            tiff.append(char((v >> shift) & 0xff));
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    put(1, 2);
    put(0x0112, 2);
    put(quint32(type), 2);
    put(1, 4);
    // The value field is four bytes wide, and a 16-bit value sits at its start with padding behind
    // it. In MM order a SHORT 6 is 00 06 00 00, which would read as 0x60000 if taken for a LONG.
    if (type == 3 || type == 8) {
        put(value, 2);
        put(0, 2);
    } else {
        put(value, 4);
    }
    put(0, 4);
    return segment(0xe1, QByteArray("Exif\0\0", 6) + tiff);
}

const QByteArray Start("\xff\xd8", 2);

mirvane::JpegHeaderFacts factsOf(const QByteArray &jpeg)
{
    // The span only borrows the array's bytes, so jpeg has to outlive the call.
    return readJpegHeaderFacts(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char *>(jpeg.constData()), std::size_t(jpeg.size())));
}

} // namespace

class TestJpegHeader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWholeImageBuffer_data();
    void readsTheWholeImageBuffer();
    void countsTheBlocksOfEveryScan_data();
    void countsTheBlocksOfEveryScan();
    void readsTheOrientation_data();
    void readsTheOrientation();
};

void TestJpegHeader::readsTheWholeImageBuffer_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qulonglong>("bytes");

    const QList<int> yuv420{0x22, 0x11, 0x11};
    // 100 x 100 at 4:2:0: luma 13 x 13 blocks rounded up to whole MCUs (14 x 14), chroma
    // 7 x 7 each, 128 bytes a block.
    const qulonglong small = (14 * 14 + 2 * 7 * 7) * 128;
    // Values must have exactly the column's type, hence 0ull for a qulonglong column. A baseline
    // file whose scan holds every component needs no whole-image buffer; a progressive file, or
    // one whose first scan omits components, does.
    QTest::newRow("baseline, one scan of every component")
        << Start + frame(0xc0, 100, 100, yuv420) + scan(3) << 0ull;
    QTest::newRow("baseline, one scan a component")
        << Start + frame(0xc0, 100, 100, yuv420) + scan(1) << small;
    QTest::newRow("progressive") << Start + frame(0xc2, 100, 100, yuv420) + scan(3) << small;
    QTest::newRow("progressive, arithmetic coding")
        << Start + frame(0xca, 100, 100, yuv420) + scan(1) << small;
    // 11585 / 8 rounds up to 1449 blocks a side, and four full-size components come to
    // 1,074,995,712 bytes.
    QTest::newRow("progressive CMYK of 11585 x 11585")
        << Start + frame(0xc2, 11585, 11585, {0x11, 0x11, 0x11, 0x11}) + scan(1)
        << qulonglong(4) * 1449 * 1449 * 128;
    // The two extra 0xFF bytes are fill before the next marker, so the reader must pass over a run
    // of 0xFF to find the marker code.
    QTest::newRow("after 64 KiB of other segments and fill bytes")
        << Start + segment(0xe2, QByteArray(65000, 'x')) + QByteArray("\xff\xff", 2) +
               segment(0xdb, QByteArray(65, 0)) + frame(0xc2, 100, 100, yuv420) + scan(3)
        << small;
    QTest::newRow("cut before the scan") << Start + frame(0xc2, 100, 100, yuv420) << 0ull;
    // Eight bytes end after the first half of the height, so the frame has no usable size.
    QTest::newRow("cut inside the frame")
        << (Start + frame(0xc2, 100, 100, yuv420)).left(8) << 0ull;
    QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << 0ull;
    QTest::newRow("empty") << QByteArray() << 0ull;
}

void TestJpegHeader::readsTheWholeImageBuffer()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qulonglong, bytes);
    QCOMPARE(qulonglong(factsOf(jpeg).wholeImageBufferBytes), bytes);
}

void TestJpegHeader::countsTheBlocksOfEveryScan_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qulonglong>("blocks");

    // 100 x 100 at 4:2:0: 14 x 14 luma blocks (whole MCUs), 7 x 7 of each chroma.
    const QByteArray progressive = Start + frame(0xc2, 100, 100, {0x22, 0x11, 0x11});
    // Marker 0xC4 lies among the frame header codes but holds Huffman tables, so it must not be
    // taken for a new frame between scans.
    const QByteArray table = segment(0xc4, QByteArray(20, 0));
    const qulonglong luma = 14 * 14;
    const qulonglong chroma = 7 * 7;
    const QByteArray end("\xff\xd9", 2);
    QTest::newRow("one scan of every component: a band at a time, not counted")
        << Start + frame(0xc0, 100, 100, {0x22, 0x11, 0x11}) + scan(3) + Coded + end << 0ull;
    // The three scans add 196 + 49 + 49, then 196, then 49, for 539 blocks. Luma counts as 14 x 14
    // even when scanned alone.
    QTest::newRow("progressive: each scan's components")
        << progressive + scanOf({1, 2, 3}) + Coded + table + scanOf({1}) + Coded + scanOf({3}) +
               Coded + end
        << luma + chroma + chroma + luma + chroma;
    QTest::newRow("baseline, a scan a component")
        << Start + frame(0xc0, 100, 100, {0x22, 0x11, 0x11}) + scanOf({1}) + Coded + scanOf({2}) +
               Coded + scanOf({3}) + Coded + end
        << luma + chroma + chroma;
    QByteArray repeated = progressive;
    for (int i = 0; i < 1000; ++i)
        repeated += scanOf({1}) + Coded;
    QTest::newRow("one scan repeated a thousand times") << repeated + end << 1000 * luma;
    // Id 9 matches no component of the frame and adds nothing, while id 1 in the same scan still
    // counts.
    QTest::newRow("a component the frame lacks")
        << progressive + scanOf({1, 9}) + Coded + end << luma;
    // The second scan counts in full once its header is read, although its data stops after three
    // bytes: 196 + 49 = 245.
    QTest::newRow("cut inside the second scan's data")
        << progressive + scanOf({1}) + Coded + scanOf({2}) + Coded.left(3) << luma + chroma;
    QTest::newRow("nothing after the markers past the first scan")
        << progressive + scanOf({1}) + Coded + QByteArray("\xff\xff", 2) << luma;
}

void TestJpegHeader::countsTheBlocksOfEveryScan()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qulonglong, blocks);
    QCOMPARE(qulonglong(factsOf(jpeg).scanBlocks), blocks);
}

void TestJpegHeader::readsTheOrientation_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");

    const QByteArray rest = frame(0xc0, 8, 8, {0x11}) + scan(1);
    QTest::newRow("none") << Start + rest << 0;
    QTest::newRow("SHORT, MM") << Start + exif(true, 3, 6) + rest << 6;
    QTest::newRow("SHORT, II") << Start + exif(false, 3, 8) + rest << 8;
    QTest::newRow("SSHORT") << Start + exif(true, 8, 3) + rest << 3;
    QTest::newRow("LONG") << Start + exif(true, 4, 5) + rest << 5;
    QTest::newRow("SLONG, MM") << Start + exif(true, 9, 6) + rest << 6;
    QTest::newRow("SLONG, II") << Start + exif(false, 9, 7) + rest << 7;
    QTest::newRow("after a JFIF segment")
        << Start + segment(0xe0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + exif(true, 9, 6) +
               rest
        << 6;
    QTest::newRow("9 is out of range") << Start + exif(true, 9, 9) + rest << 0;
    QTest::newRow("-1 as SLONG") << Start + exif(true, 9, 0xffffffffu) + rest << 0;
    // The low 16 bits of 0x10006 are 6, so a reader that narrowed the value before the range check
    // would wrongly report 6.
    QTest::newRow("a large LONG") << Start + exif(true, 4, 0x10006) + rest << 0;
    QTest::newRow("ASCII is not a number") << Start + exif(true, 2, 6) + rest << 0;
    QTest::newRow("after the first scan: not read") << Start + rest + exif(true, 3, 6) << 0;
    // 26 bytes end right after the entry's type, leaving out its count and value.
    QTest::newRow("directory cut short") << (Start + exif(true, 9, 6)).left(26) << 0;
}

void TestJpegHeader::readsTheOrientation()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QCOMPARE(factsOf(jpeg).orientation, orientation);
}

// The class is declared in this source file, so the moc output has to be included below for its
// slots to be found.
QTEST_GUILESS_MAIN(TestJpegHeader)
#include "test_jpeg_header.moc"
