#include "ventana/iconos.h"

#include <QFile>
#include <QDir>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <atomic>
#include <memory>

namespace lanzador {

namespace {

const char *_carpeta(JuegoFa juego)
{
    switch (juego) {
    case JuegoFa::Regular:
        return "regular";
    case JuegoFa::Marcas:
        return "brands";
    case JuegoFa::Solido:
        break;
    }
    return "solid";
}

// One glyph in one colour. Nothing is read or drawn until the icon is first
// painted: a menu of thousands of items costs its icons only when shown.
// Pixmaps are then drawn at the exact pixel size asked for (the menu asks for
// its icon size times the screen's pixel ratio) and kept, so a size is drawn
// once.
class MotorFa : public QIconEngine
{
public:
    // The file is raiz/carpeta/nombre.svg.
    MotorFa(const QString &raiz, const char *carpeta, const QString &nombre, const QColor &color,
            std::shared_ptr<std::atomic<qsizetype>> dibujados)
        : m_raiz(raiz), m_carpeta(carpeta), m_nombre(nombre), m_color(color), m_dibujados(std::move(dibujados))
    {
    }

    void paint(QPainter *pintor, const QRect &rect, QIcon::Mode modo, QIcon::State estado) override
    {
        const qreal escala = pintor->device() ? pintor->device()->devicePixelRatioF() : 1.0;
        QPixmap dibujo = pixmap(rect.size() * escala, modo, estado);
        dibujo.setDevicePixelRatio(escala);
        pintor->drawPixmap(rect, dibujo);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize &size, QIcon::Mode modo, QIcon::State) override
    {
        if (size.isEmpty())
            return QPixmap();
        const quint64 clave = (quint64(size.width()) << 32) | (quint64(size.height()) << 4) | quint64(modo);
        const auto hecho = m_pixmaps.constFind(clave);
        if (hecho != m_pixmaps.constEnd())
            return *hecho;

        if (m_svg.isEmpty()) {
            QFile fichero(m_raiz + QLatin1Char('/') + QLatin1String(m_carpeta) + QLatin1Char('/') + m_nombre
                          + QStringLiteral(".svg"));
            if (fichero.open(QIODevice::ReadOnly))
                m_svg = fichero.readAll();
        }
        ++*m_dibujados;
        QImage imagen(size, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::transparent);
        QSvgRenderer svg(m_svg);
        if (svg.isValid()) {
            // The glyphs are narrower than tall or the other way round: fit
            // the view box into the square, centred.
            QSizeF caja = svg.viewBoxF().size();
            if (caja.isEmpty())
                caja = QSizeF(size);
            const QSizeF destino = caja.scaled(QSizeF(size), Qt::KeepAspectRatio);
            const QRectF rect(QPointF((size.width() - destino.width()) / 2.0,
                                      (size.height() - destino.height()) / 2.0),
                              destino);
            QPainter pintor(&imagen);
            pintor.setRenderHint(QPainter::Antialiasing);
            svg.render(&pintor, rect);
            // The paths are black; keep their coverage, take our colour.
            pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor color = m_color;
            if (modo == QIcon::Disabled)
                color.setAlphaF(0.4);
            pintor.fillRect(imagen.rect(), color);
        }
        const QPixmap dibujo = QPixmap::fromImage(std::move(imagen));
        m_pixmaps.insert(clave, dibujo);
        return dibujo;
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // From Qt 6.8 the size asked for here is the logical one.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode modo, QIcon::State estado, qreal escala) override
    {
        QPixmap dibujo = pixmap(size * escala, modo, estado);
        dibujo.setDevicePixelRatio(escala);
        return dibujo;
    }
#else
    // Before Qt 6.8 the size asked for here is already in device pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode modo, QIcon::State estado, qreal) override
    {
        return pixmap(size, modo, estado);
    }
#endif

    QIconEngine *clone() const override { return new MotorFa(*this); }
    QString key() const override { return QStringLiteral("fontawesome"); }
    bool isNull() override { return false; }

private:
    QString m_raiz;
    const char *m_carpeta;
    QString m_nombre;
    QByteArray m_svg;   // read at the first drawing
    QColor m_color;
    std::shared_ptr<std::atomic<qsizetype>> m_dibujados;
    QHash<quint64, QPixmap> m_pixmaps;
};

} // namespace

RenderizadorFa::RenderizadorFa(const QString &raiz)
    : m_raiz(raiz), m_dibujados(std::make_shared<std::atomic<qsizetype>>(0))
{
    m_disponible = QFile::exists(m_raiz + QStringLiteral("/solid"))
                   && QFile::exists(m_raiz + QStringLiteral("/regular"))
                   && QFile::exists(m_raiz + QStringLiteral("/brands"));
}

bool _forma_nombre(QStringView nombre)
{
    // Lower-case letters and digits in words joined by single hyphens.
    bool tras_guion = true;
    for (const QChar c : nombre) {
        if (c == u'-') {
            if (tras_guion)
                return false;
            tras_guion = true;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            tras_guion = false;
        } else {
            return false;
        }
    }
    return !tras_guion;
}

bool _forma_color(QStringView color)
{
    if (color.size() != 7 || color.front() != u'#')
        return false;
    for (const QChar c : color.mid(1)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

std::optional<QIcon> RenderizadorFa::icono(JuegoFa juego, const QString &nombre, const QString &color)
{
    if (!m_disponible)
        return std::nullopt;
    // Names are the package's file names; anything else (a path, a dot)
    // names no glyph and must not reach the resource lookup.
    if (!_forma_color(color) || !_forma_nombre(nombre))
        return std::nullopt;
    const Clave clave{int(juego), nombre, color.toLower()};
    const auto hecho = m_cache.constFind(clave);
    if (hecho != m_cache.constEnd()) {
        if (hecho->isNull())
            return std::nullopt;
        return *hecho;
    }

    // The set's names, listed once: asking the resources for each file
    // costs more than a whole menu's worth of lookups.
    QSet<QString> &nombres = m_nombres[int(juego)];
    if (nombres.isEmpty()) {
        const QStringList ficheros =
            QDir(m_raiz + QLatin1Char('/') + QLatin1String(_carpeta(juego))).entryList({QStringLiteral("*.svg")}, QDir::Files);
        for (const QString &fichero : ficheros)
            nombres.insert(fichero.chopped(4));
    }
    if (!nombres.contains(nombre)) {
        m_cache.insert(clave, QIcon());
        return std::nullopt;
    }
    QIcon icono(new MotorFa(m_raiz, _carpeta(juego), nombre, QColor(color), m_dibujados));
    m_cache.insert(clave, icono);
    return icono;
}

} // namespace lanzador
