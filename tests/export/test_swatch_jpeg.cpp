/*
 * Checks the JPEG stream that encodeSwatchJpeg makes for a solid colour, from several sides. Qt
 * decodes it and each pixel is compared with the colour; a small parser splits it into marker
 * segments, whose tables and headers must match fixed values; and cjpeg, where installed, must
 * produce identical bytes from the same picture. Those tests and the repeatability test run over
 * one shared list of colours from addColourRows. The last two tests cover saveSwatchJpeg: the file
 * must hold the encoder's stream, and a missing folder must be reported by an exception.
 */
#include "export/swatch_jpeg.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

using mirvane::TColor;

namespace {

using Stream = std::vector<unsigned char>;

// The example quantisation tables of the JPEG standard (ITU-T T.81, Annex K, tables K.1 and
// K.2), in the zig-zag order in which a DQT segment holds them.
// clang-format off
constexpr std::array<int, 64> kAnnexKLuminance = {
    16, 11, 12,  14,  12,  10,  16,  14,  13,  14,  18,  17,  16,  19,  24,  40,
    26, 24, 22,  22,  24,  49,  35,  37,  29,  40,  58,  51,  61,  60,  57,  51,
    56, 55, 64,  72,  92,  78,  64,  68,  87,  69,  55,  56,  80, 109,  81,  87,
    95, 98, 103, 104, 103, 62,  77, 113, 121, 112, 100, 120,  92, 101, 103,  99};
constexpr std::array<int, 64> kAnnexKChrominance = {
    17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// clang-format on

// The table that quality 90 makes of an example table: scale factor 200 - 2 * 90 = 20.
std::vector<int> atQuality90(const std::array<int, 64> &table)
{
    // Adding 50 rounds to the nearest integer: 16 gives 370 / 100 = 3, 99 gives 2030 / 100 = 20.
    // The clamp keeps entries within 8 bits and above 0, since a quantiser step of 0 is not
    // allowed.
    std::vector<int> scaled;
    for (const int entry : table)
        scaled.push_back(std::clamp((entry * 20 + 50) / 100, 1, 255));
    return scaled;
}

// How far a decoded component may be from the colour's: JPEG coding moves it by a few units
// (by 1 at most for the colours below).
constexpr int kTolerance = 3;

// The second byte of a marker; the first is 0xFF. The enum is unscoped so that its values compare
// directly with bytes of the stream.
enum Marker : unsigned char {
    SOF0 = 0xC0,
    DHT = 0xC4,
    RST0 = 0xD0,
    RST7 = 0xD7,
    SOI = 0xD8,
    EOI = 0xD9,
    SOS = 0xDA,
    DQT = 0xDB,
    DRI = 0xDD,
    APP0 = 0xE0,
    APP15 = 0xEF,
    COM = 0xFE,
};

struct Segment
{
    unsigned char marker;
    QByteArray body; // what follows the length field; empty for SOI, EOI and RSTn
};

// Splits a stream into its marker segments, in order. The entropy-coded data after a SOS is
// skipped, but a restart marker inside it is kept as a segment. Returns an empty list and sets
// error when the stream is not well formed or anything follows the EOI.
std::vector<Segment> segmentsOf(const Stream &data, QString &error)
{
    std::vector<Segment> segments;
    // Reads past the end give 0, so a length field that is cut off comes out too small or reaches
    // past the data, and is rejected below.
    const auto at = [&](std::size_t i) -> unsigned char { return i < data.size() ? data[i] : 0; };
    if (at(0) != 0xFF || at(1) != SOI) {
        error = "no SOI at the start";
        return {};
    }
    segments.push_back({SOI, {}});
    std::size_t pos = 2;
    while (pos < data.size()) {
        // The second condition catches a single 0xFF at the very end, which has no marker code
        // after it.
        if (at(pos) != 0xFF || pos + 1 >= data.size()) {
            error = QString("no marker at byte %1").arg(pos);
            return {};
        }
        const unsigned char marker = at(pos + 1);
        pos += 2;
        // EOI has no length field, so it is handled before one is read. It is also the only way to
        // return a filled list.
        if (marker == EOI) {
            segments.push_back({EOI, {}});
            if (pos != data.size()) {
                error = QString("%1 bytes after EOI").arg(data.size() - pos);
                return {};
            }
            return segments;
        }
        // Big-endian, and it counts its own two bytes: 0x00 0x10 means 16, which leaves a body of
        // 14 bytes. Anything below 2 is impossible and would make the body size negative.
        const std::size_t length = std::size_t{at(pos)} << 8 | at(pos + 1);
        if (length < 2 || pos + length > data.size()) {
            error = QString("bad segment length at byte %1").arg(pos);
            return {};
        }
        segments.push_back(
            {marker, QByteArray(reinterpret_cast<const char *>(data.data() + pos + 2),
                                static_cast<qsizetype>(length - 2))});
        pos += length;
        if (marker != SOS)
            continue;
        // Walks through the entropy-coded data, which has no length of its own, up to the next
        // real marker. In it 0xFF is data only when 0x00 follows.
        while (pos + 1 < data.size()) {
            if (at(pos) != 0xFF) {
                ++pos;
            } else if (at(pos + 1) == 0x00) {
                pos += 2; // a stuffed 0xFF data byte
            } else if (at(pos + 1) >= RST0 && at(pos + 1) <= RST7) {
                segments.push_back({at(pos + 1), {}});
                pos += 2;
            } else {
                // Any other code ends the scan; pos stays on its 0xFF, so the outer loop reads it
                // as the next segment.
                break;
            }
        }
    }
    // Reached when the data ends exactly behind a segment or scan without an EOI.
    error = "no EOI";
    return {};
}

// Both ends of the range count, so passing the same marker twice counts that one alone.
std::size_t countOf(const std::vector<Segment> &segments, unsigned char first, unsigned char last)
{
    return static_cast<std::size_t>(
        std::count_if(segments.begin(), segments.end(),
                      [&](const Segment &s) { return s.marker >= first && s.marker <= last; }));
}

// The pointer leads into the given vector and holds only while that vector lives unchanged. Its
// position there also tells the order of segments.
const Segment *findFirst(const std::vector<Segment> &segments, unsigned char marker)
{
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const Segment &s) { return s.marker == marker; });
    return found == segments.end() ? nullptr : &*found;
}

