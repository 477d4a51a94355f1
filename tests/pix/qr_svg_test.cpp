// The QR drawing read back by real decoders: the SVG rendered to PNG by
// rsvg-convert (librsvg) and read by zbarimg (zbar), which must give the
// payment code exactly.
#include "internal/pix/qr_svg.hpp"

#include <gtest/gtest.h>

#include <string>

#include "internal/pix/br_code.hpp"
#include "internal/pix/key.hpp"
#include "tests/support/qr_reader.hpp"

namespace crm::pix {
namespace {

TEST(QrSvg, ZbarReadsThePaymentCode) {
    struct Case {
        const char* name;
        const char* key;
        std::int64_t cents;
        const char* merchant;
        const char* city;
    };
    const Case cases[] = {
        {"cpf", "529.982.247-25", 1, "SALAO BELEZA PURA", "SAO PAULO"},
        {"e-mail, longest amount", "pagamentos@exemplo.com.br", 999'999'999'999, "ANA BIA ESTETICA",
         "FLORIANOPOLIS"},
        {"longest e-mail",
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm@exemplo.com", 123456789,
         "CLINICA FISIOTERAPIA INTE", "SAO JOSE DOS CA"},
        {"random", "123e4567-e89b-12d3-a456-426614174000", 3550, "BARBEARIA", "RECIFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = parseKey(c.key);
        ASSERT_TRUE(key);
        const auto code = staticCode({*key, c.merchant, c.city}, c.cents, "123456");
        ASSERT_TRUE(code);
        const auto qr = encodeQr(*code);
        ASSERT_TRUE(qr) << qr.error().text;
        web::HtmlWriter svg;
        writeQrSvg(svg, *qr, 240, "PIX <QR> & code");
        EXPECT_EQ(svg.str().rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ", 0),
                  0u);
        EXPECT_NE(svg.str().find("aria-label=\"PIX &lt;QR&gt; &amp; code\""), std::string::npos);
        EXPECT_EQ(testing::readQrSvg(svg.str()), *code);
    }
}

TEST(QrSvg, QuietZoneAndSize) {
    const auto qr = encodeQr("hello");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width(), 21);  // version 1
    web::HtmlWriter svg;
    writeQrSvg(svg, *qr, 100, "x");
    EXPECT_NE(svg.str().find("viewBox=\"0 0 29 29\""), std::string::npos);
    // The finder pattern's top row: seven dark modules from the quiet zone on.
    EXPECT_NE(svg.str().find("d=\"M4 4h7v1h-7z"), std::string::npos);
}

}  // namespace
}  // namespace crm::pix
