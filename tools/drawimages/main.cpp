// Draws every image the program shows (logo, title-bar glyphs, menu and
// button icons, radio and check marks, dialog backgrounds) with QPainter and
// writes them as PNG files below the directory given as the only argument.
//
// Style: flat shapes, one blue (#1296f3) with a lighter companion, greys for
// inactive states, white glyphs on the blue title bar. Each drawing works in
// its own logical pixel grid; icons are written at that size and, for high
// pixel densities, at twice that size under the toolkit's "@2x" name.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor Blue(0x12, 0x96, 0xf3);      // the product's blue
const QColor BlueHover(0x16, 0x92, 0xf3); // hovered text and icons
const QColor BlueLight(0x7f, 0xc4, 0xf8); // second tone of the kite
const QColor BlueDeep(0x0b, 0x6e, 0xc0);  // deeper tone of the watermark kite
const QColor IconGrey(0x66, 0x66, 0x66);  // resting button icons
const QColor IconDisabled(0xbb, 0xbb, 0xbb);
const QColor DarkGrey(0x5c, 0x5c, 0x5c);   // dialog close glyph
const QColor CloseRed(0xe8, 0x4a, 0x4a);   // dialog close, hovered
const QColor MarkBorder(0xb4, 0xbd, 0xc8); // radio and check frames
const QColor MarkDisabledBorder(0xd6, 0xda, 0xdf);
const QColor MarkDisabledFill(0xf3, 0xf4, 0xf6);

using Drawing = std::function<void(QPainter &)>;

struct Image
{
    QString name;
    QSize size;     // logical size
    bool hiDpi;     // also written at twice the size as name@2x.png
    Drawing draw;
};

QPen roundPen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPen flatPen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QPointF polar(QPointF centre, qreal radius, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

// A filled arrow head whose tip is at `tip`, pointing in `degrees`
// (counter-clockwise from the x axis, as QPainter's arcs count).
QPainterPath arrowHead(QPointF tip, qreal degrees, qreal length, qreal halfWidth)
{
    const QPointF back = polar(tip, length, degrees + 180);
    const QPointF side = polar(QPointF(0, 0), halfWidth, degrees + 90);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(back + side);
    head.lineTo(back - side);
    head.closeSubpath();
    return head;
}

// ---------------------------------------------------------------------------
// The kite: the program's mark. Drawn in a 40 x 40 box, upright kite turned
// a little to the right, two tones split by its spars, a tail that ends in a
// network node.

struct KiteColours
{
    QColor light;
    QColor dark;
    QColor tail;
};

void drawKite(QPainter &p, const QRectF &box, const KiteColours &c)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 40.0, box.height() / 40.0);

    // Tail: from the sail's lower point a short S down to the node.
    QPainterPath tail;
    tail.moveTo(17.6, 28.5);
    tail.cubicTo(15.6, 33.5, 11.0, 30.5, 8.4, 34.2);
    p.setPen(roundPen(c.tail, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(c.tail);
    p.drawEllipse(QPointF(7.2, 35.6), 3.6, 3.6);

    // Sail, turned 25 degrees clockwise about its spar crossing.
    p.translate(24.5, 14.0);
    p.rotate(25);
    const QPointF top(0, -12.5), right(10, 0), bottom(0, 17.0), left(-10, 0), cross(0, 0);
    const auto panel = [&](QPointF a, QPointF b, const QColor &fill) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(cross);
        path.closeSubpath();
        p.setBrush(fill);
        p.drawPath(path);
    };
    panel(top, left, c.dark);
    panel(top, right, c.light);
    panel(bottom, left, c.light);
    panel(bottom, right, c.dark);
    p.restore();
}

// Title logo: white rounded tile with the blue kite; reads on the blue
// title bar and on the light title bars of the dialogs alike. Box 29 x 29.
void drawLogo(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 28, 28), 6.5, 6.5);
    drawKite(p, QRectF(2.5, 2.5, 24, 24), {BlueLight, Blue, Blue});
}

// Window icon: blue tile, white kite. Box 64 x 64.
void drawAppIcon(QPainter &p)
{
    QLinearGradient ground(0, 0, 0, 64);
    ground.setColorAt(0, QColor(0x2a, 0xa4, 0xf6));
    ground.setColorAt(1, QColor(0x0f, 0x86, 0xdc));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    drawKite(p, QRectF(8, 8, 48, 48), {QColor(255, 255, 255, 175), Qt::white, Qt::white});
}

// ---------------------------------------------------------------------------
// Title-bar glyphs: white, centred in the 50 x 50 button.

void drawMinimise(QPainter &p)
{
    p.fillRect(QRectF(19, 24.5, 12, 1.5), Qt::white);
}

