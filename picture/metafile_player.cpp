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
        const QSizeF area(size.width(), size.height());
        bool drawn = false;
        if (data_->emf) {
            playFitted(painter, *data_->emf, area, work);
            drawn = true;
        } else if (data_->embedded) {
            try {
                playFitted(painter, *data_->embedded, area, work);
                drawn = true;
            } catch (const TooComplex &) {
                throw;
            } catch (const MetafileError &) {
                // A damaged embedded picture gives way to the WMF's own records, which play
                // on what is left of the budget.
                painter.resetTransform();
                painter.setClipping(false);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(QRectF(QPointF(0, 0), area), Qt::white);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }
        if (!drawn)
            playFitted(painter, *data_->wmf, area, work);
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
