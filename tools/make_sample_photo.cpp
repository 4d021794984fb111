// Paints the start picture of the picture area: pink cherry blossoms on a branch against a
// blue sky, 351 x 270, 24-bit. Everything comes from a seeded generator, so the same program
// always writes the same picture. Usage: make_sample_photo <folder>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int kWidth = 351;
constexpr int kHeight = 270;
// Painted at three times the size and scaled down, for the soft edges of a lens.
constexpr int kScale = 3;

// SplitMix64: small and the same on every platform, unlike the standard distributions.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double uniform(double low, double high)
    {
        return low + (high - low) * double(next() >> 11) * (1.0 / 9007199254740992.0);
    }

    // Roughly normal, from the sum of four uniform values.
    double gauss(double sigma)
    {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += uniform(-1.0, 1.0);
        return sum * sigma * std::sqrt(3.0 / 4.0);
    }

private:
    std::uint64_t state_;
};

QPointF polar(QPointF centre, double radius, double angle)
{
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

QColor mixed(const QColor &a, const QColor &b, double t, int alpha = 255)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(alpha / 255.0));
}

void paintSky(QPainter &p, Random &random)
{
    QLinearGradient sky(0, 0, 0.35 * kWidth, kHeight);
    sky.setColorAt(0.0, QColor(52, 112, 196));
    sky.setColorAt(0.45, QColor(96, 154, 222));
    sky.setColorAt(1.0, QColor(176, 210, 240));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

    // Haze and thin clouds: many faint white blobs in a few drifts.
    p.setPen(Qt::NoPen);
    const QPointF drifts[] = {{260, 60}, {330, 150}, {120, 230}, {40, 40}};
    for (const QPointF &drift : drifts) {
        for (int i = 0; i < 26; ++i) {
            const QPointF c = drift + QPointF(random.gauss(38), random.gauss(12));
            const double r = random.uniform(14, 34);
            QRadialGradient blob(c, r);
            blob.setColorAt(0.0, QColor(255, 255, 255, int(random.uniform(10, 26))));
            blob.setColorAt(1.0, QColor(255, 255, 255, 0));
            p.setBrush(blob);
            p.drawEllipse(c, r * 1.6, r);
        }
    }
}

// Out-of-focus blossoms far behind the branch: soft discs with a brighter rim.
void paintBokeh(QPainter &p, Random &random, int count, double minRadius, double maxRadius,
                int minAlpha, int maxAlpha)
{
    const QColor pinks[] = {QColor(255, 196, 220), QColor(250, 170, 200), QColor(255, 222, 234),
                            QColor(240, 150, 186)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF c(random.uniform(-20, kWidth + 20), random.uniform(-20, kHeight + 20));
        const double r = random.uniform(minRadius, maxRadius);
        QColor colour = pinks[random.next() % 4];
        const int alpha = int(random.uniform(minAlpha, maxAlpha));
        QRadialGradient disc(c, r);
        colour.setAlpha(alpha);
        disc.setColorAt(0.0, colour);
        colour.setAlpha(int(alpha * 1.25 > 255 ? 255 : alpha * 1.25));
        disc.setColorAt(0.82, colour);
        colour.setAlpha(0);
        disc.setColorAt(1.0, colour);
        p.setBrush(disc);
        p.drawEllipse(c, r, r);
    }
}

struct Limb
{
    std::vector<QPointF> spine; // from the thick end
    double startWidth;
    double endWidth;
};

// A point on a cubic Bézier curve.
QPointF bezier(QPointF a, QPointF b, QPointF c, QPointF d, double t)
{
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

Limb makeLimb(QPointF a, QPointF b, QPointF c, QPointF d, double startWidth, double endWidth,
              Random &random)
{
    Limb limb{{}, startWidth, endWidth};
    QPointF wobble(0, 0);
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0;
        wobble += QPointF(random.gauss(0.25), random.gauss(0.25));
        wobble *= 0.9;
        limb.spine.push_back(bezier(a, b, c, d, t) + wobble);
    }
    return limb;
}

