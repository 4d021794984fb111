#include "picture/drop_name.h"

#include <QTest>

using mirvane::dropNameExtension;
using mirvane::isAcceptedDropName;

class TestDropName : public QObject
{
    Q_OBJECT

private slots:
    void acceptsListedExtensions_data();
    void acceptsListedExtensions();
    void keepsTheWholeLongPath();
};

void TestDropName::acceptsListedExtensions_data()
{
    QTest::addColumn<QByteArray>("name"); // UTF-8
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("jpg") << QByteArray("/home/anna/photo.jpg") << QByteArray(".jpg") << true;
    QTest::newRow("upper case PHOTO.JPG")
        << QByteArray("/home/anna/PHOTO.JPG") << QByteArray(".jpg") << true;
    QTest::newRow("mixed case .TiF") << QByteArray("scan.TiF") << QByteArray(".tif") << true;
    QTest::newRow("last of the four-character list")
        << QByteArray("drawing.wmf") << QByteArray(".wmf") << true;
    QTest::newRow("drop only: .rle") << QByteArray("a.rle") << QByteArray(".rle") << true;
    QTest::newRow("drop only: .jpa") << QByteArray("a.jpa") << QByteArray(".jpa") << true;
    QTest::newRow("drop only: .dib") << QByteArray("a.dib") << QByteArray(".dib") << true;
    QTest::newRow("five characters: .jpeg") << QByteArray("a.jpeg") << QByteArray(".jpeg") << true;
    QTest::newRow("five characters: .tiff") << QByteArray("a.tiff") << QByteArray(".tiff") << true;
    QTest::newRow("upper case .JFIF") << QByteArray("/tmp/A.JFIF") << QByteArray(".jfif") << true;
    QTest::newRow("two dots, the last counts")
        << QByteArray("photo.png.jpg") << QByteArray(".jpg") << true;
    QTest::newRow("only the extension") << QByteArray(".png") << QByteArray(".png") << true;
    QTest::newRow("dot in a folder name too")
        << QByteArray("/data/v1.2/photo.gif") << QByteArray(".gif") << true;
    QTest::newRow("non-ASCII file name")
        << QByteArray("/home/анна/фото.jpg") << QByteArray(".jpg") << true;

    QTest::newRow(".webp: five characters, not listed")
        << QByteArray("a.webp") << QByteArray(".webp") << false;
    QTest::newRow(".gz: three characters") << QByteArray("a.tar.gz") << QByteArray(".gz") << false;
    QTest::newRow(".svg: four characters, not listed")
        << QByteArray("a.svg") << QByteArray(".svg") << false;
    QTest::newRow(".jpeg2: six characters")
        << QByteArray("a.jpeg2") << QByteArray(".jpeg2") << false;
    QTest::newRow("no extension") << QByteArray("/home/anna/photo") << QByteArray() << false;
    QTest::newRow("empty name") << QByteArray() << QByteArray() << false;
    QTest::newRow("ends in a dot") << QByteArray("photo.") << QByteArray(".") << false;
    QTest::newRow("dot in a folder name, none in the file name")
        << QByteArray("/home/anna/holiday.jpg/photo") << QByteArray() << false;
    QTest::newRow("backslash after the dot")
        << QByteArray("C:\\pics.jpg\\photo") << QByteArray() << false;
    QTest::newRow("colon after the dot") << QByteArray("a.jpg:stream") << QByteArray() << false;
    QTest::newRow("folder named like a picture")
        << QByteArray("/tmp/x.jpg") << QByteArray(".jpg") << true;
    // Only A to Z are lowered; other letters and bytes never match an entry.
    QTest::newRow("fullwidth letters")
        << QByteArray("a.\xef\xbc\xaa\xef\xbc\xb0\xef\xbc\xa7")
        << QByteArray(".\xef\xbc\xaa\xef\xbc\xb0\xef\xbc\xa7") << false;
    QTest::newRow("Cyrillic look-alike")
        << QByteArray("a.\xd1\x80ng") << QByteArray(".\xd1\x80ng") << false;
    QTest::newRow("Turkish dotted capital I") << QByteArray("a.T\xc4\xb0"
                                                            "F")
                                              << QByteArray(".t\xc4\xb0"
                                                            "f")
                                              << false;
}

void TestDropName::acceptsListedExtensions()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, extension);
    QFETCH(bool, accepted);

    const std::string_view view(name.constData(), static_cast<std::size_t>(name.size()));
    QCOMPARE(QByteArray::fromStdString(dropNameExtension(view)), extension);
    QCOMPARE(isAcceptedDropName(view), accepted);
}

// Nothing is cut from a long path: cut to 1000 characters, this name would end in ".jpe" and
// the open would look for another file than the one dropped.
void TestDropName::keepsTheWholeLongPath()
{
    const std::string name = "/" + std::string(995, 'a') + ".jpeg";
    QCOMPARE(name.size(), std::size_t(1001));
    QCOMPARE(dropNameExtension(name), std::string(".jpeg"));
    QVERIFY(isAcceptedDropName(name));

    QVERIFY(!isAcceptedDropName("/" + std::string(995, 'a') + ".webp"));
}

QTEST_APPLESS_MAIN(TestDropName)
#include "test_drop_name.moc"
