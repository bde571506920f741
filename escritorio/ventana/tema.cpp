#include "ventana/tema.h"

#include "ventana/barra_pestanas.h"
#include "ventana/pagina.h"

#include "arranque/escritura.h"
#include "arranque/traza.h"
#include "plataforma/plataforma.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>
#include <map>
#include <memory>

namespace lanzador {

const Paleta _PALETA_OSCURA = {
    {QStringLiteral("bg"), QStringLiteral("#1e1e1e")},
    {QStringLiteral("tabbar"), QStringLiteral("#2b2b2b")},
    {QStringLiteral("tab_bg"), QStringLiteral("#2b2b2b")},
    {QStringLiteral("tab_fg"), QStringLiteral("#c9c9c9")},
    {QStringLiteral("tab_sel_bg"), QStringLiteral("#1e1e1e")},
    {QStringLiteral("tab_sel_fg"), QStringLiteral("#ffffff")},
    {QStringLiteral("tab_hover"), QStringLiteral("#3a3a3a")},
    {QStringLiteral("close"), QStringLiteral("#bbbbbb")},
    {QStringLiteral("close_hover"), QStringLiteral("#ffffff")},
    {QStringLiteral("menu_bg"), QStringLiteral("#252525")},
    {QStringLiteral("menu_fg"), QStringLiteral("#dcdcdc")},
    {QStringLiteral("menu_sep"), QStringLiteral("#3a3a3a")},
};

const Paleta _PALETA_CLARA = {
    {QStringLiteral("bg"), QStringLiteral("#f4f6f9")},
    {QStringLiteral("tabbar"), QStringLiteral("#e3e6eb")},
    {QStringLiteral("tab_bg"), QStringLiteral("#e3e6eb")},
    {QStringLiteral("tab_fg"), QStringLiteral("#555555")},
    {QStringLiteral("tab_sel_bg"), QStringLiteral("#f4f6f9")},
    {QStringLiteral("tab_sel_fg"), QStringLiteral("#1a1a1a")},
    {QStringLiteral("tab_hover"), QStringLiteral("#d4d8df")},
    {QStringLiteral("close"), QStringLiteral("#555555")},
    {QStringLiteral("close_hover"), QStringLiteral("#000000")},
    {QStringLiteral("menu_bg"), QStringLiteral("#ffffff")},
    {QStringLiteral("menu_fg"), QStringLiteral("#2c2c2c")},
    {QStringLiteral("menu_sep"), QStringLiteral("#d4d8df")},
};

// Where two rules of equal weight set the same property the later one wins:
// a selected tab under the mouse keeps the selected colours.
const QString _QSS_PLANTILLA = QStringLiteral(R"(QMainWindow {
    background: {{bg}};
}
QTabWidget::pane {
    border: 0;
    background: {{bg}};
}
QTabBar {
    background: {{tabbar}};
    qproperty-drawBase: 0;
}
QTabBar::tab {
    background: {{tab_bg}};
    color: {{tab_fg}};
    padding: 7px 8px 7px 14px;
    margin-right: 1px;
    margin-top: 4px;
    border-top-left-radius: 6px;
    border-top-right-radius: 6px;
    min-width: 60px;
    max-width: 260px;
    font: 13px "Segoe UI";
}
QTabBar::tab:hover {
    background: {{tab_hover}};
    color: {{tab_sel_fg}};
}
QTabBar::tab:selected {
    background: {{tab_sel_bg}};
    color: {{tab_sel_fg}};
    border-top: 2px solid {{accent}};
    margin-top: 2px;
}
QTabBar::close-button {
    image: url("{{icono_close}}");
    width: 18px;
    height: 18px;
    margin: 3px 4px 3px 2px;
    subcontrol-position: right;
}
QTabBar::close-button:hover {
    image: url("{{icono_close_hover}}");
    background: rgba(127,127,127,0.22);
    border-radius: 4px;
}
QMenuBar {
    background: {{tabbar}};
    color: {{tab_fg}};
    border: 0;
    padding: 2px 4px;
    font: 12px "Segoe UI";
}
QMenuBar::item {
    padding: 6px 12px;
    background: transparent;
    border-radius: 4px;
}
QMenuBar::item:selected {
    background: {{tab_hover}};
    color: {{tab_sel_fg}};
}
QMenuBar::item:pressed {
    background: {{accent}};
    color: #ffffff;
}
QMenu {
    background: {{menu_bg}};
    color: {{menu_fg}};
    border: 1px solid {{menu_sep}};
    padding: 4px 0;
    font: 12px "Segoe UI";
}
QMenu::item {
    padding: 6px 28px 6px 36px;
    min-width: 220px;
}
QMenu::icon {
    padding-left: 12px;
}
QMenu::item:selected {
    background: {{accent}};
    color: #ffffff;
}
QMenu::separator {
    height: 1px;
    background: {{menu_sep}};
    margin: 4px 10px;
}
)");