// The spine's point nearest to the fraction `along` (0 to 1) of the way from its thick end.
QPointF pointAlong(const std::vector<QPointF> &spine, double along)
{
    return spine[std::size_t(std::lround(along * double(spine.size() - 1)))];
}

// A tapered stroke: the outline of the spine offset by half the width on both sides, filled
// with bark, then a lighter line along the lit upper side and dark cracks.
void paintLimb(QPainter &p, const Limb &limb, Random &random)
{
    const auto &s = limb.spine;
    const std::size_t n = s.size();
    std::vector<QPointF> left, right, normals;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF d = s[std::min(i + 1, n - 1)] - s[i == 0 ? 0 : i - 1];
        const double len = std::hypot(d.x(), d.y());
        const QPointF normal(-d.y() / len, d.x() / len);
        const double t = double(i) / double(n - 1);
        const double half = 0.5 * (limb.startWidth + (limb.endWidth - limb.startWidth) * t);
        normals.push_back(normal * half);
        left.push_back(s[i] + normal * half);
        right.push_back(s[i] - normal * half);
    }
    QPainterPath outline(left.front());
    for (std::size_t i = 1; i < n; ++i)
        outline.lineTo(left[i]);
    outline.quadTo(s.back() + (s.back() - s[n - 2]) * 0.8, right.back());
    for (std::size_t i = n - 1; i-- > 0;)
        outline.lineTo(right[i]);
    outline.closeSubpath();

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(48, 30, 24));
    p.drawPath(outline);

    // Shading across the limb: light from the upper left.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        QPolygonF quad;
        quad << left[i] << left[i + 1] << right[i + 1] << right[i];
        QLinearGradient across(s[i] + normals[i], s[i] - normals[i]);
        const bool upIsLeft = normals[i].y() < 0;
        across.setColorAt(upIsLeft ? 0.0 : 1.0, QColor(112, 80, 64));
        across.setColorAt(0.45, QColor(66, 42, 32));
        across.setColorAt(upIsLeft ? 1.0 : 0.0, QColor(28, 16, 13));
        p.setBrush(across);
        p.drawPolygon(quad);
    }

    // Horizontal cherry-bark lenticels and a few knots.
    p.setBrush(Qt::NoBrush);
    for (std::size_t i = 2; i + 2 < n; i += 2) {
        if (random.uniform(0, 1) < 0.45)
            continue;
        const double k = random.uniform(-0.6, 0.6);
        const QPointF c = s[i] + normals[i] * k;
        const QPointF along = (s[i + 1] - s[i - 1]) * 0.5;
        QPen pen(QColor(30, 18, 14, 150), random.uniform(0.5, 1.1));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(c - normals[i] * 0.18, c + normals[i] * 0.18);
        if (random.uniform(0, 1) < 0.25) {
            p.setPen(QPen(QColor(150, 116, 96, 110), 0.6));
            p.drawLine(c + along * 0.3, c + along * 0.3 + normals[i] * 0.2);
        }
    }
}

// A notched petal from the centre outwards along angle, as a path.
QPainterPath petalPath(QPointF centre, double length, double width, double angle)
{
    const QPointF dir(std::cos(angle), std::sin(angle));
    const QPointF side(-dir.y(), dir.x());
    const auto at = [&](double along, double across) {
        return centre + dir * (along * length) + side * (across * width);
    };
    QPainterPath path(at(0.08, 0));
    path.cubicTo(at(0.3, -0.42), at(0.85, -0.62), at(0.98, -0.22));
    path.quadTo(at(0.9, -0.05), at(0.86, 0.0)); // the notch at the tip
    path.quadTo(at(0.9, 0.05), at(0.98, 0.22));
    path.cubicTo(at(0.85, 0.62), at(0.3, 0.42), at(0.08, 0));
    path.closeSubpath();
    return path;
}

