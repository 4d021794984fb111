// The fuzzer's entry point over the metafile reader and player: the bytes go the way an opened
// file goes in the picture surface, split and checked, fitted into the picture box and drawn.
// Built with clang's libFuzzer it is the fuzzer itself; otherwise run_corpus.cpp runs it over
// the committed corpus, so the same code runs under every build of the tests.

#include "picture/fit_picture.h"
#include "picture/metafile_player.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_metafile: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Text is drawn with the system's fonts, which need a GUI application but no screen. Qt
    // gets arguments of its own: it would take away any of the fuzzer's it recognises.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace mirvane;
    if (size > metafile::kMaxFileBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto picture = metafile::Metafile::fromBytes(bytes);
    if (!picture)
        return 0;
    if (!metafile::looksLikeMetafile(bytes.first(qsizetype(std::min(size, metafile::kSniffBytes)))))
        broken("a file read as a metafile does not start like one");
    const metafile::PixelSize pixels = picture->pixelSize();
    if (pixels.width < 1 || pixels.height < 1)
        broken("a metafile has an empty picture size");

    // The picture box at a device pixel ratio of 1, as the surface fits an opened file.
    const FitRect fit =
        FitPicture(pixels.width, pixels.height, kPictureBoxWidth, kPictureBoxHeight);
    const QSize target(std::max(fit.width, 1), std::max(fit.height, 1));
    const QImage image = picture->render(target);
    if (image.isNull())
        return 0;
    if (image.size() != target)
        broken("a metafile was drawn at another size than asked");
    if (picture->lastWork() > metafile::kMaxWorkUnits)
        broken("a drawing went past the work budget and was not refused");
    return 0;
}