const QString _SVG_X = QStringLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
    "<path d='M3 3L13 13M13 3L3 13' stroke='%1' stroke-width='1.8' stroke-linecap='round' fill='none'/>"
    "</svg>");

namespace {

// True when the body of the document carries "dark-mode"; false without a
// body or without the class; null when reading it throws.
const QString SCRIPT_SONDA_TEMA = QStringLiteral(
    "(function () { try { return !!(document.body && document.body.classList.contains('dark-mode')); }"
    " catch (e) { return null; } })()");

// What JavaScript would take for true.
bool _verdadero(const QVariant &valor)
{
    switch (valor.typeId()) {
    case QMetaType::Bool:
        return valor.toBool();
    case QMetaType::QString:
        return !valor.toString().isEmpty();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const double numero = valor.toDouble();
        return numero != 0 && !std::isnan(numero);
    }
    default:
        return true;
    }
}

// The tabs' close cross drawn from the SVG in memory, for when the style
// sheet names no image because the files could not be written: a style
// under the sheet draws what the sheet leaves to it, so the tab bar's own
// close buttons keep working as they are and only their picture changes.
class EstiloCierre : public QProxyStyle
{
public:
    explicit EstiloCierre(const Tema *tema)
        : _tema(tema)
    {
    }

    void drawPrimitive(PrimitiveElement elemento, const QStyleOption *opcion, QPainter *pintor,
                       const QWidget *widget) const override
    {
        if (elemento != PE_IndicatorTabClose || !opcion || !pintor || !_tema) {
            QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
            return;
        }
        const bool encima = opcion->state & (State_MouseOver | State_Sunken);
        const QString color = _tema->_paleta().value(encima ? QStringLiteral("close_hover") : QStringLiteral("close"));
        const qreal lado = qMin(opcion->rect.width(), opcion->rect.height());
        QRectF cuadro(0, 0, lado, lado);
        cuadro.moveCenter(QRectF(opcion->rect).center());
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing);
        if (encima) {
            // As the sheet's rule for the image under the mouse.
            pintor->setPen(Qt::NoPen);
            pintor->setBrush(QColor(127, 127, 127, 56));
            pintor->drawRoundedRect(cuadro, 4, 4);
        }
        _dibujo(color).render(pintor, cuadro);
        pintor->restore();
    }

private:
    QSvgRenderer &_dibujo(const QString &color) const
    {
        auto it = _dibujos.find(color);
        if (it == _dibujos.end())
            it = _dibujos.emplace(color, std::make_unique<QSvgRenderer>(_SVG_X.arg(color).toUtf8())).first;
        return *it->second;
    }

    const QPointer<const Tema> _tema;
    // One per stroke colour: four at most.
    mutable std::map<QString, std::unique_ptr<QSvgRenderer>> _dibujos;
};

} // namespace

QString _rellenar_qss(const QMap<QString, QString> &valores)
{
    static const QRegularExpression marca(QStringLiteral("\\{\\{([a-z_]+)\\}\\}"));
    const QString cierre = QStringLiteral("}\n");
    QString salida;
    qsizetype inicio = 0;
    while (inicio < _QSS_PLANTILLA.size()) {
        qsizetype fin = _QSS_PLANTILLA.indexOf(cierre, inicio);
        fin = fin < 0 ? _QSS_PLANTILLA.size() : fin + cierre.size();
        const QString regla = _QSS_PLANTILLA.mid(inicio, fin - inicio);
        inicio = fin;

        // One pass per rule: a value is never scanned for marks itself.
        QString rellena;
        bool completa = true;
        qsizetype desde = 0;
        auto coincidencias = marca.globalMatch(regla);
        while (coincidencias.hasNext()) {
            const auto m = coincidencias.next();
            const QString valor = valores.value(m.captured(1));
            if (valor.isEmpty()) {
                completa = false;
                break;
            }
            rellena += QStringView(regla).mid(desde, m.capturedStart() - desde);
            rellena += valor;
            desde = m.capturedEnd();
        }
        if (!completa)
            continue;
        rellena += QStringView(regla).mid(desde);
        salida += rellena;
    }
    return salida;
}

QString _escribir_svg(const QString &carpeta, const QString &nombre, const QString &color)
{
    if (!QDir().mkpath(carpeta))
        return QString();
    const QString ruta = QDir(carpeta).filePath(nombre + QStringLiteral(".svg"));
    const QByteArray datos = _SVG_X.arg(color).toUtf8();

    // Every start after the first finds the very same bytes there: reading
    // them back is much cheaper than replacing the file.
    QFile escrito(ruta);
    const bool igual = escrito.open(QIODevice::ReadOnly) && escrito.size() == datos.size() && escrito.readAll() == datos;
    escrito.close();
    // Written whole or not at all, and the earlier file kept when writing
    // fails: on a full disk QSaveFile commits an empty file and says it
    // succeeded, and the sheet then names an image of nothing.
    QString fallo;
    if (!igual && !_escribir_sin_seguir_enlaces(ruta, datos, &fallo))
        return QString();

    QString para_qss = ruta;
    para_qss.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return para_qss;
}

