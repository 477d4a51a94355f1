#pragma once

#include <string>
#include <string_view>

#include "internal/base/result.hpp"

// PIX keys as the Central Bank's directory writes them.
namespace crm::pix {

enum class KeyKind { Cpf, Cnpj, Email, Phone, Random };

// A key written as a payment code carries it: CPF and CNPJ as their digits
// (a CNPJ's first twelve may be capital letters), an e-mail address in
// lower case, a phone as +55 with area code and number, a random key as a
// lower-case UUID.
struct Key {
    KeyKind kind = KeyKind::Random;
    std::string value;
};

// Why a text is no key.
enum class KeyError {
    Empty,
    Unrecognised,  // of no kind: neither 11 nor 14 digits, no "@", no "+55", no UUID
    CpfDigits,     // 11 digits whose check digits are wrong, or all the same
    CnpjDigits,    // 14 characters whose check digits are wrong, or all the same
    Email,         // has an "@" but is no address, or is longer than 77
    Phone,         // starts with "+" but is not +55, a valid area code and 8 or 9 digits
};

// The longest e-mail key the directory takes.
inline constexpr std::size_t kMaxEmailKey = 77;

// The key of `text` as an owner types it: the kind is told by the text
// itself ("+" starts a phone, "@" makes an e-mail, 8-4-4-4-12 hexadecimal
// digits a random key, 11 digits a CPF and 14 a CNPJ, with or without
// their dots, dash and slash); spaces around are dropped. A phone keeps
// only its digits after "+55" (spaces, dashes and brackets between them
// are dropped); an 11-digit text without "+55" is a CPF, never a phone.
base::Result<Key, KeyError> parseKey(std::string_view text);

// The stored word of a kind ("cpf", "cnpj", "email", "phone", "random").
std::string_view kindName(KeyKind kind);

// Whether the eleven digits of `cpf` end in their check digits (and are not
// all the same digit).
bool validCpf(std::string_view cpf);

// Whether the fourteen characters of `cnpj` (twelve of 0-9 or A-Z, then two
// digits) end in their check digits (and are not all the same character).
bool validCnpj(std::string_view cnpj);

}  // namespace crm::pix