struct Palette
{
    QColor edge;
    QColor middle;
    QColor heart;
};

void paintBlossom(QPainter &p, QPointF centre, double radius, double turn, double tilt,
                  const Palette &palette, Random &random)
{
    // A tilted flower is a squashed one: scale across the tilt axis.
    p.save();
    p.translate(centre);
    p.rotate(turn * 180 / std::numbers::pi);
    p.scale(1.0, tilt);
    p.rotate(-turn * 180 / std::numbers::pi);
    const QPointF o(0, 0);

    // Soft shadow under the flower.
    QRadialGradient shadow(o + QPointF(1.2, 1.8), radius * 1.15);
    shadow.setColorAt(0.0, QColor(80, 20, 50, 60));
    shadow.setColorAt(1.0, QColor(80, 20, 50, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(o + QPointF(1.2, 1.8), radius * 1.15, radius * 1.15);

    const double start = random.uniform(0, 2 * std::numbers::pi);
    for (int k = 0; k < 5; ++k) {
        const double angle = start + k * 2 * std::numbers::pi / 5 + random.gauss(0.08);
        const double length = radius * random.uniform(0.92, 1.06);
        const QPainterPath petal = petalPath(o, length, length * 0.9, angle);
        QRadialGradient fill(o, length);
        fill.setColorAt(0.0, palette.heart);
        fill.setColorAt(0.28, palette.middle);
        fill.setColorAt(0.75, palette.edge);
        fill.setColorAt(1.0, mixed(palette.edge, Qt::white, 0.35));
        p.setBrush(fill);
        p.setPen(QPen(mixed(palette.middle, QColor(150, 40, 90), 0.35, 120), radius * 0.035));
        p.drawPath(petal);
        // Veins.
        p.setPen(QPen(mixed(palette.middle, QColor(170, 60, 110), 0.5, 60), radius * 0.025));
        for (double v : {-0.18, 0.0, 0.18}) {
            p.drawLine(polar(o, length * 0.18, angle), polar(o, length * 0.75, angle + v));
        }
        // Sheen on the lit side of each petal.
        QRadialGradient sheen(polar(o, length * 0.62, angle) +
                                  QPointF(-radius * 0.12, -radius * 0.12),
                              length * 0.32);
        sheen.setColorAt(0.0, QColor(255, 255, 255, 95));
        sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawPath(petal);
    }

    // The heart, the stamens and their yellow anthers.
    QRadialGradient heart(o, radius * 0.3);
    heart.setColorAt(0.0, QColor(120, 20, 60));
    heart.setColorAt(0.6, palette.heart);
    heart.setColorAt(1.0,
                     QColor(palette.heart.red(), palette.heart.green(), palette.heart.blue(), 0));
    p.setBrush(heart);
    p.drawEllipse(o, radius * 0.3, radius * 0.3);
    const int stamens = 14 + int(random.next() % 8);
    for (int k = 0; k < stamens; ++k) {
        const double angle = random.uniform(0, 2 * std::numbers::pi);
        const double reach = radius * random.uniform(0.35, 0.6);
        const QPointF tip = polar(o, reach, angle);
        QPen filament(QColor(190, 60, 110, 200), radius * 0.035);
        filament.setCapStyle(Qt::RoundCap);
        p.setPen(filament);
        p.drawLine(polar(o, radius * 0.08, angle), tip);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 206, 90));
        p.drawEllipse(tip, radius * 0.06, radius * 0.06);
        p.setBrush(QColor(255, 240, 180, 200));
        p.drawEllipse(tip - QPointF(radius * 0.02, radius * 0.02), radius * 0.025, radius * 0.025);
    }
    p.setBrush(QColor(200, 230, 120));
    p.drawEllipse(o, radius * 0.05, radius * 0.05); // the pistil
    p.restore();
}

