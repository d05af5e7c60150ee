// TBitmap: decoding, rendering at a pixel ratio, drawing sharp on a 2x device, the same for a
// picture drawn by code, and raster pictures that carry a 2x rendering.
#include "untBitmap.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// (single-quoted attributes: moc does not read raw string literals)
const QByteArray Disc = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                        "<rect x='0' y='0' width='40' height='20' fill='#1379B9'/>"
                        "<circle cx='10' cy='10' r='6' fill='#FA6806'/></svg>";

// The disc drawn by code, as the SVG above draws it.
TBitmap PaintedDisc(const QString& name = {}) {
    return TBitmap::FromPaint(
        QSize(40, 20),
        [](QPainter& p, const QRectF& r) {
            p.save();
            p.translate(r.topLeft());
            p.scale(r.width() / 40, r.height() / 20);
            p.fillRect(QRectF(0, 0, 40, 20), QColor(0x13, 0x79, 0xB9));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFA, 0x68, 0x06));
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.restore();
        },
        name);
}

// "svg" rows need an SVG decoder, which a build with PNG pictures has not.
TBitmap Vector(const QString& kind, const QString& name = {}) {
    if (kind == u"svg") {
        if (!TBitmap::CanDecodeSvg())
            return {};
        return TBitmap::FromSvg(Disc, name);
    }
    return PaintedDisc(name);
}

void AddVectorRows() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("svg") << QStringLiteral("svg");
    QTest::newRow("painted") << QStringLiteral("painted");
}

#define SKIP_SVG_WITHOUT_DECODER(kind)                                                                       \
    if (kind == u"svg" && !TBitmap::CanDecodeSvg())                                                          \
    QSKIP("this build has no SVG decoder: its named pictures are PNG")

// Colour at a point, with the device pixel ratio left out.
QRgb At(const QImage& img, int x, int y) {
    return img.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

QByteArray Png(const QImage& img) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}
} // namespace

class tst_untBitmap : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void svgWithoutDecoderIsEmpty();
    void rendersAtPixelRatio_data() { AddVectorRows(); }
    void rendersAtPixelRatio();
    void drawsSharpOnA2xDevice_data() { AddVectorRows(); }
    void drawsSharpOnA2xDevice();
    void drawsSharpWhenScaled_data() { AddVectorRows(); }
    void drawsSharpWhenScaled();
    void sharedByValue_data() { AddVectorRows(); }
    void sharedByValue();
    void paintedNeedsASize();
    void rasterWith2xUsesItWhereLarger();
    void rasterWith2xKeepsItsOwnSize();
    void filesAreReadWhenNeeded();
};

void tst_untBitmap::decode_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size"); // invalid: must not decode

    QImage red(7, 5, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Without an SVG decoder an SVG decodes to nothing, and nothing breaks.
    const QSize svgSize = TBitmap::CanDecodeSvg() ? QSize(40, 20) : QSize();
    QTest::newRow("svg") << Disc << svgSize;
    QTest::newRow("svg with xml head") << QByteArray("<?xml version=\"1.0\"?>\n") + Disc << svgSize;
    QTest::newRow("png") << Png(red) << QSize(7, 5);
    QTest::newRow("empty") << QByteArray() << QSize();
    QTest::newRow("garbage") << QByteArray("\x01\x02\x03 not a picture") << QSize();
    QTest::newRow("cut svg") << Disc.left(60) << QSize();
    QTest::newRow("svg without size")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'></svg>") << QSize();
    QTest::newRow("svg absurdly large")
        << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='100000'>"
                      "<rect width='10' height='10'/></svg>")
        << QSize();
    QTest::newRow("cut png") << Png(red).left(30) << QSize();
}

void tst_untBitmap::decode() {
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);
    const TBitmap b = TBitmap::FromData(data, "x");
    QCOMPARE(b.isNull(), !size.isValid());
    QCOMPARE(b.size(), size.isValid() ? size : QSize());
}

void tst_untBitmap::svgWithoutDecoderIsEmpty() {
    if (TBitmap::CanDecodeSvg())
        QSKIP("this build decodes SVG");
    QVERIFY(TBitmap::FromSvg(Disc).isNull());
}

void tst_untBitmap::rendersAtPixelRatio() {
    QFETCH(QString, kind);
    SKIP_SVG_WITHOUT_DECODER(kind);
    const TBitmap b = Vector(kind);
    QVERIFY(b.isVector());
    const QImage one = b.toImage(QSize(40, 20), 1.0);
    const QImage two = b.toImage(QSize(40, 20), 2.0);
    QCOMPARE(one.size(), QSize(40, 20));
    QCOMPARE(two.size(), QSize(80, 40));
    QCOMPARE(two.devicePixelRatio(), 2.0);
    QCOMPARE(two.deviceIndependentSize(), QSizeF(40, 20));
    QVERIFY(b.toImage(QSize(), 1.0).isNull());
    QVERIFY(b.toImage(QSize(10, 10), 0).isNull());
}

