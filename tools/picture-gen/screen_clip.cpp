/*
 * Screen clips for the encoder comparison (tools/h264enc-speed): a page of
 * text in one installed font scrolling up at a given speed, a window beside
 * it playing moving pictures and drifting across the screen, and a slide
 * change (the page is replaced by another) two fifths into the clip.
 * Written as raw I420 (BT.601, limited range), the same bytes on every run.
 *
 *   picture-gen --clip <font family> <px per second> <width> <height>
 *                      <frames> <out.yuv>
 */
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen_clip.h"

namespace {

// Renders a synthetic screen recording picture by picture and appends each one to a raw video
// file. ScreenClipMain checks its arguments, has Page draw two tall text images once, and then
// composes each picture from a crop of one page and a window filled by Video. ToI420 converts the
// finished picture into a reused buffer, which is written out before the next begins. Positions
// and colours derive from the picture number and the arguments, so no state is carried between
// pictures; kFps converts picture numbers to seconds.
const int kFps = 30;

// A small fixed generator, so the pages are the same everywhere.
struct Lcg {
    uint32_t s;
    uint32_t Next(uint32_t n)
    {
        // Arithmetic wraps modulo 2^32. The low 8 bits are dropped before the modulo because the
        // low bits of such a generator repeat with short periods. n must not be 0.
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

const char *const kWords[] = {
    "the", "media", "stream", "picture", "of", "endpoint", "rate", "and", "window", "a", "share", "control",
    "quantiser", "buffer", "second", "to", "key", "slice", "row", "is", "meeting", "display", "in", "text",
    "scroll", "page", "thread", "decode", "packet", "sender", "receiver", "layout", "reference", "screen",
    "frame", "budget", "bits", "with", "for", "each", "motion", "vector", "block", "cost", "model", "target",
};

// One page: a heading, then paragraphs of wrapped words, a numbered list and
// a table now and then, in the family at its sizes.
QImage Page(const QString &family, int width, int height, uint32_t seed, bool dark)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFB, 0xFB, 0xF8));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QColor ink = dark ? QColor(0xD4, 0xD4, 0xD4) : QColor(0x20, 0x20, 0x20);
    const QColor accent = dark ? QColor(0x6A, 0xB0, 0xF0) : QColor(0x1B, 0x3F, 0x8B);
    // Every later choice draws from this one sequence, so adding, removing or reordering a Next
    // call changes all the text after it.
    Lcg r{seed};
    int y = 30;
    int section = 1;
    while (y < height - 40) {
        QFont head(family);
        head.setPixelSize(34);
        head.setBold(true);
        p.setFont(head);
        p.setPen(accent);
        p.drawText(40, y + 34, QStringLiteral("%1. Section %2 of the review").arg(section).arg(seed % 97 + section));
        y += 60;
        const int paragraphs = 2 + static_cast<int>(r.Next(3));
        for (int k = 0; k < paragraphs && y < height - 40; ++k) {
            QFont body(family);
            // Gives 18, 20 or 22 pixels, hence a line pitch of 26, 28 or 30.
            body.setPixelSize(18 + static_cast<int>(r.Next(3)) * 2);
            p.setFont(body);
            p.setPen(ink);
            const int lineH = body.pixelSize() + 8;
            const int lines = 3 + static_cast<int>(r.Next(6));
            for (int l = 0; l < lines && y < height - 40; ++l) {
                QString line;
                const int words = 9 + static_cast<int>(r.Next(8));
                for (int w = 0; w < words; ++w) {
                    line += QString::fromLatin1(kWords[r.Next(sizeof(kWords) / sizeof(kWords[0]))]);
                    // Lines end in a comma and the paragraph's last in a full stop; a paragraph
                    // cut off by the page bottom ends in a comma.
                    line += w + 1 < words ? QLatin1Char(' ') : QLatin1Char(l + 1 < lines ? ',' : '.');
                }
                if (r.Next(5) == 0) {
                    line += QStringLiteral(" %1 kbit/s").arg(r.Next(8000));
                }
                p.drawText(60, y + body.pixelSize(), line);
                y += lineH;
            }
            y += 14;
        }
        // The table advances y by 5 * 28 + 24 = 164, so asking for 200 free pixels keeps all five
        // rows on the page.
        if (r.Next(3) == 0 && y < height - 200) {
            // A small table: ruled rows of numbers.
            QFont cell(family);
            cell.setPixelSize(17);
            p.setFont(cell);
            for (int row = 0; row < 5; ++row) {
                p.setPen(QColor(0x90, 0x90, 0x90));
                p.drawLine(60, y + row * 28, width - 120, y + row * 28);
                p.setPen(ink);
                for (int col = 0; col < 5; ++col) {
                    p.drawText(70 + col * (width - 200) / 5, y + row * 28 + 21, QString::number(r.Next(100000)));
                }
            }
            y += 5 * 28 + 24;
        }
        ++section;
    }
    return img;
}

