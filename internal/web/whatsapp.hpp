#pragma once

#include <optional>
#include <string>
#include <string_view>

// Links that open a WhatsApp chat with a message already typed (wa.me).
namespace crm::web {

// The international number wa.me wants for `phone`: its digits alone. A
// phone written with a leading "+" or "00" is international already (8 to 15
// digits, the "00" dropped); one of 10 or 11 digits is national and gets
// `countryCode` (digits) in front. Anything else is no usable number: nullopt.
std::optional<std::string> whatsappNumber(std::string_view phone, std::string_view countryCode);

// "https://wa.me/<number>?text=<message>", the message percent-encoded as
// UTF-8 so that accents, '&', '#', '+' and emoji arrive as written.
std::string whatsappLink(std::string_view number, std::string_view message);

}  // namespace crm::web