// Takes int values, so that computed ones such as 540 >> 8 can be listed without casts; each is
// cut to its low byte.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

QByteArray toByteArray(const Stream &stream)
{
    return QByteArray(reinterpret_cast<const char *>(stream.data()),
                      static_cast<qsizetype>(stream.size()));
}

// The binary PPM of a solid swatch, as cjpeg reads it.
QByteArray solidPpm(TColor c)
{
    // The header is plain text with the largest sample value, 255, at its end; the pixels follow
    // directly as three bytes each, red first. For 702 x 540 that is 1137240 bytes of pixels.
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(mirvane::kSwatchWidth) + ' ' +
                     QByteArray::number(mirvane::kSwatchHeight) + "\n255\n";
    const QByteArray pixel = bytesOf({mirvane::redOf(c), mirvane::greenOf(c), mirvane::blueOf(c)});
    ppm.append(pixel.repeated(mirvane::kSwatchWidth * mirvane::kSwatchHeight));
    return ppm;
}

void addColourRows()
{
    QTest::addColumn<TColor>("colour");
    QTest::newRow("white") << mirvane::clWhite;
    QTest::newRow("black") << mirvane::clBlack;
    // The red component is in the lowest byte: 12005866 is 0xB731EA, so blue is 0xB7 = 183, green
    // 0x31 = 49 and red 0xEA = 234.
    QTest::newRow("12005866 (R 234 G 49 B 183)") << TColor{12005866};
    QTest::newRow("red") << mirvane::clRed;
    QTest::newRow("lime") << mirvane::clLime;
    QTest::newRow("blue") << mirvane::clBlue;
    QTest::newRow("yellow") << mirvane::clYellow;
    QTest::newRow("navy") << mirvane::clNavy;
    // 8355711 is 0x7F7F7F, so all three components are 127.
    QTest::newRow("grey 8355711") << TColor{8355711};
    QTest::newRow("R 1 G 2 B 3") << mirvane::makeColor(1, 2, 3);
    QTest::newRow("R 254 G 128 B 7") << mirvane::makeColor(254, 128, 7);
    QTest::newRow("R 17 G 200 B 99") << mirvane::makeColor(17, 200, 99);
}

} // namespace

