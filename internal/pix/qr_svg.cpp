#include "internal/pix/qr_svg.hpp"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace crm::pix {
namespace {

struct FreeQr {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// The light border every reader needs around the code, in modules.
constexpr int kQuietZone = 4;

}  // namespace

base::Result<QrCode> encodeQr(std::string_view text) {
    // libqrencode reads a C string: a text with a NUL in it would be cut.
    const std::string bytes(text);
    if (bytes.find('\0') != std::string::npos) return base::Error{"a QR text holds a NUL byte"};
    errno = 0;
    const std::unique_ptr<QRcode, FreeQr> code(
        QRcode_encodeString(bytes.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code) {
        return base::Error{std::string("libqrencode: ") +
                           (errno == 0 ? "no code" : std::strerror(errno))};
    }
    const int width = code->width;
    std::vector<bool> modules(static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1u) != 0;
    return QrCode(width, std::move(modules));
}

void writeQrSvg(web::HtmlWriter& out, const QrCode& code, int pixels, std::string_view label) {
    const int side = code.width() + 2 * kQuietZone;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << web::Number(side) << " "
        << web::Number(side) << "\" width=\"" << web::Number(pixels) << "\" height=\""
        << web::Number(pixels) << "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\""
        << web::Text(label) << "\"><rect width=\"" << web::Number(side) << "\" height=\""
        << web::Number(side) << "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
    // One rectangle for each run of dark modules in a row.
    for (int y = 0; y < code.width(); ++y) {
        for (int x = 0; x < code.width();) {
            if (!code.dark(x, y)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < code.width() && code.dark(x + run, y)) ++run;
            out << "M" << web::Number(x + kQuietZone) << " " << web::Number(y + kQuietZone) << "h"
                << web::Number(run) << "v1h-" << web::Number(run) << "z";
            x += run;
        }
    }
    out << "\"/></svg>";
}

}  // namespace crm::pix
