/*
 * Runs a find-in-page bar laid over a web view. Typing, the two step buttons and the Enter key all
 * lead to one search routine, which numbers each request and hands the text to the engine; the
 * answer comes back later and fills the match counter only if its number is still the latest.
 * Opening goes through a function that reuses the view's existing bar or makes one, and closing
 * cancels the pending answer and gives the focus back to the page.
 */
#include "ventana/buscar.h"

#include "ventana/avisos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace lanzador {

namespace {

constexpr int MARGEN = 8;
constexpr int PAUSA_REINTENTO_MS = 100;

} // namespace

// No text gives an empty label, so an empty field never reads as a failed search. The active match
// is raised to at least 1: 0 of 3 shows as "1 de 3".
QString _texto_coincidencias(int activa, int total, bool hay_texto)
{
    if (!hay_texto)
        return QString();
    if (total <= 0)
        return TEXTO_SIN_RESULTADOS;
    return QStringLiteral("%1 de %2").arg(qMax(activa, 1)).arg(total);
}

BarraBuscar::BarraBuscar(QWebEngineView *vista)
    : Superpuesto(vista)
    , _vista(vista)
{
    setObjectName(QStringLiteral("barra_buscar"));

    _campo = new QLineEdit(this);
    _campo->setPlaceholderText(TEXTO_BUSCAR_INDICACION);
    _campo->setClearButtonEnabled(true);
    _campo->setMinimumWidth(220);
    _coincidencias = new QLabel(this);
    _coincidencias->setMinimumWidth(90);
    _anterior = new QPushButton(TEXTO_BUSCAR_ANTERIOR, this);
    _siguiente = new QPushButton(TEXTO_BUSCAR_SIGUIENTE, this);
    _boton_cerrar = new QPushButton(TEXTO_CERRAR, this);
    for (QPushButton *b : {_anterior, _siguiente, _boton_cerrar})
        b->setAutoDefault(false);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(6, 4, 6, 4);
    fila->addWidget(_campo);
    fila->addWidget(_coincidencias);
    fila->addWidget(_anterior);
    fila->addWidget(_siguiente);
    fila->addWidget(_boton_cerrar);

    // A new text earns its own retry, so the flag is cleared before the search starts.
    connect(_campo, &QLineEdit::textChanged, this, [this] {
        _reintentado = false;
        _buscar(false);
    });
    connect(_siguiente, &QPushButton::clicked, this, [this] { _buscar(false); });
    connect(_anterior, &QPushButton::clicked, this, [this] { _buscar(true); });
    connect(_boton_cerrar, &QPushButton::clicked, this, &BarraBuscar::cerrar);
    // The filter sees Escape and Enter before the field does.
    _campo->installEventFilter(this);
}

void BarraBuscar::abrir()
{
    aparecer();
    _campo->setFocus(Qt::ShortcutFocusReason);
    _campo->selectAll();
    // The field keeps its text between openings, while closing removed the highlights, so the
    // search has to run again.
    if (!_campo->text().isEmpty())
        _buscar(false);
}

void BarraBuscar::cerrar()
{
    hide();
    _coincidencias->clear();
    // An empty search takes the highlights away.
    ++_peticion;
    if (QWebEnginePage *pagina = _vista->page())
        pagina->findText(QString());
    _vista->setFocus(Qt::OtherFocusReason);
}

void BarraBuscar::_buscar(bool hacia_atras)
{
    QWebEnginePage *pagina = _vista->page();
    if (!pagina)
        return;
    const QString texto = _campo->text();
    // Counted before the empty check, so that clearing the field also outdates an answer under
    // way: if search 4 is pending, the number becomes 5 and answer 4 is dropped.
    const int numero = ++_peticion;
    if (texto.isEmpty()) {
        _coincidencias->clear();
        pagina->findText(QString());
        return;
    }
    // The engine also answers the searches that a newer one replaced, and
    // the empty ones, with no matches: only the last one's answer counts.
    pagina->findText(texto, hacia_atras ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                     [esta = QPointer<BarraBuscar>(this), numero](const QWebEngineFindTextResult &resultado) {
                         // The answer arrives later, when the bar may already be destroyed; the
                         // guarded pointer is tested before the number is read.
                         if (esta && numero == esta->_peticion)
                             esta->_resultado(resultado);
                     });
}

void BarraBuscar::_resultado(const QWebEngineFindTextResult &resultado)
{
    if (!isVisible())
        return;
    // The engine answers the first searches of a page with no matches while
    // it gets the page's text ready; ask once more before saying so.
    if (resultado.numberOfMatches() == 0 && !_campo->text().isEmpty() && !_reintentado) {
        // Set before the wait, so a second answer without matches reaches the label instead of
        // starting another round.
        _reintentado = true;
        QTimer::singleShot(PAUSA_REINTENTO_MS, this, [this, texto = _campo->text()] {
            // A text changed during the pause has already started its own search.
            if (_campo->text() != texto)
                return;
            if (QWebEnginePage *pagina = _vista->page())
                pagina->findText(QString());
            _buscar(false);
        });
        return;
    }
    _coincidencias->setText(
        _texto_coincidencias(resultado.activeMatch(), resultado.numberOfMatches(), !_campo->text().isEmpty()));
}

bool BarraBuscar::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == _campo && evento->type() == QEvent::KeyPress) {
        const auto *tecla = static_cast<QKeyEvent *>(evento);
        if (tecla->key() == Qt::Key_Escape) {
            cerrar();
            return true;
        }
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
            // Shift+Enter steps backwards, Enter alone forwards.
            _buscar(tecla->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return Superpuesto::eventFilter(objeto, evento);
}

void BarraBuscar::_colocar(const QRect &zona)
{
    // The natural size comes first, then the width is capped to leave the margins. In a zone 800
    // wide starting at 0, a bar of 500 goes to x = 799 - 8 - 500 = 291.
    adjustSize();
    const int ancho = qMin(width(), zona.width() - 2 * MARGEN);
    setGeometry(zona.right() - MARGEN - ancho, zona.top() + MARGEN, ancho, height());
}

BarraBuscar *_abrir_buscar(QWebEngineView *vista)
{
    if (!vista || !vista->page())
        return nullptr;
    // Only direct children count, so each view keeps a single bar, with its last text.
    auto *barra = vista->findChild<BarraBuscar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!barra)
        barra = new BarraBuscar(vista);
    barra->abrir();
    return barra;
}

} // namespace lanzador
