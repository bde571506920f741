/*
 * Looks at windows from the X server's side through xcb, without asking Qt. The free functions
 * share one connection, opened on first use, and call conectar() before anything else;
 * RegistroMapas has its own, so its events never mix with theirs. Replies belong to the caller and
 * are released with std::free. A null reply means that the request failed, often because the
 * window has gone, and leads to an empty result.
 */
#include "util/ventanas_x11.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace lanzador::pruebas {

namespace {

// One connection for the whole test process: tests poll often, and a new
// connection per look would soon exhaust the server's client slots.
struct Conexion {
    xcb_connection_t *c = nullptr;
    xcb_screen_t *pantalla = nullptr;
    // Reuses a healthy connection and replaces a broken one. xcb_connect does not return null on
    // failure, so the error has to be asked for, and even a failed connection must be
    // disconnected, which the next call or the destructor does.
    bool conectar()
    {
        if (c && !xcb_connection_has_error(c))
            return pantalla != nullptr;
        if (c)
            xcb_disconnect(c);
        pantalla = nullptr;
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return false;
        pantalla = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        return pantalla != nullptr;
    }
    ~Conexion()
    {
        if (c)
            xcb_disconnect(c);
    }

    // The 0 asks the server to create the name if it is missing, so NONE comes back only when the
    // request fails.
    xcb_atom_t atomo(const char *nombre) const
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(nombre)), nombre), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    QString nombre_atomo(xcb_atom_t a) const
    {
        auto *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        QString n;
        if (r)
            n = QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        std::free(r);
        return n;
    }
    // The length limit counts 32-bit units: 4096 of them are 16384 bytes, and a longer value is
    // cut there. A missing property, or one of another type, gives an empty array.
    QByteArray propiedad(xcb_window_t w, xcb_atom_t prop, xcb_atom_t tipo) const
    {
        auto *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, tipo, 0, 4096), nullptr);
        QByteArray b;
        if (r)
            b = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return b;
    }
};

Conexion &conexion()
{
    static Conexion x;
    return x;
}

} // namespace

QList<VentanaX> ventanas_de_proceso(qint64 pid)
{
    QList<VentanaX> lista;
    Conexion &x = conexion();
    if (!x.conectar())
        return lista;
    const xcb_atom_t pid_atomo = x.atomo("_NET_WM_PID");
    const xcb_atom_t nombre = x.atomo("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atomo("UTF8_STRING");
    const xcb_atom_t estado = x.atomo("_NET_WM_STATE");
    const xcb_atom_t tipo = x.atomo("_NET_WM_WINDOW_TYPE");
    // Lists the direct children of the root only; windows nested deeper are not searched.
    auto *arbol = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.pantalla->root), nullptr);
    if (!arbol)
        return lista;
    const xcb_window_t *hijos = xcb_query_tree_children(arbol);
    for (int i = 0; i < xcb_query_tree_children_length(arbol); ++i) {
        const xcb_window_t w = hijos[i];
        const QByteArray p = x.propiedad(w, pid_atomo, XCB_ATOM_CARDINAL);
        // The process id is one 32-bit value, so fewer than 4 bytes means that the window does not
        // state its process.
        if (p.size() < 4)
            continue;
        quint32 valor = 0;
        std::memcpy(&valor, p.constData(), 4);
        if (valor != pid)
            continue;
        VentanaX v;
        v.id = w;
        v.titulo = QString::fromUtf8(x.propiedad(w, nombre, utf8));
        // Reads a property that is a list of 4-byte atoms and turns each into its name: a value of
        // 8 bytes gives two names, an absent property none.
        const auto atomos = [&x, w](xcb_atom_t propiedad) {
            QStringList nombres;
            const QByteArray e = x.propiedad(w, propiedad, XCB_ATOM_ATOM);
            for (int k = 0; k + 4 <= e.size(); k += 4) {
                xcb_atom_t a = 0;
                std::memcpy(&a, e.constData() + k, 4);
                nombres << x.nombre_atomo(a);
            }
            return nombres;
        };
        v.estado = atomos(estado);
        v.tipo = atomos(tipo);
        // Asked last: a window destroyed while its properties were read is
        // then not taken for a visible one without them.
        auto *atr = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr);
        // Viewable means that the window and all its ancestors are mapped; being mapped alone is
        // not enough.
        v.visible = atr && atr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(atr);
        lista << v;
    }
    std::free(arbol);
    return lista;
}

