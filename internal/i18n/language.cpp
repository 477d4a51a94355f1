#include "internal/i18n/language.hpp"

#include <cctype>

namespace crm::i18n {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The weight of a range's parameters ("q=0.8"), in thousandths; 1000 when
// none is given, 0 for a weight that does not parse.
int weightOf(std::string_view params) {
    while (!params.empty()) {
        const auto semi = params.find(';');
        const std::string_view param = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
        if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
        const std::string_view value = param.substr(2);
        if (value.empty() || value.size() > 5) return 0;
        int whole = 0;
        if (value[0] == '1')
            whole = 1000;
        else if (value[0] != '0')
            return 0;
        int thousandths = 0;
        if (value.size() > 1) {
            if (value[1] != '.') return 0;
            int scale = 100;
            for (const char c : value.substr(2)) {
                if (c < '0' || c > '9') return 0;
                thousandths += (c - '0') * scale;
                scale /= 10;
            }
        }
        return whole == 1000 ? (thousandths == 0 ? 1000 : 0) : thousandths;
    }
    return 1000;
}

std::optional<Language> languageOfRange(std::string_view range) {
    const std::string_view primary = range.substr(0, range.find('-'));
    if (equalsIgnoringCase(primary, "pt")) return Language::PtBR;
    if (equalsIgnoringCase(primary, "en")) return Language::En;
    return std::nullopt;
}

}  // namespace

std::string_view tagOf(Language language) { return language == Language::PtBR ? "pt-BR" : "en"; }

std::optional<Language> parseLanguage(std::string_view tag) {
    if (equalsIgnoringCase(tag, "en")) return Language::En;
    if (equalsIgnoringCase(tag, "pt-BR")) return Language::PtBR;
    return std::nullopt;
}

std::optional<Language> preferredLanguage(std::string_view acceptLanguage) {
    std::optional<Language> best;
    int bestWeight = 0;
    // A header's ranges are few; a long one is read only as far as this.
    constexpr int kMaxRanges = 32;
    for (int n = 0; n < kMaxRanges && !acceptLanguage.empty(); ++n) {
        const auto comma = acceptLanguage.find(',');
        const std::string_view item = acceptLanguage.substr(0, comma);
        acceptLanguage =
            comma == std::string_view::npos ? std::string_view{} : acceptLanguage.substr(comma + 1);
        const auto semi = item.find(';');
        const std::string_view range = trim(item.substr(0, semi));
        const int weight =
            weightOf(semi == std::string_view::npos ? std::string_view{} : item.substr(semi + 1));
        const auto language = languageOfRange(range);
        if (language && weight > bestWeight) {
            best = language;
            bestWeight = weight;
        }
    }
    return best;
}

}  // namespace crm::i18n
