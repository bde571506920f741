/*
 * Builds the dialogs a page can raise and turns each answer into a plain return value. The boxes
 * of page scripts wait in _esperar_respuesta, which leaves the window usable, while the others
 * block in exec(). Where a script box may offer to silence the page, _casilla_silenciar clears the
 * caller's flag and makes the tick box before the wait, and _leer_casilla copies its state back
 * afterwards. The dialogs live on the stack of their function, so results must be read before it
 * returns.
 */
#include "ventana/cajas.h"

#include "arranque/globales.h"

#include <QAuthenticator>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace lanzador {

namespace {

// The engine's own words for its leave-this-page question, as it asks them.
QString _pregunta_del_motor()
{
    // The context and the English text are the lookup key, so both must match the engine's to the
    // letter; with a translation installed this gives the translated question, which is what the
    // comparison needs.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// File dialog filters for what an input accepts: extensions (".pdf") and
// MIME types, "image/*" included; empty when it accepts anything.
QStringList _filtros(const QStringList &tipos)
{
    const QMimeDatabase base;
    QStringList patrones;
    for (const QString &tipo : tipos) {
        if (tipo.startsWith(QLatin1Char('.'))) {
            patrones.append(QLatin1Char('*') + tipo);
        } else if (tipo.endsWith(QLatin1String("/*"))) {
            const QString familia = tipo.chopped(1);
            for (const QMimeType &mime : base.allMimeTypes())
                if (mime.name().startsWith(familia))
                    patrones.append(mime.globPatterns());
        } else {
            // An unknown name gives an invalid type without patterns, which adds nothing to the
            // list.
            patrones.append(base.mimeTypeForName(tipo).globPatterns());
        }
    }
    // Types can share patterns, and an extension may repeat what a MIME type already gave. If
    // nothing was gathered no filter is returned, rather than one with empty brackets that would
    // match no file.
    patrones.removeDuplicates();
    if (patrones.isEmpty())
        return {};
    // The file dialog reads the patterns from inside the brackets, separated by spaces, so the
    // text must keep that form.
    return {TEXTO_ARCHIVOS_ADMITIDOS.arg(patrones.join(QLatin1Char(' ')))};
}

// The host and port that ask, as "127.0.0.1:5000"; a port left unwritten
// is the scheme's.
QString _sitio_que_pide(const QUrl &direccion)
{
    // A name and password written in the address stay out of the text shown.
    QUrl sitio = direccion.adjusted(QUrl::RemoveUserInfo);
    if (sitio.port() < 0)
        sitio.setPort(sitio.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return sitio.authority();
}

// Runs a box of a page's scripts until it is answered or closed, with the
// window free meanwhile: not modal, in a loop of its own as exec() would.
void _esperar_respuesta(QDialog &caja)
{
    // A modal box would block the tab bar and the window's close button, which must keep working
    // while a script waits.
    caja.setWindowModality(Qt::NonModal);
    QEventLoop bucle;
    // Connected before the box is shown, so that an answer cannot come before the loop listens.
    // Accepting, rejecting and closing the box all end in finished.
    QObject::connect(&caja, &QDialog::finished, &bucle, &QEventLoop::quit);
    caja.show();
    caja.raise();
    caja.activateWindow();
    bucle.exec(QEventLoop::DialogExec);
}

// The tick box of a box in a row, when one is asked for.
QCheckBox *_casilla_silenciar(QWidget *caja, bool *silenciar)
{
    // Without a flag there is no tick box, and the callers pass the null on to setCheckBox and
    // _leer_casilla, which take it.
    if (!silenciar)
        return nullptr;
    *silenciar = false;
    auto *casilla = new QCheckBox(TEXTO_NO_MAS_AVISOS, caja);
    casilla->setObjectName(QStringLiteral("no_mas_avisos"));
    return casilla;
}

// Must run after the wait and while the box still lives, since the tick box is its child. It does
// not look at the answer, so a cancelled box can silence the page too.
void _leer_casilla(const QCheckBox *casilla, bool *silenciar)
{
    if (casilla && silenciar)
        *silenciar = casilla->isChecked();
}

} // namespace

bool _es_pregunta_de_salida(const QString &mensaje)
{
    return mensaje == _pregunta_del_motor();
}

void _caja_aviso(QWidget *padre, const QString &mensaje, bool *silenciar)
{
    QMessageBox caja(QMessageBox::Information, TITULO, mensaje, QMessageBox::Ok, padre);
    // The message is the page's: as plain text, any markup in it is shown literally instead of
    // being rendered.
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Ok)->setText(TEXTO_ACEPTAR);
    QCheckBox *casilla = _casilla_silenciar(&caja, silenciar);
    caja.setCheckBox(casilla);
    _esperar_respuesta(caja);
    _leer_casilla(casilla, silenciar);
}

bool _caja_confirmar(QWidget *padre, const QString &mensaje, bool *silenciar)
{
    QMessageBox caja(QMessageBox::Question, TITULO, mensaje, QMessageBox::Ok | QMessageBox::Cancel, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Ok)->setText(TEXTO_ACEPTAR);
    caja.button(QMessageBox::Cancel)->setText(TEXTO_CANCELAR);
    QCheckBox *casilla = _casilla_silenciar(&caja, silenciar);
    caja.setCheckBox(casilla);
    _esperar_respuesta(caja);
    _leer_casilla(casilla, silenciar);
    // Compares buttons rather than a result code: a box ended by reject() from outside has no
    // clicked button, and null is not Ok, so it counts as cancelled.
    return caja.clickedButton() == caja.button(QMessageBox::Ok);
}

bool _caja_salir(QWidget *padre)
{
    QMessageBox caja(QMessageBox::Question, TITULO, TEXTO_SALIR_DE_LA_PAGINA, QMessageBox::Ok | QMessageBox::Cancel,
                     padre);
    caja.button(QMessageBox::Ok)->setText(TEXTO_SALIR);
    caja.button(QMessageBox::Cancel)->setText(TEXTO_CANCELAR);
    // A reflex Enter keeps the unsaved changes.
    caja.setDefaultButton(QMessageBox::Cancel);
    // Escape and closing the box give something other than Ok, so the page stays unless the user
    // presses Salir.
    return caja.exec() == QMessageBox::Ok;
}

bool _caja_texto(QWidget *padre, const QString &mensaje, const QString &por_defecto, QString *resultado,
                 bool *silenciar)
{
    QInputDialog caja(padre);
    caja.setWindowTitle(TITULO);
    caja.setLabelText(mensaje);
    caja.setTextValue(por_defecto);
    // The button texts make the box lay itself out: the tick box goes in
    // above the buttons.
    caja.setOkButtonText(TEXTO_ACEPTAR);
    caja.setCancelButtonText(TEXTO_CANCELAR);
    QCheckBox *casilla = _casilla_silenciar(&caja, silenciar);
    // The last item of the layout is the row of buttons: with label, field and buttons the count
    // is 3, and the tick box goes in at 2. Without one the layout is left alone.
    if (auto *disposicion = qobject_cast<QBoxLayout *>(caja.layout()); casilla && disposicion)
        disposicion->insertWidget(disposicion->count() - 1, casilla);
    _esperar_respuesta(caja);
    _leer_casilla(casilla, silenciar);
    // The tick was read before this return, so it counts on cancel as well, while the caller's
    // text is left untouched.
    if (caja.result() != QDialog::Accepted)
        return false;
    // A caller may pass null when it needs just the yes or no.
    if (resultado)
        *resultado = caja.textValue();
    return true;
}

QStringList _caja_archivos(QWidget *padre, QWebEnginePage::FileSelectionMode modo, const QStringList &anteriores,
                           const QStringList &tipos)
{
    QFileDialog caja(padre);
    caja.setOption(QFileDialog::HideNameFilterDetails);
    // Spanish whether or not Qt's own catalogue is installed.
    caja.setLabelText(QFileDialog::LookIn, TEXTO_BUSCAR_EN);
    caja.setLabelText(QFileDialog::FileName, TEXTO_NOMBRE_ARCHIVO);
    caja.setLabelText(QFileDialog::FileType, TEXTO_TIPO_ARCHIVO);
    caja.setLabelText(QFileDialog::Reject, TEXTO_CANCELAR);
    switch (modo) {
    case QWebEnginePage::FileSelectOpenMultiple:
        caja.setWindowTitle(TITULO_ELEGIR_ARCHIVOS);
        caja.setFileMode(QFileDialog::ExistingFiles);
        break;
    case QWebEnginePage::FileSelectUploadFolder:
        caja.setWindowTitle(TITULO_ELEGIR_CARPETA);
        caja.setFileMode(QFileDialog::Directory);
        caja.setOption(QFileDialog::ShowDirsOnly);
        break;
    case QWebEnginePage::FileSelectSave:
        caja.setWindowTitle(TITULO_GUARDAR_COMO);
        caja.setFileMode(QFileDialog::AnyFile);
        caja.setAcceptMode(QFileDialog::AcceptSave);
        // The folder is set before the suggested name, so a bare file name is placed in the
        // downloads folder.
        caja.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        if (!anteriores.isEmpty())
            caja.selectFile(anteriores.first());
        break;
    case QWebEnginePage::FileSelectOpen:
    // A mode not listed here falls back to choosing one existing file.
    default:
        caja.setWindowTitle(TITULO_ELEGIR_ARCHIVO);
        caja.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    caja.setLabelText(QFileDialog::Accept, modo == QWebEnginePage::FileSelectSave ? TEXTO_GUARDAR : TEXTO_ABRIR);
    // Earlier choices and type filters concern the two modes that open files: saving has set its
    // name above, and a folder has no type.
    if (modo != QWebEnginePage::FileSelectUploadFolder && modo != QWebEnginePage::FileSelectSave) {
        if (!anteriores.isEmpty())
            caja.selectFile(anteriores.first());
        const QStringList filtros = _filtros(tipos);
        if (!filtros.isEmpty())
            caja.setNameFilters(filtros);
    }
    // Cancelling gives an empty list, the same as choosing nothing.
    if (caja.exec() != QDialog::Accepted)
        return {};
    return caja.selectedFiles();
}

bool _caja_descarga(QWidget *padre, const QUrl &sitio, const QString &archivo)
{
    // Addresses without a host, such as data ones, have an empty authority; the whole address is
    // shown for them instead.
    const QString nombre = sitio.adjusted(QUrl::RemoveUserInfo).authority();
    // Both values go in one arg() call, so a "%2" inside the site's text is not taken for the
    // place of the file name.
    QMessageBox caja(QMessageBox::Question, TITULO,
                     TEXTO_PREGUNTA_DESCARGA.arg(nombre.isEmpty() ? sitio.toDisplayString() : nombre, archivo),
                     QMessageBox::Yes | QMessageBox::No, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Yes)->setText(TEXTO_DESCARGAR);
    caja.button(QMessageBox::No)->setText(TEXTO_CANCELAR);
    // Only a deliberate choice lets the file in.
    caja.setDefaultButton(QMessageBox::No);
    return caja.exec() == QMessageBox::Yes;
}

// The authenticator must not be null: its realm is read before the box is shown, and the answer is
// written into it.
void _caja_credenciales(QWidget *padre, const QUrl &direccion, QAuthenticator *autenticador)
{
    QDialog caja(padre);
    caja.setWindowTitle(TITULO);
    auto *disposicion = new QVBoxLayout(&caja);
    const QString sitio = _sitio_que_pide(direccion);
    const QString zona = autenticador->realm();
    auto *explicacion = new QLabel(zona.isEmpty() ? TEXTO_PIDE_ACCESO.arg(sitio) : TEXTO_PIDE_ACCESO_ZONA.arg(sitio, zona),
                                   &caja);
    // The realm is the server's own wording, so it is shown literally like a page's message.
    explicacion->setTextFormat(Qt::PlainText);
    explicacion->setWordWrap(true);
    disposicion->addWidget(explicacion);
    auto *campos = new QFormLayout;
    auto *usuario = new QLineEdit(&caja);
    usuario->setObjectName(QStringLiteral("usuario"));
    auto *contrasena = new QLineEdit(&caja);
    contrasena->setObjectName(QStringLiteral("contrasena"));
    contrasena->setEchoMode(QLineEdit::Password);
    campos->addRow(TEXTO_USUARIO, usuario);
    campos->addRow(TEXTO_CONTRASENA, contrasena);
    disposicion->addLayout(campos);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &caja);
    botones->button(QDialogButtonBox::Ok)->setText(TEXTO_ACEPTAR);
    botones->button(QDialogButtonBox::Cancel)->setText(TEXTO_CANCELAR);
    QObject::connect(botones, &QDialogButtonBox::accepted, &caja, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &caja, &QDialog::reject);
    disposicion->addWidget(botones);
    if (caja.exec() != QDialog::Accepted) {
        // A null authenticator cancels the request.
        *autenticador = QAuthenticator();
        return;
    }
    // Written after acceptance alone, so what was typed in a cancelled box never reaches the
    // authenticator.
    autenticador->setUser(usuario->text());
    autenticador->setPassword(contrasena->text());
}

} // namespace lanzador