void drawMaximise(QPainter &p)
{
    p.setPen(flatPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(19.75, 19.75, 11.5, 11.5));
}

void drawRestore(QPainter &p)
{
    p.setPen(flatPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    // Front window.
    p.drawRect(QRectF(19.75, 21.75, 9.5, 9.5));
    // The window behind shows its top and right edges.
    QPainterPath back;
    back.moveTo(21.75, 21.0);
    back.lineTo(21.75, 19.75);
    back.lineTo(31.25, 19.75);
    back.lineTo(31.25, 29.25);
    back.lineTo(30.0, 29.25);
    p.drawPath(back);
}

void drawCross(QPainter &p, QPointF centre, qreal half, const QPen &pen)
{
    p.setPen(pen);
    p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(half, -half), centre + QPointF(-half, half));
}

void drawClose(QPainter &p)
{
    drawCross(p, QPointF(25, 25), 6.0, roundPen(Qt::white, 1.6));
}

QPainterPath gearPath(QPointF centre, qreal outer, qreal body, qreal hole, int teeth)
{
    QPainterPath gear;
    gear.setFillRule(Qt::WindingFill);
    gear.addEllipse(centre, body, body);
    const qreal toothHalf = 2.0;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-toothHalf, -outer, 2 * toothHalf, outer - body + 1.5), 0.8, 0.8);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(360.0 / teeth * i);
        gear = gear.united(turn.map(tooth));
    }
    QPainterPath centreHole;
    centreHole.addEllipse(centre, hole, hole);
    return gear.subtracted(centreHole);
}

void drawSetup(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(gearPath(QPointF(25, 25), 9.0, 6.6, 2.8, 8));
}

// ---------------------------------------------------------------------------
// Dialog close button, 22 x 22, for the light title bars.

void drawDialogClose(QPainter &p)
{
    drawCross(p, QPointF(11, 11), 4.5, roundPen(DarkGrey, 1.5));
}

void drawDialogCloseHover(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(CloseRed);
    p.drawRoundedRect(QRectF(1, 1, 20, 20), 4, 4);
    drawCross(p, QPointF(11, 11), 4.5, roundPen(Qt::white, 1.5));
}

// ---------------------------------------------------------------------------
// Menu icons, 16 x 16, blue line drawings.

void drawNetworkIcon(QPainter &p)
{
    const QPen line = flatPen(Blue, 1.0);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    // Links: from the upper station down to the bus, and down to both ends.
    p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
    p.drawLine(QPointF(3.5, 9.5), QPointF(12.5, 9.5));
    p.drawLine(QPointF(3.5, 9.5), QPointF(3.5, 11));
    p.drawLine(QPointF(12.5, 9.5), QPointF(12.5, 11));
    // Stations.
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(4.5, 1, 7, 5), 1, 1);
    p.drawRoundedRect(QRectF(1, 11, 5, 4), 1, 1);
    p.drawRoundedRect(QRectF(10, 11, 5, 4), 1, 1);
    // Screens of the stations.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 2.5, 4, 2));
}

// An arc swept from `startDegrees` by `sweepDegrees` (positive counter-
// clockwise), with an arrow head at its end pointing along the sweep.
void drawCircularArrow(QPainter &p, const QColor &colour, QPointF centre, qreal radius, qreal startDegrees,
                       qreal sweepDegrees, qreal width)
{
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.setPen(flatPen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, qRound(startDegrees * 16), qRound(sweepDegrees * 16));
    const qreal endDegrees = startDegrees + sweepDegrees;
    const qreal heading = endDegrees + (sweepDegrees > 0 ? 90 : -90);
    const QPointF end = polar(centre, radius, endDegrees);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(arrowHead(polar(end, 3.0, heading), heading, 4.4, 2.8));
}

void drawFactoryResetIcon(QPainter &p)
{
    const QPointF centre(8.5, 8.5);
    // Counter-clockwise, the way back, with the head at the upper left.
    drawCircularArrow(p, Blue, centre, 5.6, 185, 285, 1.5);
    // Clock hands.
    p.setPen(roundPen(Blue, 1.3));
    p.drawLine(centre, centre + QPointF(0, -3.0));
    p.drawLine(centre, centre + QPointF(2.2, 1.4));
}

void drawGlobeIcon(QPainter &p)
{
    const QPointF c(8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Blue, 1.3));
    p.drawEllipse(c, 6.5, 6.5);
    p.setPen(QPen(Blue, 1.1));
    p.drawEllipse(c, 2.7, 6.5);
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
}

// ---------------------------------------------------------------------------
// Control-bar button icons, 16 x 16.

void drawRefresh(QPainter &p, const QColor &colour)
{
    // Clockwise round from the top right, head at the top.
    drawCircularArrow(p, colour, QPointF(8, 8.8), 5.2, 5, -285, 1.6);
}

