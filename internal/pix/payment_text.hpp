#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts a payment code carries beside its key: the merchant's name and
// city, in the few characters every bank's app reads alike.
namespace crm::pix {

// The most characters a payment code's name and city may hold.
inline constexpr std::size_t kMaxMerchantName = 25;
inline constexpr std::size_t kMaxMerchantCity = 15;

// `utf8` in capital ASCII letters, digits and single spaces, at most
// `maxChars` of them: accented Latin letters lose their accents ("São
// Paulo" gives "SAO PAULO", "ß" "SS", "Æ" "AE"), every other character
// (punctuation, symbols, emoji, bytes that are no UTF-8) parts words as a
// space, and spaces at either end are dropped. Empty when nothing is left.
std::string foldForPayment(std::string_view utf8, std::size_t maxChars);

}  // namespace crm::pix