void paintBud(QPainter &p, QPointF base, double size, double angle)
{
    const QPointF dir(std::cos(angle), std::sin(angle));
    // Stalk.
    QPen stalk(QColor(96, 110, 52), size * 0.16);
    stalk.setCapStyle(Qt::RoundCap);
    p.setPen(stalk);
    p.drawLine(base, base + dir * size * 0.7);
    const QPointF c = base + dir * size * 1.25;
    p.save();
    p.translate(c);
    p.rotate(angle * 180 / std::numbers::pi);
    QRadialGradient fill(QPointF(-size * 0.1, -size * 0.2), size * 0.8);
    fill.setColorAt(0.0, QColor(255, 170, 200));
    fill.setColorAt(0.6, QColor(226, 84, 138));
    fill.setColorAt(1.0, QColor(170, 40, 96));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QPointF(0, 0), size * 0.62, size * 0.42);
    // Sepals holding the bud.
    p.setBrush(QColor(120, 70, 50));
    for (double a : {-0.5, 0.0, 0.5}) {
        QPainterPath sepal(QPointF(-size * 0.55, 0));
        sepal.quadTo(QPointF(-size * 0.25, a * size * 0.7), QPointF(-size * 0.05, a * size * 0.5));
        sepal.quadTo(QPointF(-size * 0.3, a * size * 0.2), QPointF(-size * 0.55, 0));
        p.drawPath(sepal);
    }
    p.restore();
}

void paintLeaf(QPainter &p, QPointF base, double length, double angle)
{
    const QPointF dir(std::cos(angle), std::sin(angle));
    const QPointF side(-dir.y(), dir.x());
    QPainterPath leaf(base);
    leaf.cubicTo(base + dir * length * 0.3 + side * length * 0.28,
                 base + dir * length * 0.8 + side * length * 0.16, base + dir * length);
    leaf.cubicTo(base + dir * length * 0.8 - side * length * 0.16,
                 base + dir * length * 0.3 - side * length * 0.28, base);
    QLinearGradient fill(base + side * length * 0.2, base - side * length * 0.2);
    fill.setColorAt(0.0, QColor(150, 160, 70));
    fill.setColorAt(1.0, QColor(86, 100, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(190, 190, 110, 160), length * 0.03));
    p.drawLine(base, base + dir * length * 0.92);
}

// A box blur repeated three times, close to a Gaussian: the depth of field of the far layer.
void blur(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint32_t> line(std::size_t(std::max(w, h)));
    const auto pass = [&](auto pixelAt, int length, int lines) {
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i)
                line[std::size_t(i)] = *pixelAt(l, i);
            int sum[4] = {0, 0, 0, 0};
            const auto add = [&](int i, int sign) {
                const std::uint32_t v = line[std::size_t(std::clamp(i, 0, length - 1))];
                for (int c = 0; c < 4; ++c)
                    sum[c] += sign * int((v >> (8 * c)) & 255);
            };
            for (int i = -radius; i <= radius; ++i)
                add(i, 1);
            const int size = 2 * radius + 1;
            for (int i = 0; i < length; ++i) {
                std::uint32_t out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= std::uint32_t((sum[c] + size / 2) / size) << (8 * c);
                *pixelAt(l, i) = out;
                add(i + radius + 1, 1);
                add(i - radius, -1);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass([&](int y, int x) { return reinterpret_cast<std::uint32_t *>(image.scanLine(y)) + x; },
             w, h);
        pass([&](int x, int y) { return reinterpret_cast<std::uint32_t *>(image.scanLine(y)) + x; },
             h, w);
    }
}

const Palette Palettes[] = {
    {QColor(255, 226, 236), QColor(248, 176, 204), QColor(214, 84, 136)},
    {QColor(255, 212, 226), QColor(240, 148, 184), QColor(200, 62, 116)},
    {QColor(255, 238, 244), QColor(250, 196, 216), QColor(222, 100, 150)},
    {QColor(250, 196, 214), QColor(232, 128, 170), QColor(184, 50, 104)},
};