QList<quint32> orden_de_apilado()
{
    QList<quint32> orden;
    Conexion &x = conexion();
    if (!x.conectar())
        return orden;
    auto *arbol = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.pantalla->root), nullptr);
    if (!arbol)
        return orden;
    // The server lists children from the bottom of the stack to the top, so the last id is the
    // topmost window.
    const xcb_window_t *hijos = xcb_query_tree_children(arbol);
    for (int i = 0; i < xcb_query_tree_children_length(arbol); ++i)
        orden << hijos[i];
    std::free(arbol);
    return orden;
}

QImage captura_ventana(quint32 id)
{
    Conexion &x = conexion();
    if (!x.conectar())
        return {};
    auto *geo = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, id), nullptr);
    if (!geo)
        return {};
    const int ancho = geo->width, alto = geo->height, profundidad = geo->depth;
    std::free(geo);
    // Asks for all planes of the whole window. The server refuses when the window is not viewable,
    // and the result is then a null image.
    auto *r = xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, uint16_t(ancho), uint16_t(alto), ~0u), nullptr);
    if (!r)
        return {};
    // Stays null for other depths or for too little data: 100 by 50 pixels need 20000 bytes. The
    // QImage made over the reply does not own its pixels, so copy() has to come before the reply
    // is freed.
    QImage img;
    // 24- and 32-bit visuals come as 32 bits per pixel, B G R X in memory.
    if ((profundidad == 24 || profundidad == 32)
        && xcb_get_image_data_length(r) >= ancho * alto * 4)
        img = QImage(xcb_get_image_data(r), ancho, alto, ancho * 4, QImage::Format_RGB32).copy();
    std::free(r);
    return img;
}

struct RegistroMapas::Conexion {
    xcb_connection_t *c = nullptr;
};

RegistroMapas::RegistroMapas() : x_(new Conexion)
{
    x_->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x_->c))
        return;
    xcb_screen_t *pantalla = xcb_setup_roots_iterator(xcb_get_setup(x_->c)).data;
    // Set on the root, this mask reports the mapping, unmapping and destruction of its direct
    // children.
    const uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t c = xcb_change_window_attributes_checked(x_->c, pantalla->root, XCB_CW_EVENT_MASK, &mascara);
    // Waits for the server's answer, so the selection is in force when the constructor returns and
    // a window mapped right afterwards is recorded.
    std::free(xcb_request_check(x_->c, c));
}

RegistroMapas::~RegistroMapas()
{
    xcb_disconnect(x_->c);
    delete x_;
}

// Adds the newly arrived events to sucesos_ and returns the whole history since construction, in
// order, not just what is new.
QList<RegistroMapas::Suceso> RegistroMapas::sucesos()
{
    // A round trip first, so that every event the server made before now
    // has arrived.
    std::free(xcb_get_input_focus_reply(x_->c, xcb_get_input_focus(x_->c), nullptr));
    while (xcb_generic_event_t *ev = xcb_poll_for_event(x_->c)) {
        // The top bit marks events sent by another client. Masking it treats both kinds alike:
        // 0x93 becomes 0x13, which is XCB_MAP_NOTIFY.
        switch (ev->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            sucesos_.append({reinterpret_cast<xcb_map_notify_event_t *>(ev)->window, true});
            break;
        case XCB_UNMAP_NOTIFY:
            sucesos_.append({reinterpret_cast<xcb_unmap_notify_event_t *>(ev)->window, false});
            break;
        // Recorded like an unmapping, so a window destroyed while mapped can leave two entries
        // with false.
        case XCB_DESTROY_NOTIFY:
            sucesos_.append({reinterpret_cast<xcb_destroy_notify_event_t *>(ev)->window, false});
            break;
        default:
            break;
        }
        std::free(ev);
    }
    return sucesos_;
}

// Sends the WM_DELETE_WINDOW message with which a window manager asks a window to close. The
// program may refuse or ask the user first, so true says only that the request went out.
bool pedir_cierre(quint32 id)
{
    Conexion &x = conexion();
    if (!x.conectar())
        return false;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = x.atomo("WM_PROTOCOLS");
    ev.data.data32[0] = x.atomo("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(x.c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    return xcb_flush(x.c) > 0;
}

} // namespace lanzador::pruebas
