// The static PIX payment code, read back by a reader of its own: the EMV
// fields with their lengths, the nested ones opened, and the checksum
// recomputed here by a table, not by the code under test.
#include "internal/pix/br_code.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/pix/key.hpp"
#include "internal/pix/payment_text.hpp"

namespace crm::pix {
namespace {

struct Field {
    std::string id;
    std::string value;
};

// The fields of an EMV text: two digits of id, two of length, the value;
// nullopt when a length runs past the end or is no number.
std::optional<std::vector<Field>> readFields(const std::string& text) {
    std::vector<Field> out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at + 4 > text.size()) return std::nullopt;
        const std::string id = text.substr(at, 2);
        const std::string length = text.substr(at + 2, 2);
        if (length.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const std::size_t n = std::stoul(length);
        if (at + 4 + n > text.size()) return std::nullopt;
        out.push_back({id, text.substr(at + 4, n)});
        at += 4 + n;
    }
    return out;
}

std::map<std::string, std::string> byId(const std::vector<Field>& fields) {
    std::map<std::string, std::string> out;
    for (const Field& f : fields) out.emplace(f.id, f.value);
    return out;
}

// CRC-16/CCITT-FALSE from a table of the 256 byte values.
std::uint16_t tableCrc(const std::string& bytes) {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned v = i << 8;
            for (int b = 0; b < 8; ++b) v = (v & 0x8000u) ? (v << 1) ^ 0x1021u : v << 1;
            t[i] = static_cast<std::uint16_t>(v);
        }
        return t;
    }();
    unsigned crc = 0xFFFF;
    for (const char c : bytes) {
        crc = ((crc << 8) ^ table[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(crc);
}

struct Reading {
    std::map<std::string, std::string> top;
    std::map<std::string, std::string> account;
    std::map<std::string, std::string> additional;
    std::vector<std::string> order;
};

// Reads `code` as a bank's app would and fails the test where it cannot.
Reading readCode(const std::string& code) {
    Reading r;
    const auto fields = readFields(code);
    EXPECT_TRUE(fields.has_value()) << code;
    if (!fields) return r;
    for (const Field& f : *fields) r.order.push_back(f.id);
    r.top = byId(*fields);
    const auto account = readFields(r.top["26"]);
    const auto additional = readFields(r.top["62"]);
    EXPECT_TRUE(account && additional) << code;
    if (account) r.account = byId(*account);
    if (additional) r.additional = byId(*additional);
    // The checksum covers everything up to and including "6304".
    EXPECT_EQ(code.substr(code.size() - 8, 4), "6304");
    char want[5];
    std::snprintf(want, sizeof want, "%04X", tableCrc(code.substr(0, code.size() - 4)));
    EXPECT_EQ(r.top["63"], want) << code;
    return r;
}

Key keyOf(const std::string& text) {
    const auto key = parseKey(text);
    EXPECT_TRUE(key) << text;
    return key ? *key : Key{};
}

TEST(Crc16, CheckValue) {
    EXPECT_EQ(crc16("123456789"), 0x29B1);
    EXPECT_EQ(crc16("123456789"), tableCrc("123456789"));
    EXPECT_EQ(crc16(""), 0xFFFF);
}

TEST(StaticCode, ReadsBackForEachKeyAmountAndName) {
    struct Case {
        const char* name;
        const char* key;
        const char* keyInCode;
        std::int64_t cents;
        const char* amount;
        const char* merchant;
        const char* merchantInCode;
        const char* city;
        const char* cityInCode;
    };
    const Case cases[] = {
        {"cpf, one cent", "529.982.247-25", "52998224725", 1, "0.01", "Salão Beleza Pura",
         "SALAO BELEZA PURA", "São Paulo", "SAO PAULO"},
        {"cnpj, 35.50", "11.222.333/0001-81", "11222333000181", 3550, "35.50",
         "Barbearia do Zé & Cia", "BARBEARIA DO ZE CIA", "Brasília", "BRASILIA"},
        {"alphanumeric cnpj", "12.ABC.345/01DE-35", "12ABC34501DE35", 9000, "90.00", "Estúdio",
         "ESTUDIO", "Goiânia", "GOIANIA"},
        {"e-mail, 1234567.89", "Pagamentos@Exemplo.com.br", "pagamentos@exemplo.com.br", 123456789,
         "1234567.89", "<Ana & \"Bia\"> Estética", "ANA BIA ESTETICA", "Florianópolis",
         "FLORIANOPOLIS"},
        {"phone", "+55 (11) 98765-4321", "+5511987654321", 12000, "120.00",
         "Clínica Fisioterapia Integrada Ltda", "CLINICA FISIOTERAPIA INTE", "Mogi das Cruzes",
         "MOGI DAS CRUZES"},
        {"random key", "123E4567-E89B-12D3-A456-426614174000",
         "123e4567-e89b-12d3-a456-426614174000", 100, "1.00", "Ñandú Çedilha Øre",
         "NANDU CEDILHA ORE", "São José dos Campos", "SAO JOSE DOS CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Payee payee{keyOf(c.key), foldForPayment(c.merchant, kMaxMerchantName),
                    foldForPayment(c.city, kMaxMerchantCity)};
        const auto code = staticCode(payee, c.cents, "42");
        ASSERT_TRUE(code);
        const Reading r = readCode(*code);
        EXPECT_EQ(r.order, (std::vector<std::string>{"00", "26", "52", "53", "54", "58", "59", "60",
                                                     "62", "63"}));
        EXPECT_EQ(r.top.at("00"), "01");
        EXPECT_EQ(r.account.at("00"), "br.gov.bcb.pix");
        EXPECT_EQ(r.account.at("01"), c.keyInCode);
        EXPECT_EQ(r.top.at("52"), "0000");
        EXPECT_EQ(r.top.at("53"), "986");
        EXPECT_EQ(r.top.at("54"), c.amount);
        EXPECT_EQ(r.top.at("58"), "BR");
        EXPECT_EQ(r.top.at("59"), c.merchantInCode);
        EXPECT_EQ(r.top.at("60"), c.cityInCode);
        EXPECT_EQ(r.additional.at("05"), "42");
        // Every character is printable ASCII.
        for (const char ch : *code) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << *code;
    }
}

TEST(StaticCode, RefusesWhatNoCodeCanCarry) {
    const Payee payee{keyOf("+5511987654321"), "ANA", "RECIFE"};
    struct Case {
        const char* name;
        Payee payee;
        std::int64_t cents;
        const char* reference;
        CodeError want;
    };
    const Case cases[] = {
        {"no amount", payee, 0, "1", CodeError::NoAmount},
        {"negative", payee, -100, "1", CodeError::NoAmount},
        {"past 13 characters", payee, kMaxCodeCents + 1, "1", CodeError::AmountTooLarge},
        {"empty name", {payee.key, "", "RECIFE"}, 100, "1", CodeError::Name},
        {"unfolded name", {payee.key, "Ana", "RECIFE"}, 100, "1", CodeError::Name},
        {"long city", {payee.key, "ANA", "SAO JOSE DOS CAMPOS"}, 100, "1", CodeError::City},
        {"empty reference", payee, 100, "", CodeError::Reference},
        {"reference with a dash", payee, 100, "a-1", CodeError::Reference},
        {"reference of 26", payee, 100, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", CodeError::Reference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto code = staticCode(c.payee, c.cents, c.reference);
        ASSERT_FALSE(code);
        EXPECT_EQ(code.error(), c.want);
    }
    // The largest amount still fits.
    const auto largest = staticCode(payee, kMaxCodeCents, "1");
    ASSERT_TRUE(largest);
    EXPECT_EQ(readCode(*largest).top.at("54"), "9999999999.99");
}

}  // namespace
}  // namespace crm::pix