// Blossoms hang in bunches on thin stalks from one point of a limb.
struct Bunch
{
    int limb;
    double along; // 0 at the limb's thick end, 1 at its tip
    int count;
    double reach;
    double radius;
};

struct Flower
{
    QPointF anchor;
    QPointF centre;
    double radius;
    bool behind;
};

std::vector<Flower> placeFlowers(const std::vector<Limb> &limbs, const std::vector<Bunch> &bunches,
                                 Random &random)
{
    std::vector<Flower> flowers;
    for (const Bunch &bunch : bunches) {
        const auto &spine = limbs[std::size_t(bunch.limb)].spine;
        const QPointF anchor = pointAlong(spine, bunch.along);
        const double base = random.uniform(0, 2 * std::numbers::pi);
        for (int k = 0; k < bunch.count; ++k) {
            const double angle = base + k * 2 * std::numbers::pi / bunch.count + random.gauss(0.3);
            const double reach = bunch.reach * random.uniform(0.55, 1.0);
            flowers.push_back({anchor, polar(anchor, reach, angle),
                               bunch.radius * random.uniform(0.85, 1.12),
                               random.uniform(0, 1) < 0.4});
        }
    }
    return flowers;
}

void paintStalks(QPainter &p, const std::vector<Flower> &flowers)
{
    for (const Flower &f : flowers) {
        QPen pen(QColor(112, 104, 56), f.radius * 0.09);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF bend = (f.anchor + f.centre) / 2 + QPointF(0, f.radius * 0.25);
        QPainterPath stalk(f.anchor);
        stalk.quadTo(bend, f.centre);
        p.drawPath(stalk);
    }
}

void paintFlowers(QPainter &p, const std::vector<Flower> &flowers, bool behind, Random &random)
{
    for (const Flower &f : flowers) {
        if (f.behind == behind) {
            paintBlossom(p, f.centre, f.radius, random.uniform(0, std::numbers::pi),
                         random.uniform(behind ? 0.5 : 0.62, behind ? 0.85 : 1.0),
                         Palettes[random.next() % 4], random);
        }
    }
}

// An out-of-focus branch with blossoms far behind the main one.
void paintFarLayer(QPainter &target, Random &random)
{
    QImage layer(kWidth * kScale, kHeight * kScale, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        std::vector<Limb> limbs;
        limbs.push_back(makeLimb({-20, 70}, {60, 40}, {140, 36}, {250, -10}, 11, 4, random));
        limbs.push_back(makeLimb({80, 44}, {96, 70}, {100, 96}, {96, 120}, 4, 1.5, random));
        for (const Limb &limb : limbs)
            paintLimb(p, limb, random);
        const std::vector<Bunch> bunches = {
            {0, 0.2, 3, 16, 13}, {0, 0.55, 4, 18, 14}, {0, 0.85, 3, 16, 13}, {1, 0.9, 4, 16, 13}};
        const std::vector<Flower> flowers = placeFlowers(limbs, bunches, random);
        paintStalks(p, flowers);
        paintFlowers(p, flowers, true, random);
        paintFlowers(p, flowers, false, random);
        // Haze between the far branch and the lens: paler, and a little see-through.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(170, 200, 240, 90));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(0, 0, 0, 210));
    }
    blur(layer, 4 * kScale);
    target.save();
    target.resetTransform();
    target.drawImage(0, 0, layer);
    target.restore();
}

