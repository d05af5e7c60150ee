// Renders SVG pictures to PNG at 1x (the picture's own size) and 2x (name@2x.png), and an SVG to
// a Windows icon of several sizes. Runs at build time on the build machine.
//   quillet-render-pictures --out DIR a.svg b.svg ...
//   quillet-render-pictures --ico FILE.ico picture.svg
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

QImage Render(QSvgRenderer& svg, const QSize& pixels) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    p.end();
    return out;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes only when the bytes differ, so that an unchanged picture does not rebuild the resources.
bool WriteIfChanged(const QString& path, const QByteArray& bytes) {
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    old.close();
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool Fail(const QString& what) {
    std::fprintf(stderr, "quillet-render-pictures: %s\n", qUtf8Printable(what));
    return false;
}

bool RenderPictures(const QString& outDir, const QStringList& files) {
    if (!QDir().mkpath(outDir))
        return Fail(QStringLiteral("cannot create %1").arg(outDir));
    for (const QString& file : files) {
        QSvgRenderer svg(file);
        const QSize size = svg.defaultSize();
        if (!svg.isValid() || size.isEmpty())
            return Fail(QStringLiteral("%1 is not a picture").arg(file));
        const QString base = outDir + u'/' + QFileInfo(file).completeBaseName();
        if (!WriteIfChanged(base + QStringLiteral(".png"), Png(Render(svg, size))) ||
            !WriteIfChanged(base + QStringLiteral("@2x.png"), Png(Render(svg, size * 2))))
            return Fail(QStringLiteral("cannot write %1").arg(base));
    }
    return true;
}

// An .ico whose entries are PNG images (read by every Windows since Vista).
bool RenderIcon(const QString& icoPath, const QString& svgPath) {
    QSvgRenderer svg(svgPath);
    if (!svg.isValid())
        return Fail(QStringLiteral("%1 is not a picture").arg(svgPath));
    const int sides[] = {16, 24, 32, 48, 64, 256};
    QList<QByteArray> images;
    for (int side : sides)
        images << Png(Render(svg, QSize(side, side)));
    QByteArray ico(6, '\0');
    qToLittleEndian<quint16>(1, ico.data() + 2); // type: icon
    qToLittleEndian<quint16>(quint16(images.size()), ico.data() + 4);
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        QByteArray entry(16, '\0');
        const int side = sides[i];
        entry[0] = char(side >= 256 ? 0 : side); // 0 stands for 256
        entry[1] = char(side >= 256 ? 0 : side);
        qToLittleEndian<quint16>(1, entry.data() + 4);  // planes
        qToLittleEndian<quint16>(32, entry.data() + 6); // bits per pixel
        qToLittleEndian<quint32>(quint32(images[i].size()), entry.data() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        offset += quint32(images[i].size());
        ico += entry;
    }
    for (const QByteArray& png : images)
        ico += png;
    if (!WriteIfChanged(icoPath, ico))
        return Fail(QStringLiteral("cannot write %1").arg(icoPath));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == u"--out")
        return RenderPictures(args[1], args.mid(2)) ? 0 : 1;
    if (args.size() == 3 && args[0] == u"--ico")
        return RenderIcon(args[1], args[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: quillet-render-pictures --out DIR file.svg ... | --ico FILE.ico file.svg\n");
    return 2;
}
