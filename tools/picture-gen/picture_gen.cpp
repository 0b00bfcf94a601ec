/*
 * picture-gen: draws the graphical program's pictures from the picture list
 * (client/resources/pictures.txt) with QPainter, at the sizes the list gives,
 * and writes the resource file (.qrc) that holds them under
 * "image/images/<file>" together with further files given as alias=path.
 *
 *   picture-gen <list> <out-dir> <qrc> [alias=path ...]
 *   picture-gen --clip ...   (screen clips for the encoder comparison,
 *                             screen_clip.cpp)
 *
 * Each drawing works in a 100 x 100 box for square pictures (scaled to the
 * picture) or in the picture's own pixels for the wide ones. Runs on any Qt
 * platform plug-in (the build uses "offscreen"). Exits 1 on a list error.
 *
 * PNGs are written with a palette of at most 256 colours: they decode three
 * to four times faster than RGBA ones, and the program decodes the pictures
 * of its windows while it starts. Pictures of up to 256 colours keep them
 * exactly; in the others (anti-aliased edges) a rare colour takes the
 * nearest of the 256 most frequent ones.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "screen_clip.h"

namespace {

// The palette the drawings share. Three of these are also the colours a list line gets when it
// names none: kGrey for most drawings, kBlue for "disc" and "sign", kLightGrey for "wordmark".
const QColor kBlue(0x0D, 0x94, 0xFF);
const QColor kRed(0xF3, 0x4B, 0x4B);
const QColor kGrey(0x99, 0x99, 0x99);
const QColor kLightGrey(0xC4, 0xC4, 0xC4);
const QColor kDarkBlue(0x1B, 0x3F, 0x8B);

// One accepted line of the picture list, in the order of its tokens: file, width, height, drawing,
// then the drawing's own arguments. A file name with "%d" in it stands for a series of numbered
// files. The line number is kept so that main can still name the place when the drawing fails long
// after the list was read.
struct Entry {
    QString file;
    int width = 0;
    int height = 0;
    QString drawing;
    QStringList args;
    int line = 0;
};

// Lets a drawing read optional arguments without checking how many the line had. The default
// fallback is a null string, which compares unequal to "1" and converts to the number 0, so a
// missing switch is off.
QString Arg(const Entry &e, int i, const QString &fallback = QString())
{
    return i < e.args.size() ? e.args.at(i) : fallback;
}

// A missing argument and a word Qt does not know as a colour both give an invalid QColor, so both
// end in the fallback and neither is reported.
QColor ColorArg(const Entry &e, int i, const QColor &fallback)
{
    const QColor c(Arg(e, i));
    return c.isValid() ? c : fallback;
}

// The round cap is more than looks: it turns drawPoint into a filled dot as wide as the pen, which
// draws the dot of the "i", of the question mark and of the exclamation mark. The width is in the
// painter's current units, so it shrinks with the box.
QPen Stroke(const QColor &c, qreal w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Paints in a 100 x 100 box scaled to the picture.
void Box(QPainter &p, const QSize &size)
{
    // The axes scale apart: a 40 x 20 picture gets 0.4 and 0.2, and a circle comes out as an
    // ellipse. The scale multiplies what the painter already has, so it must be applied once per
    // picture. Logo and Help apply it themselves, and Draw therefore does not do it for them.
    p.scale(size.width() / 100.0, size.height() / 100.0);
}

// Leaves the painter with no pen and a red brush. Its callers draw it last; anything stroked after
// it has to set a pen again.
void RedDot(QPainter &p, QPointF at, qreal r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(at, r, r);
}

void Text(QPainter &p, const QRectF &r, const QString &text, const QColor &c, qreal px, bool bold, const char *family)
{
    QFont f(QString::fromLatin1(family));
    // QFont rejects a pixel size below 1, so a very small picture still gets a size of 1. The size
    // counts in painter units, not in points.
    f.setPixelSize(qMax(1, qRound(px)));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// Line glyphs in the 100 x 100 box, stroked in c.
void Glyph(QPainter &p, const QString &name, const QColor &c)
{
    // Saved because Glyph replaces pen and brush, while Device and Tool call it inside a
    // transformation of their own.
    p.save();
    p.setPen(Stroke(c, 7));
    p.setBrush(Qt::NoBrush);
    QString n = name;
    // "_off" is not a glyph of its own: "mic_off" loses its last 4 characters, is drawn as "mic"
    // and gets a red stroke on top. This works for every name below.
    const bool off = n.endsWith(QLatin1String("_off"));
    if (off) {
        n.chop(4);
    }
    if (n == QLatin1String("gear")) {
        p.drawEllipse(QPointF(50, 50), 14, 14);
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart, each from radius 24 to 34. For i = 2 the angle is 90
            // degrees and the line runs from (50, 74) to (50, 84), which is downwards because y
            // grows down.
            const qreal a = qDegreesToRadians(i * 45.0);
            p.drawLine(QPointF(50 + 24 * qCos(a), 50 + 24 * qSin(a)), QPointF(50 + 34 * qCos(a), 50 + 34 * qSin(a)));
        }
        p.drawEllipse(QPointF(50, 50), 25, 25);
    } else if (n == QLatin1String("document")) {
        p.drawRoundedRect(QRectF(26, 18, 48, 64), 6, 6);
        for (int y : {38, 50, 62}) {
            p.drawLine(QPointF(38, y), QPointF(62, y));
        }
    } else if (n == QLatin1String("headset")) {
        // drawArc counts in sixteenths of a degree, from three o'clock and counter-clockwise for
        // positive spans, hence each "* 16". From 0 over 180 degrees is the upper half, the band
        // over the head.
        p.drawArc(QRectF(22, 20, 56, 56), 0 * 16, 180 * 16);
        p.drawRoundedRect(QRectF(18, 48, 14, 22), 4, 4);
        p.drawRoundedRect(QRectF(68, 48, 14, 22), 4, 4);
        // From 270 degrees over 90 is the lower right quarter, the arm that comes from the right
        // ear piece.
        p.drawArc(QRectF(40, 52, 36, 30), 270 * 16, 90 * 16);
    } else if (n == QLatin1String("pulse")) {
        p.drawRoundedRect(QRectF(16, 22, 68, 56), 8, 8);
        p.drawPolyline(QPolygonF({QPointF(24, 52), QPointF(38, 52), QPointF(46, 36), QPointF(56, 64), QPointF(62, 52),
                                  QPointF(76, 52)}));
    } else if (n == QLatin1String("info")) {
        p.drawEllipse(QPointF(50, 50), 32, 32);
        p.drawLine(QPointF(50, 46), QPointF(50, 66));
        p.drawPoint(QPointF(50, 34));
    } else if (n == QLatin1String("power")) {
        p.drawArc(QRectF(20, 22, 60, 60), 120 * 16, -240 * 16);
        p.drawLine(QPointF(50, 16), QPointF(50, 48));
    } else if (n == QLatin1String("pin")) {
        QPainterPath path(QPointF(50, 88));
        path.cubicTo(QPointF(20, 56), QPointF(22, 14), QPointF(50, 14));
        path.cubicTo(QPointF(78, 14), QPointF(80, 56), QPointF(50, 88));
        p.drawPath(path);
        p.drawEllipse(QPointF(50, 40), 10, 10);
    } else if (n == QLatin1String("key")) {
        p.drawEllipse(QPointF(34, 50), 16, 16);
        p.drawLine(QPointF(50, 50), QPointF(84, 50));
        p.drawLine(QPointF(74, 50), QPointF(74, 62));
        p.drawLine(QPointF(84, 50), QPointF(84, 60));
    } else if (n == QLatin1String("phone")) {
        p.drawRoundedRect(QRectF(32, 14, 36, 72), 7, 7);
        p.drawLine(QPointF(45, 76), QPointF(55, 76));
    } else if (n == QLatin1String("hand")) {
        p.drawLine(QPointF(44, 56), QPointF(44, 22));
        p.drawArc(QRectF(44, 40, 14, 14), 0, 180 * 16);
        p.drawArc(QRectF(58, 44, 14, 14), 0, 180 * 16);
        QPainterPath palm(QPointF(44, 56));
        palm.cubicTo(QPointF(30, 50), QPointF(28, 62), QPointF(42, 80));
        palm.lineTo(QPointF(66, 80));
        palm.cubicTo(QPointF(74, 70), QPointF(72, 60), QPointF(72, 51));
        p.drawPath(palm);
    } else if (n == QLatin1String("pc")) {
        p.drawRoundedRect(QRectF(16, 20, 68, 46), 5, 5);
        p.drawLine(QPointF(50, 66), QPointF(50, 78));
        p.drawLine(QPointF(34, 80), QPointF(66, 80));
    } else if (n == QLatin1String("mirror")) {
        p.drawRoundedRect(QRectF(14, 28, 30, 44), 4, 4);
        p.drawRoundedRect(QRectF(56, 28, 30, 44), 4, 4);
        p.drawLine(QPointF(50, 18), QPointF(50, 82));
    } else if (n == QLatin1String("home")) {
        p.drawPolyline(QPolygonF({QPointF(20, 50), QPointF(50, 22), QPointF(80, 50)}));
        p.drawPolyline(QPolygonF({QPointF(30, 44), QPointF(30, 78), QPointF(70, 78), QPointF(70, 44)}));
    } else if (n == QLatin1String("back")) {
        p.drawPolyline(QPolygonF({QPointF(40, 26), QPointF(24, 42), QPointF(40, 58)}));
        QPainterPath path(QPointF(24, 42));
        path.lineTo(QPointF(60, 42));
        path.cubicTo(QPointF(84, 42), QPointF(84, 76), QPointF(60, 76));
        path.lineTo(QPointF(40, 76));
        p.drawPath(path);
    } else if (n == QLatin1String("pen")) {
        p.drawPolygon(QPolygonF({QPointF(26, 74), QPointF(30, 60), QPointF(64, 26), QPointF(74, 36), QPointF(40, 70)}));
        p.drawLine(QPointF(58, 32), QPointF(68, 42));
    } else if (n == QLatin1String("more")) {
        p.setBrush(c);
        for (int x : {28, 50, 72}) {
            p.drawEllipse(QPointF(x, 50), 3, 3);
        }
    } else if (n == QLatin1String("exit")) {
        p.drawPolyline(QPolygonF({QPointF(48, 22), QPointF(24, 22), QPointF(24, 78), QPointF(48, 78)}));
        p.drawLine(QPointF(40, 50), QPointF(80, 50));
        p.drawPolyline(QPolygonF({QPointF(66, 36), QPointF(80, 50), QPointF(66, 64)}));
    } else if (n == QLatin1String("side")) {
        p.drawRoundedRect(QRectF(18, 22, 64, 56), 6, 6);
        p.drawLine(QPointF(62, 22), QPointF(62, 78));
        p.drawPolyline(QPolygonF({QPointF(34, 40), QPointF(44, 50), QPointF(34, 60)}));
    } else if (n == QLatin1String("shrink")) {
        p.drawPolyline(QPolygonF({QPointF(30, 40), QPointF(50, 60), QPointF(70, 40)}));
    } else if (n == QLatin1String("mic")) {
        p.drawRoundedRect(QRectF(38, 16, 24, 44), 12, 12);
        p.drawArc(QRectF(26, 30, 48, 40), 180 * 16, 180 * 16);
        p.drawLine(QPointF(50, 70), QPointF(50, 84));
    } else if (n == QLatin1String("camera")) {
        p.drawRoundedRect(QRectF(14, 32, 52, 38), 6, 6);
        p.drawPolygon(QPolygonF({QPointF(66, 46), QPointF(86, 34), QPointF(86, 68), QPointF(66, 56)}));
    } else {
        // A name that matches nothing above becomes a plain circle. Glyph has no result to report
        // this with, so a misspelt glyph name still yields a picture, unlike an unknown drawing,
        // which stops the program.
        p.drawEllipse(QPointF(50, 50), 30, 30);
    }
    if (off) {
        // Drawn after the glyph so that it lies over it, and before the restore because it uses
        // the same box.
        p.setPen(Stroke(kRed, 7));
        p.drawLine(QPointF(20, 20), QPointF(80, 80));
    }
    p.restore();
}

void Logo(QPainter &p, const QSize &size)
{
    // Logo scales the painter itself; its branch in Draw must not do so too.
    Box(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, 100, 100), 22, 22);
    // A 44 x 44 square turned by 45 degrees about its centre. The save and restore keep the second
    // diamond from being moved and turned by the first one's transformation.
    auto diamond = [&](QPointF centre, const QColor &c) {
        p.save();
        p.translate(centre);
        p.rotate(45);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(-22, -22, 44, 44), 8, 8);
        p.restore();
    };
    diamond(QPointF(40, 50), kDarkBlue);
    // The centres are 20 apart and a diamond reaches about 31 to each side, so the two overlap.
    // Alpha 160 lets the dark one show through, which needs this one to be drawn second.
    diamond(QPointF(60, 50), QColor(0, 200, 230, 160));
}

void Lines(QPainter &p, const QColor &c, bool dot)
{
    p.setPen(Stroke(c, 6));
    for (int y : {34, 50, 66}) {
        p.drawLine(QPointF(28, y), QPointF(72, y));
    }
    if (dot) {
        RedDot(p, QPointF(78, 24), 9);
    }
}

void Chevron(QPainter &p, const QString &dir, const QColor &c)
{
    p.setPen(Stroke(c, 9));
    QPolygonF v;
    if (dir == QLatin1String("left")) {
        v = QPolygonF({QPointF(60, 24), QPointF(34, 50), QPointF(60, 76)});
    } else if (dir == QLatin1String("down")) {
        v = QPolygonF({QPointF(24, 40), QPointF(50, 66), QPointF(76, 40)});
    } else {
        // Right is also what any direction other than "left" and "down" gives.
        v = QPolygonF({QPointF(40, 24), QPointF(66, 50), QPointF(40, 76)});
    }
    p.drawPolyline(v);
}

void Help(QPainter &p, const QSize &size, const QColor &c, bool dot)
{
    Box(p, size);
    // No brush is set here: Draw passes a new painter, whose brush is empty. With a brush set, the
    // circle would be filled, and so would the open curve of the question mark.
    p.setPen(Stroke(c, 8));
    p.drawEllipse(QPointF(50, 50), 40, 40);
    QPainterPath q(QPointF(36, 38));
    q.cubicTo(QPointF(36, 20), QPointF(64, 20), QPointF(64, 38));
    q.cubicTo(QPointF(64, 50), QPointF(50, 50), QPointF(50, 62));
    p.drawPath(q);
    p.drawPoint(QPointF(50, 76));
    if (dot) {
        RedDot(p, QPointF(82, 18), 16);
    }
}

// The two states take nearly the same room, so a box does not seem to jump when it is ticked. The
// filled one spans 10 to 90; the empty one is set in to 12 to 88, and half of its pen of 6 brings
// it to 9 to 91.
void CheckBox(QPainter &p, bool tick, const QColor &c)
{
    if (tick) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(10, 10, 80, 80), 14, 14);
        p.setPen(Stroke(Qt::white, 10));
        p.drawPolyline(QPolygonF({QPointF(28, 52), QPointF(44, 67), QPointF(72, 36)}));
    } else {
        p.setPen(Stroke(c, 6));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(12, 12, 76, 76), 14, 14);
    }
}

void Sliders(QPainter &p, const QColor &c, bool knobs)
{
    p.setPen(Stroke(c, 6));
    // Goes in step with the y values of the loop: the line at 30 has its knob at 34, the one at 50
    // at 62, the one at 70 at 46. A further line needs a further entry here. The index advances
    // whether or not knobs are drawn.
    const int knobX[] = {34, 62, 46};
    int i = 0;
    for (int y : {30, 50, 70}) {
        p.drawLine(QPointF(20, y), QPointF(80, y));
        if (knobs) {
            p.save();
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(knobX[i], y), 7, 7);
            p.restore();
        }
        ++i;
    }
}

void Mirror(QPainter &p, const QColor &c)
{
    p.setPen(Stroke(c, 4));
    // The fill is the stroke colour at alpha 50 of 255; an alpha given with c counts for the lines
    // only.
    p.setBrush(QColor(c.red(), c.green(), c.blue(), 50));
    p.drawPolygon(QPolygonF({QPointF(14, 30), QPointF(42, 36), QPointF(42, 64), QPointF(14, 70)}));
    p.drawPolygon(QPolygonF({QPointF(86, 30), QPointF(58, 36), QPointF(58, 64), QPointF(86, 70)}));
    // Qt measures dashes in pen widths, so changing the 3 also changes the length of the dashes
    // and gaps.
    p.setPen(QPen(c, 3, Qt::DashLine));
    p.drawLine(QPointF(50, 16), QPointF(50, 84));
}

// "at" is the foot of the layout, not its middle: its x is the first bar and its y the vertical
// centre. The bars are 0.4, 0.7 and 0.4 of h high and h / 4 apart, so the group reaches h / 2 to
// the right of "at".
void SoundBars(QPainter &p, QPointF at, qreal h, const QColor &c)
{
    p.setPen(Stroke(c, h / 8));
    for (int i = 0; i < 3; ++i) {
        const qreal bar = h * (0.4 + 0.3 * (i % 2));
        p.drawLine(QPointF(at.x() + i * h / 4, at.y() - bar / 2), QPointF(at.x() + i * h / 4, at.y() + bar / 2));
    }
}

void LaptopBoard(QPainter &p, const QSize &s, bool sound)
{
    // Positions are fractions of the picture, but pen widths and corner radii are plain pixels and
    // stay the same at every size.
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE6, 0xF4, 0xFF));
    p.drawRoundedRect(QRectF(w * 0.38, h * 0.06, w * 0.56, h * 0.78), 8, 8);  // the large display
    p.setPen(Stroke(kBlue, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.38, h * 0.06, w * 0.56, h * 0.78), 8, 8);
    p.drawLine(QPointF(w * 0.66, h * 0.84), QPointF(w * 0.66, h * 0.96));
    // The laptop in front.
    p.setBrush(Qt::white);
    // The white fill hides the part of the display behind the laptop: the display starts at 0.38
    // of the width and the laptop ends at 0.44. The display therefore has to be drawn first.
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.34, w * 0.36, h * 0.46), 5, 5);
    p.drawLine(QPointF(w * 0.03, h * 0.86), QPointF(w * 0.49, h * 0.86));
    p.drawLine(QPointF(w * 0.08, h * 0.80), QPointF(w * 0.03, h * 0.86));
    p.drawLine(QPointF(w * 0.44, h * 0.80), QPointF(w * 0.49, h * 0.86));
    if (sound) {
        SoundBars(p, QPointF(w * 0.22, h * 0.57), h * 0.22, kBlue);
        SoundBars(p, QPointF(w * 0.70, h * 0.40), h * 0.30, kBlue);
    }
}

void Device(QPainter &p, const QString &kind, bool struck)
{
    // The shadow is 2 larger and 2 lower than the disc. Both start at y = 8, but the shadow ends
    // at 96 and the disc at 92, so it shows mostly below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(QPointF(50, 52), 44, 44);  // soft shadow
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 50), 42, 42);
    p.save();
    // The later call acts on the glyph first: a glyph point is halved, then moved by 25, so 0 to
    // 100 lands on 25 to 75. In the other order the offset would be halved too. The glyph's pen of
    // 7 becomes 3.5.
    p.translate(25, 25);
    p.scale(0.5, 0.5);
    Glyph(p, kind, kGrey);
    p.restore();
    if (struck) {
        // Outside the save and restore, so these are box units again. This stroke is separate from
        // the one that an "_off" kind gets inside Glyph.
        p.setPen(Stroke(kRed, 5));
        p.drawLine(QPointF(30, 30), QPointF(70, 70));
    }
}

void Speaker(QPainter &p, bool struck)
{
    p.setPen(Stroke(kGrey, 6));
    p.setBrush(kGrey);
    p.drawPolygon(QPolygonF({QPointF(18, 40), QPointF(32, 40), QPointF(50, 24), QPointF(50, 76), QPointF(32, 60),
                             QPointF(18, 60)}));
    p.setBrush(Qt::NoBrush);
    // A cross takes the place of the two sound waves. The waves run from -60 degrees over 120,
    // which is the side away from the speaker.
    if (struck) {
        p.drawLine(QPointF(62, 38), QPointF(84, 62));
        p.drawLine(QPointF(84, 38), QPointF(62, 62));
    } else {
        p.drawArc(QRectF(44, 34, 24, 32), -60 * 16, 120 * 16);
        p.drawArc(QRectF(44, 22, 40, 56), -60 * 16, 120 * 16);
    }
}

// Everything follows from r. With r = 24 the pen is 4, the dot in the middle 4 across, and the
// rings have radii 9.6 and 16.8. Each ring is drawn only from 45 to 135 degrees and from 225 to
// 315, as waves above and below the dot.
void RadioBadge(QPainter &p, QPointF c, qreal r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(c, r, r);
    p.setPen(Stroke(Qt::white, r / 6));
    p.setBrush(Qt::NoBrush);
    p.drawPoint(c);
    for (qreal k : {0.4, 0.7}) {
        p.drawArc(QRectF(c.x() - r * k, c.y() - r * k, 2 * r * k, 2 * r * k), 45 * 16, 90 * 16);
        p.drawArc(QRectF(c.x() - r * k, c.y() - r * k, 2 * r * k, 2 * r * k), 225 * 16, 90 * 16);
    }
}

void Card(QPainter &p, const QSize &s, bool p2p)
{
    // The pen of 4 reaches 2 outside the rectangle, so an inset of 3 leaves 1 pixel free and the
    // border is not cut off at the picture's edge.
    const QRectF r(3, 3, s.width() - 6, s.height() - 6);
    p.setPen(QPen(kBlue, 4));
    p.setBrush(QColor(0xE6, 0xF4, 0xFF));
    p.drawRoundedRect(r, 24, 24);
    qreal x = 44;
    if (p2p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(16, 16, 84, 48), 14, 14);
        Text(p, QRectF(16, 16, 84, 48), QStringLiteral("P2P"), Qt::white, 28, true, "DejaVu Sans");
        // The label ends at 100 and the badge has radius 24, so a centre at 140 makes it start at
        // 116, 16 pixels behind the label. Without the label the badge spans 20 to 68.
        x = 140;
    }
    RadioBadge(p, QPointF(x, 40), 24);
}

void Spinner(QPainter &p, const QSize &s)
{
    const QPointF c(s.width() / 2.0, s.height() / 2.0);
    // The largest dot has radius 3 + 7 = 10, so 12 keeps it 2 pixels inside. A 64 x 64 picture
    // gets a ring of 20; with a smaller side of 24 the ring is 0 and the dots pile up in the
    // centre.
    const qreal ring = qMin(s.width(), s.height()) / 2.0 - 12;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        // Starts at the top and goes clockwise. The dots grow from 3 to 10 and their alpha from 80
        // to 234, so the strongest one ends up beside the faintest and the ring seems to turn.
        const qreal a = qDegreesToRadians(-90.0 + i * 45.0);
        QColor col = kBlue;
        col.setAlpha(80 + i * 22);
        p.setBrush(col);
        p.drawEllipse(QPointF(c.x() + ring * qCos(a), c.y() + ring * qSin(a)), 3.0 + i, 3.0 + i);
    }
}

void Loading(QPainter &p, int frame, int frames)
{
    p.setPen(Stroke(kLightGrey, 6));
    p.drawEllipse(QPointF(50, 50), 38, 38);
    p.translate(50, 50);
    // Frame 3 of 12 is turned by 90 degrees. The line looks the same after half a turn, so frames
    // 0 and 6 of 12 are alike. The transformation stays on the painter; Draw paints nothing after
    // this.
    p.rotate(360.0 * frame / frames);
    p.setPen(Stroke(kGrey, 8));
    p.drawLine(QPointF(-28, 0), QPointF(28, 0));
}

void Sign(QPainter &p, const QColor &c, const QString &mark)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(50, 50), 46, 46);
    p.setPen(Stroke(Qt::white, 10));
    if (mark == QLatin1String("exclaim")) {
        p.drawLine(QPointF(50, 24), QPointF(50, 58));
        p.drawPoint(QPointF(50, 76));
    } else if (mark == QLatin1String("cross")) {
        p.drawLine(QPointF(32, 32), QPointF(68, 68));
        p.drawLine(QPointF(68, 32), QPointF(32, 68));
    } else if (mark == QLatin1String("tick")) {
        p.drawPolyline(QPolygonF({QPointF(28, 52), QPointF(44, 67), QPointF(72, 36)}));
    } else {  // wrench
        p.drawEllipse(QPointF(40, 40), 12, 12);
        p.drawLine(QPointF(48, 48), QPointF(72, 72));
    }
}

// Three slices of one bubble to be stacked: "top" with the pointer, "bottom", and any other part
// as the middle. The side borders lie at x = 1 and w - 1 in all three, so they meet when the
// slices are put together. Sizes are in pixels.
void Bubble(QPainter &p, const QSize &s, const QString &part)
{
    const qreal w = s.width();
    const qreal h = s.height();
    const QColor border(0xE0, 0xE0, 0xE0);
    p.setBrush(Qt::white);
    p.setPen(QPen(border, 2));
    if (part == QLatin1String("top")) {
        // The path is left open at the lower edge. Filling closes it, but the pen does not, so no
        // border line appears where the next slice joins.
        QPainterPath path(QPointF(1, h));
        path.lineTo(QPointF(1, 24));
        path.quadTo(QPointF(1, 12), QPointF(13, 12));
        // The pointer sits at fixed pixels, 72 to 96, with its tip at 84. The right corner starts
        // at w - 13, so a width under 109 would make the upper edge run back over itself.
        path.lineTo(QPointF(72, 12));
        path.lineTo(QPointF(84, 1));
        path.lineTo(QPointF(96, 12));
        path.lineTo(QPointF(w - 13, 12));
        path.quadTo(QPointF(w - 1, 12), QPointF(w - 1, 24));
        path.lineTo(QPointF(w - 1, h));
        p.drawPath(path);
    } else if (part == QLatin1String("bottom")) {
        QPainterPath path(QPointF(1, 0));
        path.lineTo(QPointF(1, h - 14));
        path.quadTo(QPointF(1, h - 2), QPointF(13, h - 2));
        path.lineTo(QPointF(w - 13, h - 2));
        path.quadTo(QPointF(w - 1, h - 2), QPointF(w - 1, h - 14));
        path.lineTo(QPointF(w - 1, 0));
        p.drawPath(path);
    } else {
        // Filled without a pen, then given the two side lines alone; a pen on the rectangle would
        // draw seams at the top and bottom.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(0, 0, w, h));
        p.setPen(QPen(border, 2));
        p.drawLine(QPointF(1, 0), QPointF(1, h));
        p.drawLine(QPointF(w - 1, 0), QPointF(w - 1, h));
    }
}

void Tool(QPainter &p, const QString &name, const QColor &c)
{
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 50), 47, 47);
    p.save();
    // Puts the glyph's 0 to 100 on 20 to 80 of the disc, and its pen of 7 becomes 4.2.
    p.translate(20, 20);
    p.scale(0.6, 0.6);
    Glyph(p, name, c);
    p.restore();
}

void Snapshot(QPainter &p, const QSize &s, int screen)
{
    p.fillRect(QRect(QPoint(0, 0), s), QColor(0x2B, 0x33, 0x40));
    p.setPen(Stroke(QColor(0x8C, 0xA0, 0xB8), 4));
    const QRectF m(s.width() * 0.3, s.height() * 0.22, s.width() * 0.4, s.height() * 0.44);
    p.drawRoundedRect(m, 4, 4);
    p.drawLine(QPointF(s.width() * 0.5, m.bottom()), QPointF(s.width() * 0.5, m.bottom() + s.height() * 0.1));
    // The number's height follows the monitor's, 0.6 of it. A missing or unreadable argument
    // arrives here as 0 and is drawn as such.
    Text(p, m, QString::number(screen), QColor(0x8C, 0xA0, 0xB8), m.height() * 0.6, true, "DejaVu Sans");
}

// A help picture: a laptop and a board, with what the page explains between
// them, and a small language tag for the pictures that come in two languages.
void Scene(QPainter &p, const QSize &s, const QString &kind, const QString &lang)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.fillRect(QRectF(0, 0, w, h), QColor(0xF5, 0xF9, 0xFF));
    // Board and laptop are fractions of the picture, and the marks below are placed from these two
    // rectangles, so moving one takes its contents along.
    const QRectF board(w * 0.52, h * 0.12, w * 0.40, h * 0.56);
    const QRectF laptop(w * 0.08, h * 0.36, w * 0.30, h * 0.36);
    p.setPen(Stroke(kBlue, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(board, 6, 6);
    p.drawLine(QPointF(board.center().x(), board.bottom()), QPointF(board.center().x(), h * 0.86));
    p.drawRoundedRect(laptop, 4, 4);
    p.drawLine(QPointF(laptop.left() - w * 0.03, laptop.bottom() + h * 0.06),
               QPointF(laptop.right() + w * 0.03, laptop.bottom() + h * 0.06));
    if (kind == QLatin1String("wireless")) {
        RadioBadge(p, board.center(), h * 0.1);
        RadioBadge(p, laptop.center(), h * 0.08);
    } else if (kind == QLatin1String("code")) {
        for (const QRectF &r : {board, laptop}) {
            Text(p, r, QStringLiteral("123456"), kBlue, r.height() * 0.3, true, "DejaVu Sans");
        }
    } else if (kind == QLatin1String("sound")) {
        // SoundBars starts at its first bar. With h * 0.2 the group is h * 0.1 wide, so going back
        // by h * 0.05 centres it on the board.
        SoundBars(p, QPointF(board.center().x() - h * 0.05, board.center().y()), h * 0.2, kBlue);
    } else if (kind.startsWith(QLatin1String("screen"))) {
        // The digits after "screen" pick the number: "screen2" shows 2. Plain "screen" leaves an
        // empty rest, which converts to 0 and shows both numbers.
        const int n = kind.mid(6).toInt();
        Text(p, board, n > 0 ? QString::number(n) : QStringLiteral("1 2"), kBlue, board.height() * 0.4, true,
             "DejaVu Sans");
    } else {  // share, devices
        // Also taken by every kind not named above, so an unknown kind is drawn as this one and
        // not reported.
        p.setBrush(QColor(0xE6, 0xF4, 0xFF));
        p.drawRect(board.adjusted(8, 8, -8, -8));
        p.drawRect(laptop.adjusted(6, 6, -6, -6));
        p.drawLine(QPointF(laptop.right() + 6, laptop.center().y()), QPointF(board.left() - 6, board.center().y()));
    }
    if (!lang.isEmpty()) {
        // The tag keeps its pixel size, 38 x 20, and stays 6 pixels from the right and the upper
        // edge. Any language other than "ch" is marked EN; an empty one has no tag.
        const QRectF tag(w - 44, 6, 38, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(tag, 6, 6);
        Text(p, tag, lang == QLatin1String("ch") ? QString::fromUtf8("中文") : QStringLiteral("EN"), Qt::white, 12,
             true, lang == QLatin1String("ch") ? "Noto Sans CJK SC" : "DejaVu Sans");
    }
}

// The squared distance is enough since it is only compared. It is at most 4 * 255 * 255 = 260100,
// well within an int. Alpha counts as much as a colour channel, which keeps a faint edge pixel
// from being matched to a solid one of the same hue.
int ColourDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    const int da = qAlpha(a) - qAlpha(b);
    return dr * dr + dg * dg + db * db + da * da;
}

// The picture with a palette of its (at most) 256 most frequent colours.
QImage WithPalette(const QImage &drawn)
{
    // Gives 32 bits a pixel, which the casts to QRgb below rely on, with colour not multiplied by
    // alpha, as the colour table takes it. Draw delivers the premultiplied form.
    const QImage argb = drawn.convertToFormat(QImage::Format_ARGB32);
    std::unordered_map<QRgb, int> count;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            ++count[row[x]];
        }
    }
    // The map turned round to count first, so that it can be sorted by frequency.
    std::vector<std::pair<int, QRgb>> byCount;
    byCount.reserve(count.size());
    for (const auto &c : count) {
        byCount.emplace_back(c.second, c.first);
    }
    // Ties in colour order: the same list draws the same files.
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QVector<QRgb> table;
    std::unordered_map<QRgb, int> index;
    for (const auto &c : byCount) {
        // A pixel of the indexed image is one byte, so the table ends at 256. An index is the
        // colour's rank: 0 is the most frequent.
        if (table.size() == 256) {
            break;
        }
        index.emplace(c.second, table.size());
        table.append(c.second);
    }
    QImage out(argb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            auto it = index.find(row[x]);
            if (it == index.end()) {
                int best = 0;
                // table[0] exists because ReadList admits no picture without pixels. The strict
                // comparison below keeps the lower index when two are equally near, which is the
                // more frequent colour.
                int bestDistance = ColourDistance(row[x], table[0]);
                for (int k = 1; k < table.size(); ++k) {
                    const int d = ColourDistance(row[x], table[k]);
                    if (d < bestDistance) {
                        best = k;
                        bestDistance = d;
                    }
                }
                // Remembers the match, so the search through the table runs once for each rare
                // colour and not for each pixel. The map thereby gets more than 256 keys, but its
                // values stay within 0 to 255 and fit the byte written below.
                it = index.emplace(row[x], best).first;
            }
            dst[x] = static_cast<uchar>(it->second);
        }
    }
    return out;
}

// Draws one entry into a new image and hands it over through out. It returns false, with out
// untouched, only when the drawing's name is unknown; oddities in the arguments fall back to
// defaults. The frame matters to "loading" alone.
bool Draw(const Entry &e, int frame, QImage *out)
{
    const QSize size(e.width, e.height);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QString &d = e.drawing;
    // Called by the branches that work in the 100 x 100 box. Those that take the size work in
    // pixels, or scale by themselves as Logo and Help do.
    const auto box = [&]() { Box(p, size); };
    if (d == QLatin1String("logo")) {
        Logo(p, size);
    } else if (d == QLatin1String("wordmark")) {
        Text(p, QRectF(0, 0, e.width, e.height), QStringLiteral("Pontivar"), ColorArg(e, 0, kLightGrey),
             e.height * 0.8, true, "DejaVu Sans");
    } else if (d == QLatin1String("lines") || d == QLatin1String("lines_dot")) {
        box();
        Lines(p, ColorArg(e, 0, kGrey), d == QLatin1String("lines_dot"));
    } else if (d == QLatin1String("minimise")) {
        box();
        p.setPen(Stroke(ColorArg(e, 0, kGrey), 6));
        p.drawLine(QPointF(30, 50), QPointF(70, 50));
    } else if (d == QLatin1String("cross")) {
        box();
        p.setPen(Stroke(ColorArg(e, 0, kGrey), 6));
        p.drawLine(QPointF(32, 32), QPointF(68, 68));
        p.drawLine(QPointF(68, 32), QPointF(32, 68));
    } else if (d == QLatin1String("help") || d == QLatin1String("help_dot")) {
        Help(p, size, ColorArg(e, 0, kGrey), d == QLatin1String("help_dot"));
    } else if (d.startsWith(QLatin1String("chevron_"))) {
        box();
        Chevron(p, d.mid(8), ColorArg(e, 0, kGrey));
    } else if (d == QLatin1String("checkbox")) {
        box();
        CheckBox(p, Arg(e, 0) == QLatin1String("tick"), ColorArg(e, 1, kGrey));
    } else if (d == QLatin1String("disc")) {
        box();
        p.setPen(Qt::NoPen);
        p.setBrush(ColorArg(e, 0, kBlue));
        p.drawEllipse(QPointF(50, 50), 48, 48);
    } else if (d == QLatin1String("sliders") || d == QLatin1String("sliders_knobs")) {
        box();
        Sliders(p, ColorArg(e, 0, kGrey), d == QLatin1String("sliders_knobs"));
    } else if (d == QLatin1String("mirror")) {
        box();
        Mirror(p, ColorArg(e, 0, kGrey));
    } else if (d == QLatin1String("laptop_board")) {
        LaptopBoard(p, size, Arg(e, 0) == QLatin1String("1"));
    } else if (d == QLatin1String("device")) {
        box();
        Device(p, Arg(e, 0), Arg(e, 1) == QLatin1String("1"));
    } else if (d == QLatin1String("speaker")) {
        box();
        Speaker(p, Arg(e, 0) == QLatin1String("1"));
    } else if (d == QLatin1String("card")) {
        Card(p, size, Arg(e, 0) == QLatin1String("1"));
    } else if (d == QLatin1String("spinner")) {
        Spinner(p, size);
    } else if (d == QLatin1String("loading")) {
        box();
        // The same first argument that main reads as the number of files for a "%d" name, so the
        // turn and the file count agree.
        Loading(p, frame, Arg(e, 0).toInt());
    } else if (d == QLatin1String("glyph") || d == QLatin1String("glyph_dot")) {
        box();
        Glyph(p, Arg(e, 0), ColorArg(e, 1, kGrey));
        if (d == QLatin1String("glyph_dot")) {
            RedDot(p, QPointF(80, 20), 11);
        }
    } else if (d == QLatin1String("sign")) {
        box();
        // The colour comes first here and the mark second, the reverse of "glyph" and "tool".
        Sign(p, ColorArg(e, 0, kBlue), Arg(e, 1));
    } else if (d == QLatin1String("bubble")) {
        Bubble(p, size, Arg(e, 0));
    } else if (d == QLatin1String("tool")) {
        box();
        Tool(p, Arg(e, 0), ColorArg(e, 1, kGrey));
    } else if (d == QLatin1String("snapshot")) {
        Snapshot(p, size, Arg(e, 0).toInt());
    } else if (d == QLatin1String("scene")) {
        Scene(p, size, Arg(e, 0), Arg(e, 1));
    } else {
        return false;
    }
    // Painting has to be over before the image is passed on. On the early return the painter is
    // destroyed before the image, as it was declared after it.
    p.end();
    *out = img;
    return true;
}

// Appends the entries in list order and stops at the first bad line with a message. Entries read
// before it are already in the list then, so the caller has to drop them on false, as main does by
// exiting.
bool ReadList(const QString &path, QList<Entry> *entries)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fprintf(stderr, "picture-gen: cannot read %s\n", qPrintable(path));
        return false;
    }
    QTextStream in(&f);
    int line = 0;
    while (!in.atEnd()) {
        ++line;
        QString text = in.readLine();
        // A comment is a line that starts with '#' or the rest after " # ";
        // colours such as #0D94FF are arguments.
        if (text.startsWith(QLatin1Char('#'))) {
            text.clear();
        }
        // The blanks on both sides tell a remark from a colour: "a.png 32 32 help #0D94FF # blue"
        // is cut after the colour and leaves one argument.
        const int hash = text.indexOf(QLatin1String(" # "));
        if (hash >= 0) {
            text.truncate(hash);
        }
        // Several spaces count as one, so the list may be laid out in columns. Only spaces
        // separate; a tab stays part of its token.
        const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.isEmpty()) {
            continue;
        }
        bool okW = false;
        bool okH = false;
        Entry e;
        e.line = line;
        // With fewer than four tokens both flags stay false, so a short line ends in the same
        // message as a bad number.
        if (tokens.size() >= 4) {
            e.file = tokens.at(0);
            e.width = tokens.at(1).toInt(&okW);
            e.height = tokens.at(2).toInt(&okH);
            e.drawing = tokens.at(3);
            e.args = tokens.mid(4);
        }
        // The file name is used directly below the output directory and in the alias, so it may
        // not contain a path.
        if (!okW || !okH || e.width <= 0 || e.height <= 0 || e.width > 4096 || e.height > 4096 ||
            e.file.contains(QLatin1Char('/'))) {
            fprintf(stderr, "picture-gen: %s:%d: expected <file> <width> <height> <drawing> [args]\n",
                    qPrintable(path), line);
            return false;
        }
        entries->append(e);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // Must exist before any text is drawn, since fonts need it. It also takes Qt's own options,
    // such as -platform, out of argc and argv, so the positions read below hold with or without
    // them.
    QGuiApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--clip") == 0) {
        // Drops the program's name and "--clip"; the rest belongs to the clip tool, whose result
        // becomes the exit code.
        return ScreenClipMain(app.arguments().mid(2));
    }
    if (argc < 4) {
        fprintf(stderr, "usage: picture-gen <list> <out-dir> <qrc> [alias=path ...]\n");
        return 1;
    }
    QList<Entry> entries;
    if (!ReadList(QString::fromLocal8Bit(argv[1]), &entries)) {
        return 1;
    }
    const QDir outDir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(outDir.path())) {
        fprintf(stderr, "picture-gen: cannot create %s\n", argv[2]);
        return 1;
    }
    QStringList qrcFiles;
    for (const Entry &e : entries) {
        const bool animated = e.file.contains(QLatin1String("%d"));
        // A "%d" name takes its count from the first argument: "load_%d.png" with 3 gives
        // load_0.png to load_2.png. A missing or non-numeric count converts to 0 and is refused
        // below.
        const int frames = animated ? Arg(e, 0).toInt() : 1;
        if (frames < 1 || frames > 1000) {
            fprintf(stderr, "picture-gen: line %d: bad frame count\n", e.line);
            return 1;
        }
        for (int i = 0; i < frames; ++i) {
            QString name = e.file;
            if (animated) {
                name.replace(QLatin1String("%d"), QString::number(i));
            }
            QImage img;
            if (!Draw(e, i, &img)) {
                fprintf(stderr, "picture-gen: line %d: unknown drawing %s\n", e.line, qPrintable(e.drawing));
                return 1;
            }
            const QString path = outDir.absoluteFilePath(name);
            const bool ico = name.endsWith(QLatin1String(".ico"));
            // Icons keep their full colours and skip the palette. Every other name is written as
            // PNG, whatever its ending.
            if (!(ico ? img.save(path, "ICO") : WithPalette(img).save(path, "PNG"))) {
                fprintf(stderr, "picture-gen: cannot write %s\n", qPrintable(path));
                return 1;
            }
            // The path is absolute, so the resource compiler finds the picture wherever the .qrc
            // lies. Both values go in with one arg call, so a "%" followed by a digit in the name
            // is not taken for a place to fill.
            qrcFiles << QStringLiteral("<file alias=\"image/images/%1\">%2</file>").arg(name, path);
        }
    }
    for (int i = 4; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const int eq = arg.indexOf(QLatin1Char('='));
        // Refuses a missing "=" and an empty alias alike. The first "=" splits, so "a=b=c" gives
        // alias a and path b=c. These aliases are used as given, without the "image/images/"
        // prefix.
        if (eq <= 0) {
            fprintf(stderr, "picture-gen: expected alias=path, got %s\n", argv[i]);
            return 1;
        }
        qrcFiles << QStringLiteral("<file alias=\"%1\">%2</file>")
                        .arg(arg.left(eq), QFileInfo(arg.mid(eq + 1)).absoluteFilePath());
    }
    // Opened only after every picture is written and every argument checked, so an earlier error
    // leaves an existing .qrc as it was, though some pictures may be new by then.
    QFile qrc(QString::fromLocal8Bit(argv[3]));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        fprintf(stderr, "picture-gen: cannot write %s\n", argv[3]);
        return 1;
    }
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &f : qrcFiles) {
        out << f << '\n';
    }
    out << "</qresource>\n</RCC>\n";
    return 0;
}
