#include "internal/pix/key.hpp"

#include <algorithm>
#include <array>

namespace crm::pix {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The area codes Anatel has given out.
constexpr std::array<int, 67> kAreaCodes{
    11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 28, 31, 32, 33, 34, 35, 37, 38, 41, 42,
    43, 44, 45, 46, 47, 48, 49, 51, 53, 54, 55, 61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74,
    75, 77, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99,
};

// "+55", an area code and a mobile number (nine digits, the first a 9) or a
// landline (eight, the first 2 to 5); spaces, dashes, dots and brackets may
// sit between the digits after the "+".
base::Result<Key, KeyError> phoneKey(std::string_view text) {
    std::string digits;
    for (const char c : text.substr(1)) {
        if (isDigit(c)) {
            digits += c;
        } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
            return KeyError::Phone;
        }
    }
    if (digits.size() < 2 || digits.compare(0, 2, "55") != 0) return KeyError::Phone;
    const std::string national = digits.substr(2);
    if (national.size() != 10 && national.size() != 11) return KeyError::Phone;
    const int area = (national[0] - '0') * 10 + (national[1] - '0');
    if (std::find(kAreaCodes.begin(), kAreaCodes.end(), area) == kAreaCodes.end()) {
        return KeyError::Phone;
    }
    const char first = national[2];
    const bool mobile = national.size() == 11 && first == '9';
    const bool landline = national.size() == 10 && first >= '2' && first <= '5';
    if (!mobile && !landline) return KeyError::Phone;
    return Key{KeyKind::Phone, "+" + digits};
}

// One "@" with text before it and a dotted domain after it, no spaces or
// quotes, at most 77 characters; kept in lower case, as the directory does.
base::Result<Key, KeyError> emailKey(std::string_view text) {
    if (text.size() > kMaxEmailKey) return KeyError::Email;
    const auto at = text.find('@');
    if (at == 0 || at != text.rfind('@')) return KeyError::Email;
    const std::string_view domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0 || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos) {
        return KeyError::Email;
    }
    std::string value;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' ||
            c == ',' || c == ';' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\\') {
            return KeyError::Email;
        }
        value += lower(c);
    }
    return Key{KeyKind::Email, value};
}

// 8-4-4-4-12 hexadecimal digits.
bool uuidShaped(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i])) return false;
    }
    return true;
}

// The weighted sum of `chars` (digits, or the letters an alphanumeric CNPJ
// may hold, each worth its ASCII code less 48) as the check digits count it.
int checkDigit(std::string_view chars, int firstWeight, int maxWeight) {
    int sum = 0;
    int weight = firstWeight;
    for (const char c : chars) {
        sum += (c - '0') * weight;
        weight = weight == 2 ? maxWeight : weight - 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool allSame(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return c == text[0]; });
}

}  // namespace

bool validCpf(std::string_view cpf) {
    if (cpf.size() != 11 || !std::all_of(cpf.begin(), cpf.end(), isDigit) || allSame(cpf)) {
        return false;
    }
    return checkDigit(cpf.substr(0, 9), 10, 10) == cpf[9] - '0' &&
           checkDigit(cpf.substr(0, 10), 11, 11) == cpf[10] - '0';
}

bool validCnpj(std::string_view cnpj) {
    if (cnpj.size() != 14 || allSame(cnpj)) return false;
    for (std::size_t i = 0; i < cnpj.size(); ++i) {
        const char c = cnpj[i];
        const bool letter = c >= 'A' && c <= 'Z' && i < 12;
        if (!isDigit(c) && !letter) return false;
    }
    return checkDigit(cnpj.substr(0, 12), 5, 9) == cnpj[12] - '0' &&
           checkDigit(cnpj.substr(0, 13), 6, 9) == cnpj[13] - '0';
}

base::Result<Key, KeyError> parseKey(std::string_view text) {
    text = trim(text);
    if (text.empty()) return KeyError::Empty;
    if (text.front() == '+') return phoneKey(text);
    if (text.find('@') != std::string_view::npos) return emailKey(text);
    if (uuidShaped(text)) {
        std::string value;
        for (const char c : text) value += lower(c);
        return Key{KeyKind::Random, value};
    }
    // A CPF or CNPJ as written on documents: 123.456.789-09, 12.345.678/0001-95.
    std::string bare;
    for (const char c : text) {
        if (c == '.' || c == '-' || c == '/' || c == ' ') continue;
        bare += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const bool digitsOnly = std::all_of(bare.begin(), bare.end(), isDigit);
    if (bare.size() == 11 && digitsOnly) {
        if (!validCpf(bare)) return KeyError::CpfDigits;
        return Key{KeyKind::Cpf, bare};
    }
    const bool cnpjShaped = std::all_of(
        bare.begin(), bare.end(), [](char c) { return isDigit(c) || (c >= 'A' && c <= 'Z'); });
    if (bare.size() == 14 && cnpjShaped) {
        if (!validCnpj(bare)) return KeyError::CnpjDigits;
        return Key{KeyKind::Cnpj, bare};
    }
    return KeyError::Unrecognised;
}

std::string_view kindName(KeyKind kind) {
    switch (kind) {
        case KeyKind::Cpf:
            return "cpf";
        case KeyKind::Cnpj:
            return "cnpj";
        case KeyKind::Email:
            return "email";
        case KeyKind::Phone:
            return "phone";
        case KeyKind::Random:
            break;
    }
    return "random";
}

}  // namespace crm::pix