void drawSearchSet(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.8, 6.8), 4.6, 4.6);
    p.setPen(roundPen(colour, 2.2));
    p.drawLine(QPointF(10.4, 10.4), QPointF(14.0, 14.0));
}

// ---------------------------------------------------------------------------
// Radio buttons and check boxes, 16 x 16.

enum class MarkState { Off, OffHover, On, OffDisabled, OnDisabled };

void drawRadio(QPainter &p, MarkState state)
{
    const QPointF c(8, 8);
    QColor border = MarkBorder;
    QColor fill = Qt::white;
    QColor dot = Blue;
    switch (state) {
    case MarkState::Off: break;
    case MarkState::OffHover: border = Blue; break;
    case MarkState::On: border = Blue; break;
    case MarkState::OffDisabled:
    case MarkState::OnDisabled:
        border = MarkDisabledBorder;
        fill = MarkDisabledFill;
        dot = MarkBorder;
        break;
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawEllipse(c, 6.5, 6.5);
    if (state == MarkState::On || state == MarkState::OnDisabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(c, 3.5, 3.5);
    }
}

void drawCheck(QPainter &p, MarkState state)
{
    const QRectF box(1.5, 1.5, 13, 13);
    const bool on = state == MarkState::On || state == MarkState::OnDisabled;
    const bool disabled = state == MarkState::OffDisabled || state == MarkState::OnDisabled;
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(disabled ? MarkBorder : Blue);
        p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 2.5, 2.5);
        QPainterPath tick;
        tick.moveTo(4.3, 8.3);
        tick.lineTo(6.9, 10.9);
        tick.lineTo(11.8, 5.4);
        p.setPen(roundPen(Qt::white, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        return;
    }
    QColor border = state == MarkState::OffHover ? Blue : MarkBorder;
    QColor fill = Qt::white;
    if (disabled) {
        border = MarkDisabledBorder;
        fill = MarkDisabledFill;
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, 2, 2);
}

// Sort arrows of the table header, 9 x 5.
void drawSortArrow(QPainter &p, bool up)
{
    QPainterPath arrow;
    if (up) {
        arrow.moveTo(0.5, 4.5);
        arrow.lineTo(4.5, 0.5);
        arrow.lineTo(8.5, 4.5);
    } else {
        arrow.moveTo(0.5, 0.5);
        arrow.lineTo(4.5, 4.5);
        arrow.lineTo(8.5, 0.5);
    }
    p.setPen(roundPen(QColor(0x99, 0x99, 0x99), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

// ---------------------------------------------------------------------------
// Backgrounds: light, quiet, mostly a vertical wash so that they also tile.

void wash(QPainter &p, QSizeF size, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(QPointF(0, 0), size), g);
}

// A loose constellation of nodes and links, very faint.
void constellation(QPainter &p, const std::vector<QPointF> &nodes, const std::vector<std::pair<int, int>> &links,
                   int alpha)
{
    QColor line = Blue;
    line.setAlpha(alpha);
    p.setPen(QPen(line, 1.0));
    for (const auto &[a, b] : links)
        p.drawLine(nodes[std::size_t(a)], nodes[std::size_t(b)]);
    QColor dot = Blue;
    dot.setAlpha(alpha * 2);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    for (const QPointF &n : nodes)
        p.drawEllipse(n, 2.2, 2.2);
}

// A soft double wave along the bottom edge.
void bottomWave(QPainter &p, QSizeF size, qreal height, int alpha)
{
    const qreal w = size.width();
    const qreal h = size.height();
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath wave;
        const qreal crest = h - height + layer * height * 0.35;
        wave.moveTo(0, crest + (layer ? -2 : 6));
        wave.cubicTo(w * 0.30, crest - 8, w * 0.55, crest + 12 - layer * 6, w, crest - (layer ? 4 : 2));
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        QColor fill = Blue;
        fill.setAlpha(alpha + layer * alpha / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(wave);
    }
}

void drawLanguageBackground(QPainter &p)
{
    const QSizeF size(290, 100);
    wash(p, size, QColor(0xff, 0xff, 0xff), QColor(0xec, 0xf5, 0xfd));
    bottomWave(p, size, 18, 14);
    constellation(p, {{250, 12}, {272, 26}, {262, 44}, {284, 8}, {236, 30}},
                  {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {4, 2}}, 26);
    constellation(p, {{14, 16}, {34, 8}, {26, 30}}, {{0, 1}, {0, 2}, {1, 2}}, 20);
}

void drawLoginBackground(QPainter &p)
{
    const QSizeF size(320, 180);
    wash(p, size, QColor(0xff, 0xff, 0xff), QColor(0xee, 0xf5, 0xfc));
    bottomWave(p, size, 20, 12);
    // A faint kite watermark at the lower right.
    p.setOpacity(0.10);
    drawKite(p, QRectF(262, 112, 50, 50), {Blue, BlueDeep, Blue});
    p.setOpacity(1.0);
}

void drawRestoreBackground(QPainter &p)
{
    const QSizeF size(600, 420);
    wash(p, size, QColor(0xff, 0xff, 0xff), QColor(0xf1, 0xf6, 0xfb));
    // A thin accent under the system title bar.
    QLinearGradient accent(0, 0, size.width(), 0);
    accent.setColorAt(0, QColor(0x12, 0x96, 0xf3, 200));
    accent.setColorAt(1, QColor(0x12, 0x96, 0xf3, 60));
    p.fillRect(QRectF(0, 0, size.width(), 2), accent);
}

// ---------------------------------------------------------------------------

QImage render(const Image &image, int scale)
{
    QImage out(image.size * scale, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.scale(scale, scale);
    image.draw(p);
    p.end();
    return out.convertToFormat(QImage::Format_ARGB32);
}

bool write(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return image.save(path, "PNG");
}

std::vector<Image> catalogue()
{
    const QSize icon(16, 16);
    const QSize titleButton(50, 50);
    std::vector<Image> list = {
        {QStringLiteral("title/logo"), {29, 29}, true, drawLogo},
        {QStringLiteral("title/ico-setup"), titleButton, true, drawSetup},
        {QStringLiteral("title/ico-min"), titleButton, true, drawMinimise},
        {QStringLiteral("title/ico-max"), titleButton, true, drawMaximise},
        {QStringLiteral("title/ico-mid"), titleButton, true, drawRestore},
        {QStringLiteral("title/ico-close"), titleButton, true, drawClose},
        {QStringLiteral("title/ico-close2"), {22, 22}, true, drawDialogClose},
        {QStringLiteral("title/ico-close2-hover"), {22, 22}, true, drawDialogCloseHover},
        {QStringLiteral("child/ico-ip"), icon, true, drawNetworkIcon},
        {QStringLiteral("child/ico-fac"), icon, true, drawFactoryResetIcon},
        {QStringLiteral("child/ico-web"), icon, true, drawGlobeIcon},
        {QStringLiteral("child/login_child"), {320, 180}, false, drawLoginBackground},
        {QStringLiteral("child/restoreSet_child"), {600, 420}, false, drawRestoreBackground},
        {QStringLiteral("ico-refresh"), icon, true, [](QPainter &p) { drawRefresh(p, IconGrey); }},
        {QStringLiteral("ico-refresh-hover"), icon, true, [](QPainter &p) { drawRefresh(p, BlueHover); }},
        {QStringLiteral("ico-refresh-disabled"), icon, true, [](QPainter &p) { drawRefresh(p, IconDisabled); }},
        {QStringLiteral("ico-search-set"), icon, true, [](QPainter &p) { drawSearchSet(p, IconGrey); }},
        {QStringLiteral("ico-search-set-hover"), icon, true, [](QPainter &p) { drawSearchSet(p, BlueHover); }},
        {QStringLiteral("lanbackground"), {290, 100}, false, drawLanguageBackground},
        {QStringLiteral("about_logo"), {64, 64}, false, drawAppIcon},
        {QStringLiteral("child/sort-up"), {9, 5}, true, [](QPainter &p) { drawSortArrow(p, true); }},
        {QStringLiteral("child/sort-down"), {9, 5}, true, [](QPainter &p) { drawSortArrow(p, false); }},
    };
    const struct { const char *suffix; MarkState state; } marks[] = {
        {"on", MarkState::On},
        {"off", MarkState::Off},
        {"off-hover", MarkState::OffHover},
        {"on-disabled", MarkState::OnDisabled},
        {"off-disabled", MarkState::OffDisabled},
    };
    for (const auto &m : marks) {
        const MarkState state = m.state;
        list.push_back({QStringLiteral("child/radio-") + QLatin1String(m.suffix), icon, true,
                        [state](QPainter &p) { drawRadio(p, state); }});
        list.push_back({QStringLiteral("child/check-") + QLatin1String(m.suffix), icon, true,
                        [state](QPainter &p) { drawCheck(p, state); }});
    }
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: netkite-drawimages OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (const Image &image : catalogue()) {
        const QString base = out + QLatin1Char('/') + image.name;
        if (!write(render(image, 1), base + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write %s.png\n", qPrintable(base));
            return 1;
        }
        if (image.hiDpi && !write(render(image, 2), base + QStringLiteral("@2x.png"))) {
            std::fprintf(stderr, "cannot write %s@2x.png\n", qPrintable(base));
            return 1;
        }
    }
    return 0;
}
