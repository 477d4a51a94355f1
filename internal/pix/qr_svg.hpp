#pragma once

#include <string_view>
#include <vector>

#include "internal/base/result.hpp"
#include "internal/web/html.hpp"

// QR codes (through libqrencode) drawn as SVG.
namespace crm::pix {

// The modules of a QR code, row by row, true where dark.
class QrCode {
public:
    QrCode(int width, std::vector<bool> modules) : width_(width), modules_(std::move(modules)) {}

    int width() const { return width_; }
    bool dark(int x, int y) const {
        return modules_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                        static_cast<std::size_t>(x)];
    }

private:
    int width_;
    std::vector<bool> modules_;
};

// The QR code of `text` as bytes, at error correction level M (a code
// still reads with some 15% of it smudged), in the smallest version that
// holds it; fails with libqrencode's reason (the text too long, no memory).
base::Result<QrCode> encodeQr(std::string_view text);

// `code` as an <svg> element of its own (it also stands as a file): a white
// square with the quiet zone of four modules around the dark ones, drawn
// `pixels` wide, named `label` for screen readers.
void writeQrSvg(web::HtmlWriter& out, const QrCode& code, int pixels, std::string_view label);

}  // namespace crm::pix
