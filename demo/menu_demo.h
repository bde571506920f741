#pragma once

#include <QString>

#include <functional>

class QHttpServer;
class QHttpServerRequest;

namespace demo {

// /web-permisos/api/menu: the logged-in user's menu as JSON ({"success":
// true, "areas": [...]}); without a session, 401 with success false.
// usuario() names the session's user, empty when there is none.
void registrar_menu(QHttpServer &http, std::function<QString(const QHttpServerRequest &)> usuario);

} // namespace demo