Tema::Tema(QMainWindow *ventana, Pestanas *pestanas, const QString &carpeta)
    : QObject(ventana)
    , _ventana(ventana)
    , _pestanas(pestanas)
{
    PasoTraza paso("tema: ficheros svg de cierre");
    const QString close = QStringLiteral("close");
    const QString close_hover = QStringLiteral("close_hover");
    _svg.insert(QStringLiteral("dark"), _escribir_svg(carpeta, QStringLiteral("close_dark"), _PALETA_OSCURA[close]));
    _svg.insert(QStringLiteral("dark_hover"), _escribir_svg(carpeta, QStringLiteral("close_dark_hover"), _PALETA_OSCURA[close_hover]));
    _svg.insert(QStringLiteral("light"), _escribir_svg(carpeta, QStringLiteral("close_light"), _PALETA_CLARA[close]));
    _svg.insert(QStringLiteral("light_hover"), _escribir_svg(carpeta, QStringLiteral("close_light_hover"), _PALETA_CLARA[close_hover]));
    // Owned by the tab bar, which is the one that uses it.
    QTabBar *barra = _pestanas->tabBar();
    auto *estilo = new EstiloCierre(this);
    estilo->setParent(barra);
    barra->setStyle(estilo);
    paso.siguiente("tema: hoja de estilo");
    _aplicar_tema();
}

void Tema::empezar_sonda()
{
    if (_timer_tema)
        return;
    _timer_tema = new QTimer(this);
    _timer_tema->setInterval(INTERVALO_SONDA_TEMA_MS);
    connect(_timer_tema, &QTimer::timeout, this, &Tema::_comprobar_tema);
    _timer_tema->start();
}

const Paleta &Tema::_paleta() const
{
    return _tema_oscuro ? _PALETA_OSCURA : _PALETA_CLARA;
}

void Tema::_aplicar_tema()
{
    QMap<QString, QString> valores = _paleta();
    valores.insert(QStringLiteral("accent"), ACENTO);
    const QString clave = _tema_oscuro ? QStringLiteral("dark") : QStringLiteral("light");
    QString icono = _svg.value(clave);
    QString icono_hover = _svg.value(clave + QStringLiteral("_hover"));
    // An icon file that could not be written takes both close-button rules
    // out of the sheet, so the tab bar's own style draws the cross from
    // memory rather than an image that swaps to nothing under the mouse.
    if (icono.isEmpty() || icono_hover.isEmpty()) {
        icono.clear();
        icono_hover.clear();
    }
    valores.insert(QStringLiteral("icono_close"), icono);
    valores.insert(QStringLiteral("icono_close_hover"), icono_hover);
    // Every window fills the template with the same few sets of values.
    static QHash<QString, QString> hojas;
    const QString clave_hoja = QStringList(valores.values()).join(QLatin1Char('\n'));
    auto hoja = hojas.constFind(clave_hoja);
    if (hoja == hojas.constEnd())
        hoja = hojas.insert(clave_hoja, _rellenar_qss(valores));
    _ventana->setStyleSheet(*hoja);

    // The pages of the open tabs.
    for (int i = 0; i < _pestanas->count(); ++i) {
        if (QWebEngineView *vista = _pestanas->vista(i))
            vestir(vista->page());
    }

    if (_ventana->isVisible())
        plataforma::aplicar_titlebar_oscuro(_ventana->winId(), _tema_oscuro);
}

void Tema::vestir(QWebEnginePage *pagina) const
{
    const QColor fondo(_paleta().value(QStringLiteral("bg")));
    if (auto *propia = qobject_cast<PaginaTalvora *>(pagina))
        propia->_fijar_fondo(fondo);
    else if (pagina)
        pagina->setBackgroundColor(fondo);
}

void Tema::_comprobar_tema()
{
    QWebEngineView *vista = _pestanas->dashboard();
    if (!vista)
        return;
    QWebEnginePage *pagina = vista->page();
    if (!pagina)
        return;

    // Ticks do not wait for each other: every answer is weighed against the
    // flag as it stands when that answer arrives, so equal answers in a row
    // switch the theme once.
    pagina->runJavaScript(SCRIPT_SONDA_TEMA, QWebEngineScript::MainWorld,
                          [tema = QPointer<Tema>(this)](const QVariant &resultado) {
                              if (!tema)
                                  return;
                              const bool valido = resultado.isValid() && !resultado.isNull();
                              const bool oscuro = valido && _verdadero(resultado);
                              if (!valido || oscuro == tema->_tema_oscuro) {
                                  Q_EMIT tema->sonda_respondida();
                                  return;
                              }
                              tema->_tema_oscuro = oscuro;
                              // Restyling every widget is left for after the
                              // engine's callback.
                              QTimer::singleShot(0, tema, [tema] {
                                  tema->_aplicar_tema();
                                  Q_EMIT tema->cambiado(tema->_tema_oscuro);
                                  Q_EMIT tema->sonda_respondida();
                              });
                          });
}

} // namespace lanzador
