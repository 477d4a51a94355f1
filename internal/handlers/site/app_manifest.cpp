#include "internal/handlers/site/app_manifest.hpp"

#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// Fixed text: nothing in it comes from a request or an account.
constexpr std::string_view kManifest = R"({
  "name": "CRM",
  "short_name": "CRM",
  "start_url": "/agenda",
  "scope": "/",
  "display": "standalone",
  "background_color": "#ffffff",
  "theme_color": "#2f6fb0",
  "icons": [
    {"src": "/icons/icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"},
    {"src": "/icons/icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any"},
    {"src": "/icons/icon.svg", "sizes": "any", "type": "image/svg+xml", "purpose": "any"}
  ]
}
)";

struct Icon {
    std::string_view file;
    const std::string_view* bytes;
    std::string_view type;
};

const Icon kIcons[] = {
    {"icon.svg", &kIcon_icon_svg, "image/svg+xml"},
    {"icon-192.png", &kIcon_icon_192_png, "image/png"},
    {"icon-512.png", &kIcon_icon_512_png, "image/png"},
};

}  // namespace

void AppManifest(web::ResponseWriter& w, web::Request&) {
    w.header().set(web::http::field::content_type, "application/manifest+json; charset=utf-8");
    w.header().set(web::http::field::cache_control, "public, max-age=86400");
    w.write(kManifest);
}

void AppIcon(web::ResponseWriter& w, web::Request& r) {
    for (const Icon& icon : kIcons) {
        if (r.param("file") != icon.file) continue;
        w.header().set(web::http::field::content_type, icon.type);
        w.header().set(web::http::field::cache_control, "public, max-age=86400");
        w.write(*icon.bytes);
        return;
    }
    web::error(w, 404, "404 page not found");
}

}  // namespace crm::handlers
