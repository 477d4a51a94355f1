// PIX keys told by their kind and checked, and the merchant's texts folded
// to what a payment code carries.
#include "internal/pix/key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/pix/payment_text.hpp"

namespace crm::pix {
namespace {

TEST(PixKey, EachKindAndItsChecks) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<KeyKind> kind;  // nullopt: refused
        std::string wantValue;
        KeyError wantError = KeyError::Unrecognised;
    };
    const Case cases[] = {
        {"cpf bare", "52998224725", KeyKind::Cpf, "52998224725"},
        {"cpf punctuated", " 529.982.247-25 ", KeyKind::Cpf, "52998224725"},
        {"cpf wrong first check digit", "529.982.247-35", std::nullopt, "", KeyError::CpfDigits},
        {"cpf wrong second check digit", "52998224724", std::nullopt, "", KeyError::CpfDigits},
        {"cpf all the same", "111.111.111-11", std::nullopt, "", KeyError::CpfDigits},
        {"cnpj", "11.222.333/0001-81", KeyKind::Cnpj, "11222333000181"},
        {"cnpj wrong check digit", "11222333000182", std::nullopt, "", KeyError::CnpjDigits},
        {"cnpj all zeros", "00000000000000", std::nullopt, "", KeyError::CnpjDigits},
        {"alphanumeric cnpj", "12.abc.345/01de-35", KeyKind::Cnpj, "12ABC34501DE35"},
        {"alphanumeric cnpj wrong", "12ABC34501DE36", std::nullopt, "", KeyError::CnpjDigits},
        {"e-mail", "Ana.Souza+pix@Exemplo.COM.br", KeyKind::Email, "ana.souza+pix@exemplo.com.br"},
        {"e-mail without domain dot", "ana@exemplo", std::nullopt, "", KeyError::Email},
        {"e-mail with two at signs", "a@b@c.com", std::nullopt, "", KeyError::Email},
        {"e-mail with a space", "ana souza@exemplo.com", std::nullopt, "", KeyError::Email},
        {"e-mail with markup", "<ana>@exemplo.com", std::nullopt, "", KeyError::Email},
        {"e-mail of 78", std::string(66, 'a') + "@exemplo.com", std::nullopt, "", KeyError::Email},
        {"e-mail of 77", std::string(65, 'a') + "@exemplo.com", KeyKind::Email,
         std::string(65, 'a') + "@exemplo.com"},
        {"mobile", "+55 (11) 98765-4321", KeyKind::Phone, "+5511987654321"},
        {"landline", "+55 21 3456-7890", KeyKind::Phone, "+552134567890"},
        {"phone of another country", "+351 912 345 678", std::nullopt, "", KeyError::Phone},
        {"phone without area code", "+55 98765-4321", std::nullopt, "", KeyError::Phone},
        {"phone of no area", "+55 (20) 98765-4321", std::nullopt, "", KeyError::Phone},
        {"phone with letters", "+55 11 9876X-4321", std::nullopt, "", KeyError::Phone},
        // Eleven national digits are a mobile number, which starts with 9.
        {"mobile without its 9", "+55 11 88765-4321", std::nullopt, "", KeyError::Phone},
        {"random", "123E4567-E89B-12D3-A456-426614174000", KeyKind::Random,
         "123e4567-e89b-12d3-a456-426614174000"},
        {"random cut short", "123e4567-e89b-12d3-a456-42661417400", std::nullopt, "",
         KeyError::Unrecognised},
        {"eleven digits are never a phone", "11987654321", std::nullopt, "", KeyError::CpfDigits},
        {"empty", "   ", std::nullopt, "", KeyError::Empty},
        {"words", "my key", std::nullopt, "", KeyError::Unrecognised},
        {"ten digits", "1198765432", std::nullopt, "", KeyError::Unrecognised},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = parseKey(c.text);
        if (!c.kind) {
            ASSERT_FALSE(key) << key->value;
            EXPECT_EQ(key.error(), c.wantError);
            continue;
        }
        ASSERT_TRUE(key);
        EXPECT_EQ(key->kind, *c.kind);
        EXPECT_EQ(key->value, c.wantValue);
    }
}

TEST(PixKey, CheckDigitsAlone) {
    EXPECT_TRUE(validCpf("11144477735"));
    EXPECT_FALSE(validCpf("1114447773"));
    EXPECT_FALSE(validCpf("1114447773a"));
    EXPECT_TRUE(validCnpj("11222333000181"));
    EXPECT_FALSE(validCnpj("1122233300018A"));  // the check digits are digits
}

TEST(PaymentText, FoldsToWhatTheCodeAllows) {
    struct Case {
        const char* text;
        std::size_t max;
        const char* want;
    };
    const Case cases[] = {
        {"São Paulo", 15, "SAO PAULO"},
        {"  Jaboatão   dos  Guararapes ", 25, "JABOATAO DOS GUARARAPES"},
        {"Straße Æsir Œuvre", 25, "STRASSE AESIR OEUVRE"},
        {"Ação-Ótica d'Ávila", 25, "ACAO OTICA D AVILA"},
        {"Café ☕ 24h", 25, "CAFE 24H"},
        {"<script>alert(1)</script>", 25, "SCRIPT ALERT 1 SCRIPT"},
        {"Łódź Śląsk Žilina", 25, "LODZ SLASK ZILINA"},
        {"\xff\xfe broken \xc3", 25, "BROKEN"},
        {"😀🎉", 25, ""},
        {"Santo Antônio de Pádua", 15, "SANTO ANTONIO D"},
        {"ABCDEFGHIJKLMNO P", 15, "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMN OP", 15, "ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foldForPayment(c.text, c.max), c.want);
    }
}

}  // namespace
}  // namespace crm::pix
