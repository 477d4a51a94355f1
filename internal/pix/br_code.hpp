#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/result.hpp"
#include "internal/pix/key.hpp"

// The static payment code of PIX (the Central Bank's "BR Code"): the EMV
// merchant-presented payload that a bank's app reads from a QR code or
// from the copy-and-paste text.
namespace crm::pix {

// Who is paid: the key and the name and city the payer's app shows, both
// already folded (foldForPayment) to at most 25 and 15 characters.
struct Payee {
    Key key;
    std::string name;
    std::string city;
};

// Why no code can be written.
enum class CodeError {
    NoAmount,        // zero or less: a payment with no amount asks for none
    AmountTooLarge,  // more than the 13 characters the amount field holds
    Name,            // empty, or not folded to at most 25 characters
    City,            // empty, or not folded to at most 15 characters
    Reference,       // not 1 to 25 of A-Z, a-z and 0-9
};

// The most cents the amount field holds: 9999999999.99.
inline constexpr std::int64_t kMaxCodeCents = 999'999'999'999;

// The copy-and-paste text of a payment of `cents` to `payee` under the
// reference `reference` (the transaction id the payee's statement shows):
// fields 00 (format 01), 26 (GUI br.gov.bcb.pix and the key), 52 (0000),
// 53 (986, reais), 54 (the amount with two decimals), 58 (BR), 59 (name),
// 60 (city), 62 (05: the reference) and 63 (the CRC of everything before
// it, "6304" included, in four capital hexadecimal digits).
base::Result<std::string, CodeError> staticCode(const Payee& payee, std::int64_t cents,
                                                std::string_view reference);

// CRC-16/CCITT-FALSE (polynomial 0x1021, starting at 0xFFFF, no reflection,
// no final XOR) of `bytes`.
std::uint16_t crc16(std::string_view bytes);

}  // namespace crm::pix
