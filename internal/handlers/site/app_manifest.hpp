#pragma once

#include <string_view>

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

// What lets a phone keep the app on its home screen: the web app manifest
// and its icons, embedded at build time from internal/templates/icons/.
// Browsers fetch them without the session cookie, so they need none.
namespace crm::handlers {

extern const std::string_view kIcon_icon_svg;
extern const std::string_view kIcon_icon_192_png;
extern const std::string_view kIcon_icon_512_png;

// GET /manifest.webmanifest: the app opens on the agenda, standalone.
void AppManifest(web::ResponseWriter& w, web::Request& r);

// GET /icons/{file}: icon.svg, icon-192.png or icon-512.png; 404 for any
// other name.
void AppIcon(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
