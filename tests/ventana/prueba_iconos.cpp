#include "ventana/iconos.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtTest>

using namespace lanzador;

namespace {

// The colour of the most opaque pixel: what the glyph is drawn in.
QColor _color_trazo(const QImage &imagen)
{
    QColor mejor(Qt::transparent);
    for (int y = 0; y < imagen.height(); ++y) {
        for (int x = 0; x < imagen.width(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            if (c.alpha() > mejor.alpha())
                mejor = c;
        }
    }
    return mejor;
}

// A glyph as the menus have always shown it, drawn straight from the
// package's file: the view box fitted and centred in the square, the black
// paths' coverage filled with the colour.
QImage _referencia(const QString &juego, const QString &nombre, const QColor &color, int lado)
{
    QFile fichero(QStringLiteral(":/fontawesome/%1/%2.svg").arg(juego, nombre));
    if (!fichero.open(QIODevice::ReadOnly))
        return QImage();
    QSvgRenderer svg(fichero.readAll());
    QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    const QSizeF destino = svg.viewBoxF().size().scaled(QSizeF(lado, lado), Qt::KeepAspectRatio);
    QPainter pintor(&imagen);
    pintor.setRenderHint(QPainter::Antialiasing);
    svg.render(&pintor, QRectF(QPointF((lado - destino.width()) / 2.0, (lado - destino.height()) / 2.0), destino));
    pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
    pintor.fillRect(imagen.rect(), color);
    return imagen;
}

QImage _sin_escala(const QImage &imagen)
{
    QImage copia = imagen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copia.setDevicePixelRatio(1.0);
    return copia;
}

} // namespace

class PruebaIconos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nombres_de_cada_juego_data();
    void nombres_de_cada_juego();
    void dibuja_en_el_color_pedido();
    void nitido_a_cualquier_escala();
    void cada_icono_se_hace_una_vez();
    void dibujado_al_pintarse_data();
    void dibujado_al_pintarse();
    void sin_paquete_no_hay_iconos();
};

void PruebaIconos::initTestCase()
{
    if (!RenderizadorFa().disponible())
        QSKIP("Font Awesome no se incorporo a esta construccion (npm ci)");
}

void PruebaIconos::nombres_de_cada_juego_data()
{
    QTest::addColumn<int>("juego");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("existe");

    QTest::newRow("solido") << int(JuegoFa::Solido) << "user" << true;
    QTest::newRow("regular") << int(JuegoFa::Regular) << "file-alt" << true;
    QTest::newRow("marcas") << int(JuegoFa::Marcas) << "github" << true;
    QTest::newRow("marca_en_solido") << int(JuegoFa::Solido) << "github" << false;
    QTest::newRow("solido_sin_regular") << int(JuegoFa::Regular) << "truck" << false;
    QTest::newRow("inexistente") << int(JuegoFa::Solido) << "no-existe" << false;
    QTest::newRow("ruta_a_otro_juego") << int(JuegoFa::Solido) << "../brands/github" << false;
    QTest::newRow("con_extension") << int(JuegoFa::Solido) << "user.svg" << false;
    QTest::newRow("vacio") << int(JuegoFa::Solido) << "" << false;
}

void PruebaIconos::nombres_de_cada_juego()
{
    QFETCH(int, juego);
    QFETCH(QString, nombre);
    QFETCH(bool, existe);

    RenderizadorFa iconos;
    const auto icono = iconos.icono(JuegoFa(juego), nombre, QStringLiteral("#81c784"));
    QCOMPARE(icono.has_value(), existe);
    if (existe)
        QVERIFY(!icono->isNull());
}

void PruebaIconos::dibuja_en_el_color_pedido()
{
    RenderizadorFa iconos;
    for (const QString &color : {QStringLiteral("#81c784"), QStringLiteral("#e57373"), QStringLiteral("#546e7a")}) {
        const auto icono = iconos.icono(JuegoFa::Solido, QStringLiteral("square"), color);
        QVERIFY(icono);
        const QImage imagen = icono->pixmap(QSize(32, 32)).toImage();
        QCOMPARE(_color_trazo(imagen).name(), color);
        // The glyph fills part of the square, not all of it: a real drawing.
        QCOMPARE(imagen.pixelColor(0, 16).alpha(), 0);
        QCOMPARE(imagen.pixelColor(16, 16).alpha(), 255);
    }
    QVERIFY(!iconos.icono(JuegoFa::Solido, QStringLiteral("square"), QStringLiteral("green")));
    QVERIFY(!iconos.icono(JuegoFa::Solido, QStringLiteral("square"), QStringLiteral("#12345")));
}

