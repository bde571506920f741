// The splash as the user sees it: rendered into an image and read by pixels.
#include "arranque/configuracion.h"
#include "arranque/splash.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

using namespace lanzador;

namespace {

const QColor FONDO(0x1e, 0x1e, 0x1e);
const QColor AZUL_LOGO(0, 120, 255);
const int ALFAS[8] = {40, 70, 101, 132, 162, 193, 224, 255};

bool parecido(QColor a, QColor b, int tolerancia = 4)
{
    return qAbs(a.red() - b.red()) <= tolerancia && qAbs(a.green() - b.green()) <= tolerancia
        && qAbs(a.blue() - b.blue()) <= tolerancia;
}

QString describir(QColor c)
{
    return c.name();
}

// A packaged tree whose logo is the given file content (none when empty).
struct Arbol {
    QTemporaryDir tmp;
    Ubicacion u;
    explicit Arbol(const QByteArray &logo = {})
    {
        const QString imagenes = tmp.path() + "/app/_internal/static/images";
        QDir().mkpath(imagenes);
        if (!logo.isEmpty()) {
            QFile f(imagenes + "/Logo.jpeg");
            if (f.open(QIODevice::WriteOnly))
                f.write(logo);
        }
        u = _detectar_ubicacion(tmp.path() + "/app");
    }
};

QByteArray jpeg_liso(int ancho, int alto, QColor color)
{
    QImage img(ancho, alto, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 100);
    return bytes;
}

QImage pintar(_Splash &s)
{
    QImage img(s.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    s.render(&img);
    return img;
}

// A dot of alpha `alfa` in RGB(200, 200, 200) over the background.
QColor punto(int alfa)
{
    const int v = qRound(FONDO.red() + (200 - FONDO.red()) * alfa / 255.0);
    return QColor(v, v, v);
}

// Bounding box of the pixels that differ from the background in a band of rows.
QRect dibujado_en(const QImage &img, int y0, int y1)
{
    QRect caja;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!parecido(img.pixelColor(x, y), FONDO, 2))
                caja |= QRect(x, y, 1, 1);
    return caja;
}

// What is wrong with the spinner of the painting when its first dot should
// stand at `angulo` degrees; empty when nothing is. The dots brighten round
// the ring, which is hollow, and stand apart.
QString spinner_fuera(const QImage &img, int angulo)
{
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(double(angulo + 45 * i));
        const QPoint centro(int(std::floor(240 + 16 * std::cos(a))), int(std::floor(244 + 16 * std::sin(a))));
        const QColor visto = img.pixelColor(centro);
        if (!parecido(visto, punto(ALFAS[i]), 3))
            return QString("angulo %1, punto %2 en (%3,%4): %5")
                .arg(angulo).arg(i).arg(centro.x()).arg(centro.y()).arg(describir(visto));
    }
    if (img.pixelColor(240, 244) != FONDO)
        return QString("angulo %1: el centro del anillo no es fondo").arg(angulo);
    const double entre = qDegreesToRadians(angulo + 22.5);
    if (img.pixelColor(int(240 + 16 * std::cos(entre)), int(244 + 16 * std::sin(entre))) != FONDO)
        return QString("angulo %1: no hay hueco entre los puntos").arg(angulo);
    return QString();
}

// The version band, rows 208 to 224, with `etiqueta` in it as the splash
// writes its version: grey 9-point text, centred.
QImage franja_con_version(const QString &etiqueta)
{
    QImage img(_Splash::ANCHO, _Splash::ALTO, QImage::Format_ARGB32);
    img.fill(FONDO);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawText(QRect(0, 208, _Splash::ANCHO, 16), Qt::AlignHCenter, etiqueta);
    p.end();
    return img.copy(0, 208, _Splash::ANCHO, 16);
}

int brillo_maximo(const QImage &img, const QRect &zona)
{
    int maximo = 0;
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            maximo = qMax(maximo, img.pixelColor(x, y).red());
    return maximo;
}

} // namespace

