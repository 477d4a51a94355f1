#include "internal/pix/br_code.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "internal/pix/payment_text.hpp"

namespace crm::pix {
namespace {

// One field: its two-digit id, its length in two digits, its value. Every
// value here is ASCII, so characters and bytes count alike.
void field(std::string& out, std::string_view id, std::string_view value) {
    out += id;
    out += fmt::format("{:02}", value.size());
    out += value;
}

bool alphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A name or city as foldForPayment leaves it.
bool folded(std::string_view text, std::size_t max) {
    return !text.empty() && text.size() <= max && foldForPayment(text, max) == text;
}

}  // namespace

std::uint16_t crc16(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021u)
                                       : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

base::Result<std::string, CodeError> staticCode(const Payee& payee, std::int64_t cents,
                                                std::string_view reference) {
    if (cents <= 0) return CodeError::NoAmount;
    if (cents > kMaxCodeCents) return CodeError::AmountTooLarge;
    if (!folded(payee.name, kMaxMerchantName)) return CodeError::Name;
    if (!folded(payee.city, kMaxMerchantCity)) return CodeError::City;
    if (reference.empty() || reference.size() > 25 ||
        !std::all_of(reference.begin(), reference.end(), alphanumeric)) {
        return CodeError::Reference;
    }

    std::string account;
    field(account, "00", "br.gov.bcb.pix");
    field(account, "01", payee.key.value);
    std::string additional;
    field(additional, "05", reference);

    std::string code;
    field(code, "00", "01");
    field(code, "26", account);
    field(code, "52", "0000");
    field(code, "53", "986");
    field(code, "54", fmt::format("{}.{:02}", cents / 100, cents % 100));
    field(code, "58", "BR");
    field(code, "59", payee.name);
    field(code, "60", payee.city);
    field(code, "62", additional);
    code += "6304";
    code += fmt::format("{:04X}", crc16(code));
    return code;
}

}  // namespace crm::pix
