#include "picture/metafile_player.h"

#include "picture/metafile/budget.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile/players.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace mirvane::metafile {

bool looksLikeMetafile(const QByteArray &start)
{
    return sniffKind(std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t *>(start.constData()),
                         static_cast<std::size_t>(start.size())))
        .has_value();
}

struct Metafile::Data
{
    QByteArray bytes;
    Kind kind = Kind::Emf;
    std::optional<EmfDocument> emf;
    std::optional<WmfDocument> wmf;
    // The EMF a WMF carries whole, drawn in its stead; its records point into its bytes.
    std::vector<std::uint8_t> embeddedBytes;
    std::optional<EmfDocument> embedded;
    PixelSize size;
    mutable std::uint64_t lastWork = 0;
    mutable Outcome lastOutcome = Outcome::Drawn;
};

Metafile::Metafile(std::unique_ptr<Data> data)
    : data_(std::move(data))
{
}
Metafile::Metafile(Metafile &&) noexcept = default;
Metafile &Metafile::operator=(Metafile &&) noexcept = default;
Metafile::~Metafile() = default;

std::optional<Metafile> Metafile::fromBytes(QByteArray bytes)
{
    auto data = std::make_unique<Data>();
    data->bytes = std::move(bytes);
    const std::span<const std::uint8_t> file(
        reinterpret_cast<const std::uint8_t *>(data->bytes.constData()),
        static_cast<std::size_t>(data->bytes.size()));
    const auto kind = sniffKind(file.first(std::min(file.size(), kSniffBytes)));
    if (!kind)
        return std::nullopt;
    try {
        data->kind = *kind;
        if (*kind == Kind::Emf) {
            data->emf = parseEmf(file);
            data->size = emfPixelSize(data->emf->header);
        } else {
            data->wmf = parseWmf(file);
            data->size = wmfPixelSize(*data->wmf);
            if (auto emf = embeddedEmf(*data->wmf)) {
                data->embeddedBytes = std::move(*emf);
                try {
                    data->embedded = parseEmf(data->embeddedBytes);
                } catch (const MetafileError &) {
                    data->embeddedBytes.clear(); // the WMF's own records are drawn
                }
            }
        }
    } catch (const MetafileError &) {
        return std::nullopt;
    }
    return Metafile(std::move(data));
}

Kind Metafile::kind() const
{
    return data_->kind;
}

PixelSize Metafile::pixelSize() const
{
    return data_->size;
}

std::uint64_t Metafile::lastWork() const
{
    return data_->lastWork;
}

Outcome Metafile::lastOutcome() const
{
    return data_->lastOutcome;
}

namespace {

// An EMF drawn so that its frame fills width x height.
void drawEmf(QPainter &painter, const EmfDocument &document, PixelSize pixels, double width,
             double height, Work &work)
{
    const EmfHeader &h = document.header;
    const double perMmX = static_cast<double>(h.device.cx) / h.millimetres.cx;
    const double perMmY = static_cast<double>(h.device.cy) / h.millimetres.cy;
    // The frame (0.01 mm) on the reference device, or the bounds when it is empty.
    QRectF frame(QPointF(h.frame.left * perMmX / 100.0, h.frame.top * perMmY / 100.0),
                 QPointF(h.frame.right * perMmX / 100.0, h.frame.bottom * perMmY / 100.0));
    if (!(h.frame.width() > 0 && h.frame.height() > 0))
        frame = QRectF(QPointF(h.bounds.left, h.bounds.top),
                       QPointF(static_cast<double>(h.bounds.right) + 1,
                               static_cast<double>(h.bounds.bottom) + 1));
    const QTransform deviceToOutput =
        QTransform::fromTranslate(-frame.left(), -frame.top()) *
        QTransform::fromScale(width / frame.width(), height / frame.height());
    DeviceContext player(painter, deviceToOutput, QSizeF(width, height), (perMmX + perMmY) / 2,
                         width / pixels.width, work);
    playEmf(player, document, deviceToOutput, work);
}

} // namespace

QImage Metafile::render(QSize size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // Premultiplied ARGB, though every pixel stays opaque: QPainter applies the blend modes
    // that GDI's mix modes become only on an image with alpha.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // 96 dpi, so that point sizes and pixels agree as the drawing expects.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);

    Work work;
    try {
        QPainter painter(&image);
        const double width = size.width();
        const double height = size.height();
        bool drawn = false;
        if (data_->emf) {
            drawEmf(painter, *data_->emf, data_->size, width, height, work);
            drawn = true;
        } else if (data_->embedded) {
            try {
                drawEmf(painter, *data_->embedded, emfPixelSize(data_->embedded->header), width,
                        height, work);
                drawn = true;
            } catch (const TooComplex &) {
                throw;
            } catch (const MetafileError &) {
                // A damaged embedded picture gives way to the WMF's own records, which play
                // on what is left of the budget.
                painter.resetTransform();
                painter.setClipping(false);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(QRectF(0, 0, width, height), Qt::white);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }
        if (!drawn) {
            const WmfDocument &document = *data_->wmf;
            QRectF box;
            double unitsPerMm = 96.0 / 25.4;
            // A placeable box of no size gives way to the window extent, as the picture's size
            // does (wmfPixelSize).
            const bool boxed = document.placeableBox && document.placeableBox->width() != 0 &&
                               document.placeableBox->height() != 0;
            if (boxed) {
                const Box &b = *document.placeableBox;
                box = QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
                if (document.unitsPerInch != 0)
                    unitsPerMm = document.unitsPerInch / 25.4;
            } else {
                const auto origin =
                    document.windowOrigin.value_or(std::pair<std::int16_t, std::int16_t>{0, 0});
                const auto extent = *document.windowExtent;
                box = QRectF(origin.first, origin.second, extent.first, extent.second);
            }
            const QTransform deviceToOutput =
                QTransform::fromTranslate(-box.left(), -box.top()) *
                QTransform::fromScale(width / box.width(), height / box.height());
            DeviceContext player(painter, deviceToOutput, QSizeF(width, height), unitsPerMm,
                                 width / data_->size.width, work);
            // The logical space starts as the box itself; the file's window records remap it.
            player.startAtBox(box);
            playWmf(player, document, work);
        }
    } catch (const TooComplex &) {
        data_->lastWork = work.used();
        data_->lastOutcome = Outcome::TooComplex;
        return {};
    } catch (const MetafileError &) {
        data_->lastWork = work.used();
        data_->lastOutcome = Outcome::Damaged;
        return {};
    }
    data_->lastWork = work.used();
    data_->lastOutcome = Outcome::Drawn;
    return image;
}

} // namespace mirvane::metafile