// The moving pictures of the window at picture n: a sky that shifts hue,
// balls on paths, and a grain texture that drifts.
void Video(QPainter &p, const QRect &area, int n)
{
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    // The top hue moves one degree every two pictures, the bottom hue one degree every picture, so
    // the gradient itself keeps changing.
    sky.setColorAt(0, QColor::fromHsv((200 + n / 2) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((30 + n) % 360, 120, 90));
    p.fillRect(area, sky);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int b = 0; b < 6; ++b) {
        // Each ball has its own phase and a speed of 0.03 to 0.08 radians per picture, so they do
        // not move in step.
        const double t = n * (0.03 + 0.01 * b) + b;
        // The factor stays within 0.05 to 0.95 and the largest ball is 30 + 5 * 6 = 60 pixels
        // wide, which the subtracted 60 allows for, so balls stay inside the area.
        const int x = area.left() + static_cast<int>((area.width() - 60) * (0.5 + 0.45 * std::sin(t)));
        const int y = area.top() + static_cast<int>((area.height() - 60) * (0.5 + 0.45 * std::cos(t * 1.3)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((b * 60 + n * 3) % 360, 200, 240));
        p.drawEllipse(x, y, 30 + b * 6, 30 + b * 6);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // Grain: a fixed hash pattern moving with the picture.
    for (int y = area.top(); y < area.bottom(); y += 4) {
        for (int x = area.left(); x < area.right(); x += 4) {
            // The hash sees only x + 2n and y + n, so the grain at (x, y) reappears at (x - 8, y -
            // 4) four pictures later, on the same 4-pixel grid if the area has not moved: it
            // drifts left and up.
            const uint32_t h = static_cast<uint32_t>((x + n * 2) * 73856093) ^ static_cast<uint32_t>((y + n) * 19349663);
            if ((h >> 7) % 7 == 0) {
                p.fillRect(x, y, 2, 2, QColor(255, 255, 255, 40 + static_cast<int>((h >> 11) % 60)));
            }
        }
    }
}

// RGB to I420, BT.601 limited range, chroma from 2x2 averages.
void ToI420(const QImage &img, std::vector<uint8_t> *out)
{
    const int w = img.width(), h = img.height();
    // Full-size Y plane, then quarter-size U and V. For 1280x720 that is 921600 + 230400 + 230400
    // = 1382400 bytes. Width and height must be even, or the halved planes would not cover the
    // picture.
    out->assign(static_cast<size_t>(w) * h * 3 / 2, 0);
    uint8_t *yp = out->data();
    uint8_t *up = yp + static_cast<size_t>(w) * h;
    uint8_t *vp = up + static_cast<size_t>(w / 2) * (h / 2);
    for (int y = 0; y < h; ++y) {
        // The cast needs an image with 32 bits per pixel, as Format_RGB32 gives.
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            // 4096 is the offset 16 shifted left by 8, and 128 rounds. Black gives 4224 >> 8 = 16,
            // white 60324 >> 8 = 235.
            yp[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 128 + 4096) >> 8);
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        const QRgb *r0 = reinterpret_cast<const QRgb *>(img.constScanLine(2 * y));
        const QRgb *r1 = reinterpret_cast<const QRgb *>(img.constScanLine(2 * y + 1));
        for (int x = 0; x < w / 2; ++x) {
            const QRgb c[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            int r = 0, g = 0, b = 0;
            for (QRgb v : c) {
                r += qRed(v), g += qGreen(v), b += qBlue(v);
            }
            r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
            // 32768 centres chroma on 128 and keeps the sum positive before the shift. The weights
            // add up to 0, so any grey gives 128; pure blue gives 61456 >> 8 = 240.
            up[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 128 + 32768) >> 8);
            vp[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 128 + 32768) >> 8);
        }
    }
}

}  // namespace

