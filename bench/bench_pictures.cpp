// quillet-bench-pictures: what the named pictures cost the window's start, carried as SVG (this
// build) or as PNG at 1x and 2x (the Windows build, where quillet-render-pictures renders them at
// build time). For every named picture, each round measures, side by side:
//   load    SVG: parse it (TBitmap::FromSvg)    PNG: read the 1x file's header (TBitmap::FromFiles,
//           as the Windows build loads them)
//   draw    the loaded picture rendered at its own size for the screen (toImage at 1x or 2x); a
//           PNG picture decodes the file of that screen then
// The PNG files are made here, before the rounds, with the same rendering as
// quillet-render-pictures.
// Prints medians over the rounds, the ratio SVG / PNG, and how many pixels differ between the two
// drawings for 1x, 1.5x and 2x screens (what a user would see change).
//   quillet-bench-pictures [--rounds 15]
#include "untBitmap.h"
#include "untResImages.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TPicture {
    QString name;
    QByteArray svg;
    QString png1x;
    QString png2x;
};

QByteArray RenderPng(const QByteArray& svgBytes, int scale) {
    QSvgRenderer svg(svgBytes);
    QImage out(svg.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(out.size())));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    out.save(&buffer, "PNG");
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Pixels whose colour differs by more than `tolerance` in any channel.
int DifferentPixels(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return x.width() * x.height();
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance ||
                std::abs(qAlpha(p[col]) - qAlpha(q[col])) > tolerance)
                ++n;
        }
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds (default 15)."),
                                 QStringLiteral("n"), QStringLiteral("15"));
    parser.addOption(roundsOpt);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());

    QTemporaryDir dir;
    std::vector<TPicture> pictures;
    qint64 svgBytes = 0, pngBytes = 0;
    for (const QString& name : ResPictureNames()) {
        QFile f(QStringLiteral(":/pictures/%1.svg").arg(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TPicture p{name, f.readAll(), dir.filePath(name + QStringLiteral(".png")),
                   dir.filePath(name + QStringLiteral("@2x.png"))};
        const QByteArray one = RenderPng(p.svg, 1), two = RenderPng(p.svg, 2);
        if (!WriteFile(p.png1x, one) || !WriteFile(p.png2x, two)) {
            std::fprintf(stderr, "quillet-bench-pictures: cannot write %s\n", qUtf8Printable(dir.path()));
            return 1;
        }
        svgBytes += p.svg.size();
        pngBytes += one.size() + two.size();
        pictures.push_back(std::move(p));
    }
    if (pictures.empty()) {
        std::fprintf(stderr, "quillet-bench-pictures: no pictures\n");
        return 1;
    }

    // ms per round for all pictures: [svg load, png load, svg load+draw 1x, png 1x, svg 2x, png 2x]
    std::vector<double> t[6];
    QElapsedTimer clock;
    // A start shows each picture for one screen: each round loads afresh for 1x and for 2x.
    for (int r = 0; r < rounds; ++r) {
        for (int scale = 1; scale <= 2; ++scale) {
            std::vector<TBitmap> svg, png;
            clock.start();
            for (const TPicture& p : pictures)
                svg.push_back(TBitmap::FromSvg(p.svg, p.name));
            const double svgLoad = clock.nsecsElapsed() / 1e6;
            clock.start();
            for (const TPicture& p : pictures)
                png.push_back(TBitmap::FromFiles(p.png1x, p.png2x, p.name));
            const double pngLoad = clock.nsecsElapsed() / 1e6;
            if (scale == 1) {
                t[0].push_back(svgLoad);
                t[1].push_back(pngLoad);
            }
            const int at = scale == 1 ? 2 : 4;
            clock.start();
            for (const TBitmap& b : svg)
                (void)b.toImage(b.size(), scale);
            t[at].push_back(svgLoad + clock.nsecsElapsed() / 1e6);
            clock.start();
            for (const TBitmap& b : png)
                (void)b.toImage(b.size(), scale);
            t[at + 1].push_back(pngLoad + clock.nsecsElapsed() / 1e6);
        }
    }

    // What would change on screen: each picture at its own size for 1x, 1.5x and 2x screens.
    const qreal scales[] = {1.0, 1.5, 2.0};
    int differ[3] = {}, differing[3] = {};
    for (const TPicture& p : pictures) {
        const TBitmap s = TBitmap::FromSvg(p.svg), g = TBitmap::FromFiles(p.png1x, p.png2x);
        for (int i = 0; i < 3; ++i) {
            const int d = DifferentPixels(s.toImage(s.size(), scales[i]), g.toImage(g.size(), scales[i]), 2);
            differ[i] += d;
            differing[i] += d > 0;
        }
    }

    std::printf("pictures: %zu named pictures, SVG %lld KiB, PNG 1x+2x %lld KiB; %d rounds\n",
                pictures.size(), svgBytes / 1024, pngBytes / 1024, rounds);
    const char* what[] = {"load", "load + draw at 1x", "load + draw at 2x"};
    for (int i = 0; i < 3; ++i) {
        const double s = Median(t[2 * i]), g = Median(t[2 * i + 1]);
        std::printf("pictures: %-18s SVG %7.2f ms, PNG %7.2f ms, SVG/PNG %.2f\n", what[i], s, g,
                    g > 0 ? s / g : 0);
    }
    for (int i = 0; i < 3; ++i)
        std::printf(
            "pictures: at %.1fx, PNG differs from SVG (by more than 2 of 255) in %d pixels of %d pictures\n",
            scales[i], differ[i], differing[i]);
    return 0;
}