// Each test with a _data slot runs once per colour row.
class TestSwatchJpeg : public QObject
{
    Q_OBJECT

private slots:
    void decodesToSolidPicture_data() { addColourRows(); }
    void decodesToSolidPicture();
    void markersAndParameters_data() { addColourRows(); }
    void markersAndParameters();
    void encodingIsRepeatable_data() { addColourRows(); }
    void encodingIsRepeatable();
    void equalsCjpegOutput_data() { addColourRows(); }
    void equalsCjpegOutput();
    void saveWritesTheStream();
    void saveReportsFolderThatIsMissing();
};

void TestSwatchJpeg::decodesToSolidPicture()
{
    QFETCH(TColor, colour);
    const Stream stream = mirvane::encodeSwatchJpeg(colour);

    const QImage image = QImage::fromData(toByteArray(stream), "JPEG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(mirvane::kSwatchWidth, mirvane::kSwatchHeight));
    QCOMPARE(image.format(), QImage::Format_RGB32); // a grey-scale JPEG decodes to Grayscale8

    // Only the largest deviation is kept and checked once after the loops, so a failure names one
    // pixel instead of stopping at the first small difference.
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < image.height(); ++y) {
        // Reading the line as QRgb is right only for 32-bit pixels, which the format check above
        // has made sure of.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The worst of the three components counts, so an error in one cannot be hidden by the
            // others.
            const int difference = std::max({std::abs(qRed(line[x]) - mirvane::redOf(colour)),
                                             std::abs(qGreen(line[x]) - mirvane::greenOf(colour)),
                                             std::abs(qBlue(line[x]) - mirvane::blueOf(colour))});
            if (difference > worst) {
                worst = difference;
                worstAt = QPoint(x, y);
            }
        }
    }
    QVERIFY2(worst <= kTolerance, qPrintable(QString("pixel (%1, %2) is %3 units off")
                                                 .arg(worstAt.x())
                                                 .arg(worstAt.y())
                                                 .arg(worst)));
}