QImage paintScene()
{
    Random random(0x5a6b1e55ull);
    QImage canvas(kWidth * kScale, kHeight * kScale, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);

    paintSky(p, random);
    paintBokeh(p, random, 14, 12, 28, 25, 60);
    paintFarLayer(p, random);

    // The branch comes in from the lower left and rises to the upper right; twigs fork off it.
    std::vector<Limb> limbs;
    limbs.push_back(makeLimb({-20, 244}, {80, 214}, {170, 160}, {372, 104}, 19, 6, random));
    // Each twig starts on the branch's spine, a little inside it, so that no seam shows.
    const auto twig = [&](double along, QPointF b, QPointF c, QPointF d, double startWidth,
                          double endWidth) {
        const auto &spine = limbs.front().spine;
        const QPointF base = pointAlong(spine, along);
        limbs.push_back(makeLimb(base, b, c, d, startWidth, endWidth, random));
    };
    twig(0.36, {116, 168}, {140, 120}, {152, 66}, 7.5, 2.4);
    twig(0.62, {248, 112}, {266, 80}, {304, 44}, 6, 2.0);
    twig(0.52, {212, 176}, {238, 198}, {262, 220}, 5.5, 2.0);
    twig(0.12, {28, 204}, {24, 178}, {12, 150}, 5.5, 1.8);
    twig(0.8, {318, 132}, {330, 150}, {344, 166}, 4.5, 1.6);

    const std::vector<Bunch> bunches = {
        {1, 1.0, 5, 20, 18},  {1, 0.55, 3, 16, 15}, {2, 1.0, 5, 20, 18}, {2, 0.45, 3, 14, 15},
        {3, 1.0, 5, 18, 17},  {3, 0.4, 2, 12, 14},  {4, 1.0, 4, 17, 16}, {0, 0.26, 3, 15, 15},
        {0, 0.52, 4, 17, 17}, {5, 1.0, 4, 15, 15},  {0, 0.8, 3, 15, 15}, {0, 1.0, 3, 14, 15},
    };
    const std::vector<Flower> flowers = placeFlowers(limbs, bunches, random);

    // Twigs, stalks and the blossoms behind the branch first, then the branch, then the rest.
    for (std::size_t i = 1; i < limbs.size(); ++i)
        paintLimb(p, limbs[i], random);
    for (int i = 0; i < 7; ++i) {
        const Flower &f = flowers[std::size_t(random.next() % flowers.size())];
        paintLeaf(p, f.anchor, f.radius * 1.5, random.uniform(0, 2 * std::numbers::pi));
    }
    paintStalks(p, flowers);
    paintFlowers(p, flowers, true, random);
    paintLimb(p, limbs[0], random);
    paintFlowers(p, flowers, false, random);

    const struct
    {
        QPointF base;
        double angle;
    } buds[] = {{{152, 66}, -1.6}, {{304, 44}, -0.5},  {{12, 150}, -2.0}, {{262, 220}, 0.9},
                {{344, 166}, 1.0}, {{118, 166}, -2.7}, {{200, 150}, -1.2}};
    for (const auto &bud : buds)
        paintBud(p, bud.base, random.uniform(10, 12), bud.angle);

    // A few blurred blossoms in front, very close to the lens.
    paintBokeh(p, random, 3, 26, 40, 25, 45);

    // A light vignette.
    QRadialGradient vignette(QPointF(kWidth * 0.55, kHeight * 0.45), kWidth * 0.75);
    vignette.setColorAt(0.6, QColor(0, 0, 30, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 30, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(vignette);
    p.drawRect(QRectF(0, 0, kWidth, kHeight));
    p.end();

    QImage photo = canvas.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB888);

    // Sensor noise, a little stronger in the darks.
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = photo.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const double luma = 0.3 * line[3 * x] + 0.59 * line[3 * x + 1] + 0.11 * line[3 * x + 2];
            const double sigma = 1.6 + 1.6 * (1.0 - luma / 255.0);
            const double common = random.gauss(sigma);
            for (int c = 0; c < 3; ++c) {
                const double v = line[3 * x + c] + common + random.gauss(0.8);
                line[3 * x + c] = uchar(std::lround(std::clamp(v, 0.0, 255.0)));
            }
        }
    }
    return photo;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath("sample_photo.png");
    if (!paintScene().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