// Drawn on a 2x canvas the picture is rendered at 2x, not drawn at 1x and blown up.
void tst_untBitmap::drawsSharpOnA2xDevice() {
    QFETCH(QString, kind);
    SKIP_SVG_WITHOUT_DECODER(kind);
    const TBitmap b = Vector(kind);
    QImage canvas(QSize(80, 40), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    b.draw(p, QRectF(0, 0, 40, 20));
    p.end();
    const QImage expected = b.toImage(QSize(40, 20), 2.0).convertToFormat(canvas.format());
    QCOMPARE(canvas.size(), expected.size());
    QCOMPARE(canvas.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

void tst_untBitmap::drawsSharpWhenScaled() {
    QFETCH(QString, kind);
    SKIP_SVG_WITHOUT_DECODER(kind);
    const TBitmap b = Vector(kind);
    QImage canvas(QSize(120, 60), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.scale(3, 3);
    b.draw(p, QRectF(0, 0, 40, 20));
    p.end();
    const QImage expected = b.toImage(QSize(120, 60), 1.0);
    QCOMPARE(canvas.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

void tst_untBitmap::sharedByValue() {
    QFETCH(QString, kind);
    SKIP_SVG_WITHOUT_DECODER(kind);
    const TBitmap a = Vector(kind, "a");
    const TBitmap copy = a;
    QVERIFY(copy == a);
    QVERIFY(!(Vector(kind, "a") == a));
    QVERIFY(TBitmap() == TBitmap());
    QCOMPARE(copy.name(), QString("a"));
}

void tst_untBitmap::paintedNeedsASize() {
    const auto paint = [](QPainter&, const QRectF&) {};
    QVERIFY(TBitmap::FromPaint(QSize(), paint).isNull());
    QVERIFY(TBitmap::FromPaint(QSize(0, 10), paint).isNull());
    QVERIFY(TBitmap::FromPaint(QSize(100000, 10), paint).isNull());
    QVERIFY(TBitmap::FromPaint(QSize(10, 10), {}).isNull());
    QVERIFY(TBitmap::FromPaint(QSize(10, 10), paint).isVector());
}

// The 2x rendering is drawn wherever the picture is shown larger than its own size, so a 2x
// screen gets its pixels unscaled; at its own size the 1x rendering is drawn unscaled.
void tst_untBitmap::rasterWith2xUsesItWhereLarger() {
    QImage one(4, 2, QImage::Format_ARGB32);
    one.fill(Qt::red);
    QImage two(8, 4, QImage::Format_ARGB32);
    two.fill(Qt::blue);
    const TBitmap b = TBitmap::FromImages(one, two, "x");
    QVERIFY(!b.isVector());
    QCOMPARE(b.size(), QSize(4, 2));
    QCOMPARE(At(b.toImage(QSize(4, 2), 1.0), 0, 0), QColor(Qt::red).rgba());
    const QImage at2x = b.toImage(QSize(4, 2), 2.0);
    QCOMPARE(at2x.size(), QSize(8, 4));
    QCOMPARE(at2x.devicePixelRatio(), 2.0);
    QCOMPARE(At(at2x, 7, 3), QColor(Qt::blue).rgba());
    QCOMPARE(At(b.toImage(QSize(6, 3), 1.0), 1, 1), QColor(Qt::blue).rgba()); // 1.5x: from the 2x one

    QImage canvas(QSize(8, 4), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    b.draw(p, QRectF(0, 0, 4, 2));
    p.end();
    QCOMPARE(At(canvas, 0, 0), QColor(Qt::blue).rgba());
}

void tst_untBitmap::rasterWith2xKeepsItsOwnSize() {
    QImage one(4, 2, QImage::Format_ARGB32);
    one.fill(Qt::red);
    // No 2x rendering: the 1x one is scaled up.
    const TBitmap plain = TBitmap::FromImages(one, QImage(), "x");
    QCOMPARE(plain.size(), QSize(4, 2));
    QCOMPARE(At(plain.toImage(QSize(4, 2), 2.0), 3, 3), QColor(Qt::red).rgba());
    // No 1x rendering: nothing.
    QVERIFY(TBitmap::FromImages(QImage(), one, "x").isNull());
}

// The 2x file is read only for a screen that needs it: drawn at 1x, then with the 2x file gone,
// the picture is scaled up from the 1x one.
void tst_untBitmap::filesAreReadWhenNeeded() {
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("p.png")), two = dir.filePath(QStringLiteral("p@2x.png"));
    QImage red(4, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(8, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QVERIFY(red.save(one) && blue.save(two));

    const TBitmap both = TBitmap::FromFiles(one, two, "p");
    QCOMPARE(both.size(), QSize(4, 2));
    QCOMPARE(At(both.toImage(QSize(4, 2), 2.0), 7, 3), QColor(Qt::blue).rgba());

    const TBitmap lazy = TBitmap::FromFiles(one, two, "p");
    QCOMPARE(At(lazy.toImage(QSize(4, 2), 1.0), 0, 0), QColor(Qt::red).rgba());
    QVERIFY(QFile::remove(two));
    QCOMPARE(At(lazy.toImage(QSize(4, 2), 2.0), 7, 3), QColor(Qt::red).rgba());

    QVERIFY(TBitmap::FromFiles(dir.filePath(QStringLiteral("none.png")), two).isNull());
    QFile garbage(dir.filePath(QStringLiteral("g.png")));
    QVERIFY(garbage.open(QIODevice::WriteOnly) && garbage.write("not a picture") > 0);
    garbage.close();
    QVERIFY(TBitmap::FromFiles(garbage.fileName(), two).isNull());
}

QTEST_MAIN(tst_untBitmap)
#include "tst_untBitmap.moc"