void PruebaIconos::nitido_a_cualquier_escala()
{
    RenderizadorFa iconos;
    const auto icono = iconos.icono(JuegoFa::Regular, QStringLiteral("file-alt"), QStringLiteral("#64b5f6"));
    QVERIFY(icono);
    for (const qreal escala : {1.0, 1.5, 2.0, 3.0}) {
        const QPixmap dibujo = icono->pixmap(QSize(16, 16), escala);
        const int lado = qRound(16 * escala);
        QCOMPARE(dibujo.size(), QSize(lado, lado));
        QCOMPARE(dibujo.devicePixelRatio(), escala);
        // Drawn at that many pixels, not a small drawing blown up.
        QImage imagen = dibujo.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        imagen.setDevicePixelRatio(1.0);
        QCOMPARE(imagen, icono->pixmap(QSize(lado, lado), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void PruebaIconos::cada_icono_se_hace_una_vez()
{
    RenderizadorFa iconos;
    const auto verde = iconos.icono(JuegoFa::Marcas, QStringLiteral("github"), QStringLiteral("#81c784"));
    const auto otra_vez = iconos.icono(JuegoFa::Marcas, QStringLiteral("github"), QStringLiteral("#81C784"));
    const auto rojo = iconos.icono(JuegoFa::Marcas, QStringLiteral("github"), QStringLiteral("#e57373"));
    QVERIFY(verde && otra_vez && rojo);
    QCOMPARE(otra_vez->cacheKey(), verde->cacheKey());
    QVERIFY(rojo->cacheKey() != verde->cacheKey());
    QVERIFY(!iconos.icono(JuegoFa::Marcas, QStringLiteral("no-existe"), QStringLiteral("#81c784")));
    QVERIFY(!iconos.icono(JuegoFa::Marcas, QStringLiteral("no-existe"), QStringLiteral("#81c784")));
    QCOMPARE(iconos.en_cache(), 3);
}

void PruebaIconos::dibujado_al_pintarse_data()
{
    QTest::addColumn<qreal>("escala");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
    QTest::newRow("3") << 3.0;
}

// Nothing is drawn when the icon is made; the first paint at a pixel ratio
// draws it at that many pixels, exactly as the glyph was always drawn, and
// each size once.
void PruebaIconos::dibujado_al_pintarse()
{
    QFETCH(qreal, escala);
    RenderizadorFa iconos;
    const QColor color(QStringLiteral("#ffb74d"));
    const auto icono = iconos.icono(JuegoFa::Regular, QStringLiteral("file-alt"), color.name());
    const auto marca = iconos.icono(JuegoFa::Marcas, QStringLiteral("github"), color.name());
    QVERIFY(icono && marca);
    QCOMPARE(iconos.dibujados(), 0);

    const int lado = qRound(16 * escala);
    // As a menu paints its item: onto a device of that pixel ratio.
    QImage lienzo(lado, lado, QImage::Format_ARGB32_Premultiplied);
    lienzo.setDevicePixelRatio(escala);
    lienzo.fill(Qt::transparent);
    {
        QPainter pintor(&lienzo);
        icono->paint(&pintor, QRect(0, 0, 16, 16));
    }
    QCOMPARE(iconos.dibujados(), 1);
    const QImage referencia = _referencia(QStringLiteral("regular"), QStringLiteral("file-alt"), color, lado);
    QVERIFY(!referencia.isNull());
    QCOMPARE(_sin_escala(lienzo), referencia);

    // The size the menu asks for by itself, already drawn.
    const QPixmap dibujo = icono->pixmap(QSize(16, 16), escala);
    QCOMPARE(dibujo.devicePixelRatio(), escala);
    QCOMPARE(_sin_escala(dibujo.toImage()), referencia);
    QCOMPARE(iconos.dibujados(), 1);

    // A glyph whose box is not square, centred as it always was.
    QCOMPARE(_sin_escala(marca->pixmap(QSize(16, 16), escala).toImage()),
             _referencia(QStringLiteral("brands"), QStringLiteral("github"), color, lado));
    QCOMPARE(iconos.dibujados(), 2);
}

void PruebaIconos::sin_paquete_no_hay_iconos()
{
    RenderizadorFa iconos(QStringLiteral(":/no-hay-fontawesome"));
    QVERIFY(!iconos.disponible());
    QVERIFY(!iconos.icono(JuegoFa::Solido, QStringLiteral("user"), QStringLiteral("#81c784")));
}

QTEST_MAIN(PruebaIconos)
#include "prueba_iconos.moc"