int ScreenClipMain(const QStringList &args)
{
    if (args.size() != 6) {
        fprintf(stderr, "usage: picture-gen --clip <font family> <px per second> <width> <height> <frames> <out.yuv>\n");
        return 1;
    }
    const QString family = args.at(0);
    bool ok[4] = {};
    const int speed = args.at(1).toInt(&ok[0]);
    const int w = args.at(2).toInt(&ok[1]);
    const int h = args.at(3).toInt(&ok[2]);
    const int frames = args.at(4).toInt(&ok[3]);
    // The or of w and h has its lowest bit set when either is odd, so 4:2:0 chroma always gets
    // whole 2x2 blocks.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || speed < 0 || speed > 2000 || w < 320 || w > 4096 || h < 240 ||
        h > 4096 || (w | h) & 1 || frames < 1 || frames > 100000) {
        fprintf(stderr, "picture-gen: --clip: bad speed, size or frame count\n");
        return 1;
    }
    // Qt silently substitutes another font for a missing family, so the family actually resolved
    // is compared with the one asked for.
    if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) != 0) {
        fprintf(stderr, "picture-gen: --clip: font %s is not installed\n", qPrintable(family));
        return 1;
    }
    // Opened only after the checks above, so refused arguments leave an existing file untouched.
    FILE *out = fopen(qPrintable(args.at(5)), "wb");
    if (out == nullptr) {
        fprintf(stderr, "picture-gen: cannot write %s\n", qPrintable(args.at(5)));
        return 1;
    }
    // Layout: a title bar, the page on the left, the video window beside it.
    const int bar = 40;
    const int pageW = w * 7 / 10;
    const int viewH = h - bar;
    // With 300 frames, pictures 0 to 119 show the first page. With 1 or 2 frames this is 0 and
    // only the second page appears.
    const int change = frames * 2 / 5;
    const int travel = static_cast<int>(static_cast<int64_t>(speed) * frames / kFps);
    const uint32_t seed = static_cast<uint32_t>(qHash(family)) ^ static_cast<uint32_t>(speed);
    // Each page is as tall as the view plus the whole scroll distance, so the crop below never
    // runs past its end. At 120 px/s, 300 frames and height 720: 680 + 1200 + 8 = 1888 rows, while
    // the last crop ends at 1196 + 680 = 1876.
    const QImage pages[2] = {Page(family, pageW, viewH + travel + 8, seed, false),
                             Page(family, pageW, viewH + travel + 8, seed * 7 + 1, true)};
    const int winW = (w - pageW) * 9 / 10, winH = winW * 9 / 16 + 28;
    QImage frame(w, h, QImage::Format_RGB32);
    std::vector<uint8_t> yuv;
    int rc = 0;
    for (int n = 0; n < frames && rc == 0; ++n) {
        frame.fill(QColor(0x2B, 0x2D, 0x30));
        QPainter p(&frame);
        p.fillRect(0, 0, w, bar, QColor(0x3C, 0x3C, 0x3C));
        QFont title(family);
        title.setPixelSize(20);
        p.setFont(title);
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawText(16, 27, QStringLiteral("review.txt - page %1").arg(n < change ? 1 : 2));
        const QImage &page = pages[n < change ? 0 : 1];
        // Computed from n rather than accumulated, so rounding does not build up: 100 px/s gives
        // 0, 3, 6, 10. The offset is not reset at the slide change, so the second page appears
        // already scrolled.
        const int offset = static_cast<int>(static_cast<int64_t>(speed) * n / kFps);
        p.drawImage(QPoint(0, bar), page, QRect(0, offset, pageW, viewH));
        // The window drifts slowly over the right side, partly over the page.
        const int wx = pageW - winW / 5 + static_cast<int>((w - pageW - winW * 4 / 5 - 4) * (0.5 + 0.5 * std::sin(n / 47.0)));
        const int wy = bar + 60 + static_cast<int>((h - bar - winH - 120) * (0.5 + 0.5 * std::sin(n / 71.0 + 1)));
        p.fillRect(wx, wy, winW, 28, QColor(0x20, 0x60, 0xC0));
        p.setPen(Qt::white);
        p.drawText(wx + 10, wy + 21, QStringLiteral("Video %1:%2").arg(n / kFps / 60).arg(n / kFps % 60, 2, 10, QLatin1Char('0')));
        Video(p, QRect(wx, wy + 28, winW, winH - 28), n);
        // Ends painting before the pixels are read; the painter would otherwise stay active on
        // frame until the end of the iteration.
        p.end();
        ToI420(frame, &yuv);
        if (fwrite(yuv.data(), 1, yuv.size(), out) != yuv.size()) {
            fprintf(stderr, "picture-gen: cannot write %s\n", qPrintable(args.at(5)));
            rc = 1;
        }
    }
    // Closing flushes buffered data, so a full disk may show up only here. The file is closed even
    // after a failed write, and rc keeps the error from being reported twice.
    if (fclose(out) != 0 && rc == 0) {
        fprintf(stderr, "picture-gen: cannot write %s\n", qPrintable(args.at(5)));
        rc = 1;
    }
    return rc;
}
