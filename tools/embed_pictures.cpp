// Decodes pictures when the program is built and writes their pixels as C++ arrays, so that the
// program can show them without decoding anything at its start (see ui/embedded_pictures.h).
//
//   embed_pictures OUTPUT.cpp NAME=PICTURE:FORMAT...
//
// NAME is the mirvane::embedded::Picture the output defines, PICTURE a file that QImage reads,
// FORMAT the pixel format it is stored in: rgb888 (for an opaque picture), argb32 or argb32pm
// (premultiplied).

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "embed_pictures: %s\n", what.c_str());
    std::exit(1);
}

struct Format
{
    const char *name;
    QImage::Format format;
    const char *enumerator;
};
constexpr Format kFormats[] = {
    {"rgb888", QImage::Format_RGB888, "QImage::Format_RGB888"},
    {"argb32", QImage::Format_ARGB32, "QImage::Format_ARGB32"},
    {"argb32pm", QImage::Format_ARGB32_Premultiplied, "QImage::Format_ARGB32_Premultiplied"},
};

// One picture as C++: its pixel array in an anonymous namespace, and the Picture naming it.
QByteArray embed(const QString &argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const qsizetype colon = argument.lastIndexOf(QLatin1Char(':'));
    if (equals <= 0 || colon <= equals + 1)
        fail("not NAME=PICTURE:FORMAT: " + argument.toStdString());
    const QByteArray name = argument.left(equals).toLatin1();
    const QString path = argument.mid(equals + 1, colon - equals - 1);
    const QString formatName = argument.mid(colon + 1);

    const Format *format = nullptr;
    for (const Format &f : kFormats) {
        if (formatName == QLatin1String(f.name))
            format = &f;
    }
    if (format == nullptr)
        fail("unknown pixel format " + formatName.toStdString());
    QImage image(path);
    if (image.isNull())
        fail("cannot read " + path.toStdString());
    if (format->format == QImage::Format_RGB888 && image.hasAlphaChannel())
        fail(path.toStdString() + " has an alpha channel; rgb888 would lose it");
    image.convertTo(format->format);

    const QByteArray bits = name + "Bits";
    QByteArray out;
    out += "// " + QFile::encodeName(path) + "\n";
    out += "namespace {\nalignas(16) const unsigned char " + bits + "[] = {";
    const auto *data = image.constBits();
    const qsizetype size = image.sizeInBytes();
    for (qsizetype i = 0; i < size; ++i) {
        out += i % 24 == 0 ? "\n    " : " ";
        out += QByteArray::number(data[i]) + ",";
    }
    out += "\n};\n} // namespace\n";
    out += "extern const Picture " + name + "{" + QByteArray::number(image.width()) + ", " +
           QByteArray::number(image.height()) + ", " + QByteArray::number(image.bytesPerLine()) +
           ", " + format->enumerator + ", " + bits + "};\n\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        fail("usage: embed_pictures OUTPUT.cpp NAME=PICTURE:FORMAT...");
    QByteArray out = "// Made by embed_pictures when the program is built; do not edit.\n\n"
                     "#include \"ui/embedded_pictures.h\"\n\n"
                     "namespace mirvane::embedded {\n\n";
    for (int i = 2; i < argc; ++i)
        out += embed(QString::fromLocal8Bit(argv[i]));
    out += "} // namespace mirvane::embedded\n";

    // Written whole or not at all, so that an interrupted build leaves no half file behind.
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        fail("cannot write " + path.toStdString());
    file.close();
    QFile::remove(path);
    if (!file.rename(path))
        fail("cannot write " + path.toStdString());
    return 0;
}