class PruebaSplash : public QObject
{
    Q_OBJECT

private slots:
    void ventana_y_reloj()
    {
        Arbol arbol;
        _Splash s("1.0", "http://x", arbol.u);
        QVERIFY(s.windowFlags().testFlag(Qt::SplashScreen));
        QVERIFY(s.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(s.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(s.minimumSize(), QSize(480, 300));
        QCOMPARE(s.maximumSize(), QSize(480, 300));
        QCOMPARE(s.pos(), _Splash::posicion_centrada(QGuiApplication::primaryScreen()->availableGeometry()));
        // The spinner turns before the window is ever shown.
        QVERIFY(!s.isVisible());
        const QImage inicial = pintar(s);
        QVERIFY2(spinner_fuera(inicial, 0).isEmpty(), qPrintable(spinner_fuera(inicial, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(pintar(s) != inicial, 2000);
    }

    void logo_data()
    {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<QRect>("zona_logo");
        QTest::newRow("300x100") << jpeg_liso(300, 100, AZUL_LOGO) << QRect(170, 24, 140, 46);
        QTest::newRow("100x300") << jpeg_liso(100, 300, AZUL_LOGO) << QRect(217, 24, 46, 140);
        QTest::newRow("pequeno se amplia") << jpeg_liso(70, 70, AZUL_LOGO) << QRect(170, 24, 140, 140);
        QTest::newRow("sin logo") << QByteArray() << QRect();
        QTest::newRow("ilegible") << QByteArray("no es una imagen") << QRect();
    }
    void logo()
    {
        QFETCH(QByteArray, logo);
        QFETCH(QRect, zona_logo);
        Arbol arbol(logo);
        _Splash s("1.2.0", "http://10.0.0.5:5000", arbol.u);
        const QImage img = pintar(s);

        for (const QPoint esquina : {QPoint(0, 0), QPoint(479, 0), QPoint(0, 299), QPoint(479, 299), QPoint(100, 100)})
            QVERIFY2(img.pixelColor(esquina) == FONDO, qPrintable(describir(img.pixelColor(esquina))));
        if (!zona_logo.isNull()) {
            QCOMPARE(dibujado_en(img, 0, 170), zona_logo);
            for (const QPoint p : {zona_logo.topLeft(), zona_logo.bottomRight(), zona_logo.center()})
                QVERIFY2(parecido(img.pixelColor(p), AZUL_LOGO, 6), qPrintable(describir(img.pixelColor(p))));
        } else {
            QVERIFY(dibujado_en(img, 0, 170).isNull());
        }

        // Everything below the logo is where it is without one.
        Arbol sin_logo;
        _Splash referencia("1.2.0", "http://10.0.0.5:5000", sin_logo.u);
        const QImage ref = pintar(referencia);
        QCOMPARE(img.copy(0, 170, 480, 130), ref.copy(0, 170, 480, 130));
    }

    void textos_en_sus_franjas()
    {
        Arbol arbol;
        _Splash s("1.2.0", "http://10.0.0.5:5000", arbol.u);
        const QImage img = pintar(s);
        // Headline, version and status line each inside their own rows,
        // centred on the window, in their own colours.
        const struct { int y0, y1, color; } franjas[] = {{174, 206, 0xff}, {208, 224, 0x88}, {268, 292, 0xbb}};
        for (const auto &f : franjas) {
            const QRect caja = dibujado_en(img, f.y0, f.y1);
            QVERIFY2(!caja.isNull(), qPrintable(QString::number(f.y0)));
            QVERIFY2(qAbs(caja.center().x() - 240) <= 2, qPrintable(QString::number(caja.center().x())));
            QVERIFY2(qAbs(brillo_maximo(img, caja) - f.color) <= 3, qPrintable(QString::number(brillo_maximo(img, caja))));
        }
        // Nothing between logo and headline, nor around the spinner, whose
        // dots reach from row 225 to row 262.
        QVERIFY(dibujado_en(img, 164, 174).isNull());
        QVERIFY(dibujado_en(img, 224, 225).isNull());
        QCOMPARE(dibujado_en(img, 225, 268), QRect(221, 225, 38, 38));
        // A longer status line is still centred in its band.
        s.mensaje("Conectando con un servidor de nombre bastante mas largo...");
        const QRect larga = dibujado_en(pintar(s), 268, 292);
        QVERIFY(larga.width() > dibujado_en(img, 268, 292).width());
        QVERIFY(qAbs(larga.center().x() - 240) <= 2);
    }

    // On screen the first frame is the box alone (its fonts cost time);
    // the text must still follow by itself, with nothing but the event loop.
    void texto_tras_el_primer_cuadro()
    {
        Arbol arbol;
        _Splash s("1.2.0", "http://10.0.0.5:5000", arbol.u);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QTRY_VERIFY_WITH_TIMEOUT(!dibujado_en(s.grab().toImage(), 174, 206).isNull(), 5000);
        QVERIFY(!dibujado_en(s.grab().toImage(), 268, 292).isNull());
    }

    void puntos_del_spinner_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::newRow("angulo 0") << 0;
        QTest::newRow("angulo 135") << 3;
    }
    void puntos_del_spinner()
    {
        QFETCH(int, ticks);
        Arbol arbol;
        // No event loop runs here, so only these ticks turn the spinner.
        _Splash s("dev", QString(), arbol.u);
        for (int k = 0; k < ticks; ++k)
            s._tick();
        const QString fuera = spinner_fuera(pintar(s), 45 * ticks);
        QVERIFY2(fuera.isEmpty(), qPrintable(fuera));
    }

    void ocho_ticks_vuelven_al_principio()
    {
        Arbol arbol;
        // No event loop runs here, so only these ticks turn the spinner.
        _Splash s("dev", QString(), arbol.u);
        const QImage inicial = pintar(s);
        for (int k = 1; k <= 8; ++k) {
            s._tick();
            const QImage img = pintar(s);
            // Each tick moves the first dot on by 45 degrees.
            const QString fuera = spinner_fuera(img, 45 * k % 360);
            QVERIFY2(fuera.isEmpty(), qPrintable(fuera));
            if (k < 8)
                QVERIFY(img != inicial);
        }
        QCOMPARE(pintar(s), inicial);
    }

    void etiqueta_de_version_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("numero") << "1.2.0" << "v1.2.0";
        QTest::newRow("dev") << "dev" << "dev";
        QTest::newRow("vacia") << "" << "dev";
        QTest::newRow("DEV no es dev") << "DEV" << "vDEV";
    }
    void etiqueta_de_version()
    {
        QFETCH(QString, version);
        QFETCH(QString, etiqueta);
        Arbol arbol;
        _Splash s(version, QString(), arbol.u);
        const QImage franja = pintar(s).copy(0, 208, _Splash::ANCHO, 16);
        QCOMPARE(franja, franja_con_version(etiqueta));
        // The band tells one label from another.
        QVERIFY(franja != franja_con_version(etiqueta + QLatin1Char('x')));
    }

    void texto_de_estado_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("con servidor") << "http://10.0.0.5:5000" << "Conectando con http://10.0.0.5:5000...";
        QTest::newRow("con %1 en la ruta") << "http://h/a%1b" << "Conectando con http://h/a%1b...";
        QTest::newRow("sin servidor") << "" << "Conectando con el servidor...";
        // The password of the address never shows on screen.
        QTest::newRow("con usuario y clave")
            << "http://usuario:MiClaveSecreta@10.0.0.5:5000" << "Conectando con http://usuario:***@10.0.0.5:5000...";
    }
    void texto_de_estado()
    {
        QFETCH(QString, servidor);
        QFETCH(QString, texto);
        Arbol arbol;
        _Splash s("dev", servidor, arbol.u);
        QCOMPARE(s.mensaje(), texto);
        s.mensaje("Otra cosa");
        QCOMPARE(s.mensaje(), QString("Otra cosa"));
    }

    void posicion_centrada_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("esquina");
        QTest::newRow("pantalla entera") << QRect(0, 0, 1600, 1000) << QPoint(560, 350);
        QTest::newRow("impar y desplazada") << QRect(100, 40, 1001, 701) << QPoint(360, 240);
        QTest::newRow("mas pequena, impar") << QRect(0, 0, 101, 99) << QPoint(-190, -101);
        QTest::newRow("un pixel menos") << QRect(10, 20, 479, 299) << QPoint(9, 19);
        QTest::newRow("origen negativo") << QRect(-1280, -300, 400, 200) << QPoint(-1320, -350);
    }
    void posicion_centrada()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, esquina);
        QCOMPARE(_Splash::posicion_centrada(area), esquina);
    }
};

QTEST_MAIN(PruebaSplash)
#include "prueba_splash.moc"