void TestSwatchJpeg::markersAndParameters()
{
    QFETCH(TColor, colour);
    QString error;
    // An empty list means that the stream is not well formed, and error says where; a good stream
    // has at least SOI and EOI.
    const std::vector<Segment> segments = segmentsOf(mirvane::encodeSwatchJpeg(colour), error);
    QVERIFY2(!segments.empty(), qPrintable(error));

    // SOI, then JFIF 1.01 with density unit 0 (aspect ratio only), density 1 x 1, no thumbnail.
    QCOMPARE(segments[0].marker, SOI);
    QCOMPARE(segments[1].marker, APP0);
    QCOMPARE(segments[1].body, QByteArray("JFIF\0", 5) + bytesOf({1, 1, 0, 0, 1, 0, 1, 0, 0}));
    QCOMPARE(countOf(segments, APP0, APP15), std::size_t{1}); // no Adobe marker or other APPn
    QCOMPARE(countOf(segments, COM, COM), std::size_t{0});

    // Two 8-bit tables: 0 for Y, 1 for Cb and Cr.
    std::map<int, std::vector<int>> tables;
    for (const Segment &segment : segments) {
        if (segment.marker != DQT)
            continue;
        // One DQT segment may hold several tables, each of 65 bytes: one for precision and number,
        // then 64 entries. Both layouts, one segment or two, pass.
        for (qsizetype at = 0; at < segment.body.size(); at += 65) {
            // The high four bits are the precision, 0 for 8-bit entries, and the low four the
            // table number.
            const int precisionAndId = static_cast<unsigned char>(segment.body[at]);
            QCOMPARE(precisionAndId >> 4, 0);
            QVERIFY(at + 65 <= segment.body.size());
            // Entries are appended, so a table defined twice would have 128 of them and fail the
            // comparison below.
            std::vector<int> &table = tables[precisionAndId & 15];
            for (qsizetype i = 1; i <= 64; ++i)
                table.push_back(static_cast<unsigned char>(segment.body[at + i]));
        }
    }
    // Checked before the tables are looked up, because operator[] would add a missing one and
    // change the count.
    QCOMPARE(tables.size(), std::size_t{2});
    QCOMPARE(tables[0], atQuality90(kAnnexKLuminance));
    QCOMPARE(tables[1], atQuality90(kAnnexKChrominance));

    // Baseline, 8 bits, 702 x 540; Y (1) 2 x 2 on table 0; Cb (2) and Cr (3) 1 x 1 on table 1.
    QCOMPARE(countOf(segments, 0xC0, 0xC3) + countOf(segments, 0xC5, 0xC7) +
                 countOf(segments, 0xC9, 0xCB) + countOf(segments, 0xCD, 0xCF),
             std::size_t{1});
    // Just one frame header exists at this point, so finding SOF0 shows that it is the baseline
    // kind. The ranges counted above leave out 0xC4, 0xC8 and 0xCC, which lie among the SOF codes
    // but are no frame headers.
    const Segment *frame = findFirst(segments, SOF0);
    QVERIFY(frame != nullptr);
    // Height comes before width, high byte first: 540 is 2 * 256 + 28 and 702 is 2 * 256 + 190. In
    // 0x22 the two halves are the horizontal and vertical sampling factors.
    QCOMPARE(frame->body, bytesOf({8, 540 >> 8, 540 & 255, 702 >> 8, 702 & 255, 3, //
                                   1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));

    // Huffman tables present; one sequential scan of all three components; no restarts.
    QVERIFY(countOf(segments, DHT, DHT) >= 1);
    QCOMPARE(countOf(segments, SOS, SOS), std::size_t{1});
    const Segment *scan = findFirst(segments, SOS);
    QVERIFY(scan != nullptr);
    // After the count come pairs of component and Huffman tables, DC in the high half and AC in
    // the low: Y uses tables 0, Cb and Cr tables 1. The last three bytes, 0, 63 and 0, say that
    // the scan carries all coefficients at full precision.
    QCOMPARE(scan->body, bytesOf({3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
    QCOMPARE(countOf(segments, DRI, DRI), std::size_t{0});
    QCOMPARE(countOf(segments, RST0, RST7), std::size_t{0});
    // Both pointers lead into the same vector, so comparing them compares positions in the stream.
    QVERIFY(frame < scan);

    // The scan's data runs to the EOI that ends the stream.
    QCOMPARE(segments.back().marker, EOI);
    // With the scan last but one, no further segment can stand between its data and the EOI.
    QCOMPARE(&segments[segments.size() - 2], scan);
}

// Two calls in one process must agree byte for byte, so nothing that varies between calls may
// enter the stream.
void TestSwatchJpeg::encodingIsRepeatable()
{
    QFETCH(TColor, colour);
    QCOMPARE(mirvane::encodeSwatchJpeg(colour), mirvane::encodeSwatchJpeg(colour));
}

// cjpeg is libjpeg's own front end: with these switches it must write the very same bytes.
void TestSwatchJpeg::equalsCjpegOutput()
{
    QFETCH(TColor, colour);
    const QString cjpeg = QStandardPaths::findExecutable("cjpeg");
    if (cjpeg.isEmpty())
        QSKIP("cjpeg (libjpeg-turbo-progs) is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile ppm(folder.filePath("swatch.ppm"));
    QVERIFY(ppm.open(QIODevice::WriteOnly));
    QVERIFY(ppm.write(solidPpm(colour)) > 0);
    // Closing flushes the buffered data; cjpeg would otherwise read an incomplete picture.
    ppm.close();

    QProcess process;
    // The quality fixes the quantisation tables and the DCT method decides how coefficients are
    // rounded, so both have to match the encoder's for equal bytes.
    process.start(cjpeg, {"-quality", "90", "-dct", "float", "-outfile",
                          folder.filePath("cjpeg.jpg"), ppm.fileName()});
    // Also false when the program could not be started, not only after 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    QFile expected(folder.filePath("cjpeg.jpg"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(toByteArray(mirvane::encodeSwatchJpeg(colour)), expected.readAll());
}

void TestSwatchJpeg::saveWritesTheStream()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("12005866.jpg");

    mirvane::saveSwatchJpeg(12005866, path.toStdString());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared with a fresh encoding, which relies on the encoder being repeatable.
    QCOMPARE(file.readAll(), toByteArray(mirvane::encodeSwatchJpeg(12005866)));
}

void TestSwatchJpeg::saveReportsFolderThatIsMissing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("missing/sky.jpg");
    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    QString message;
    try {
        mirvane::saveSwatchJpeg(mirvane::clWhite, path.toStdString());
    } catch (const std::exception &e) {
        message = QString::fromStdString(e.what());
    }
    // The same wording that the tests of writeFileAtomically expect for a missing folder.
    QCOMPARE(message,
             QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
}

// Sets up a QCoreApplication without a GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSwatchJpeg)
#include "test_swatch_jpeg.moc"
