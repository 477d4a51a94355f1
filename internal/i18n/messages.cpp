#include "internal/i18n/messages.hpp"

#include "internal/i18n/catalogue_text.hpp"

namespace crm::i18n {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

// A catalogue is lines of "key = text"; blank lines and lines that start
// with "#" say nothing. A text keeps its inner spaces; "\n" in it is a line
// break.
Messages::Messages(Language language, std::string_view catalogue) : language_(language) {
    while (!catalogue.empty()) {
        const auto end = catalogue.find('\n');
        const std::string_view line = trim(catalogue.substr(0, end));
        catalogue = end == std::string_view::npos ? std::string_view{} : catalogue.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string text;
        const std::string_view raw = trim(line.substr(eq + 1));
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += raw[i];
            }
        }
        entries_.insert_or_assign(std::string(trim(line.substr(0, eq))), std::move(text));
    }
}

std::string_view Messages::operator()(std::string_view key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? key : std::string_view(found->second);
}

std::string Messages::format(std::string_view key, MessageValues values) const {
    return fill((*this)(key), values);
}

std::string Messages::count(std::string_view key, std::int64_t n, MessageValues values) const {
    const std::string form = std::string(key) + (n == 1 ? ".one" : ".other");
    const std::string number = std::to_string(n);
    std::string text = fill((*this)(form), {{"n", number}});
    return fill(text, values);
}

const Messages& messages(Language language) {
    static const Messages english(Language::En, kEnglishCatalogue);
    static const Messages portuguese(Language::PtBR, kPortugueseCatalogue);
    return language == Language::PtBR ? portuguese : english;
}

std::string fill(std::string_view text, MessageValues values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const auto close = text.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view name = text.substr(i + 1, close - i - 1);
                bool replaced = false;
                for (const auto& [placeholder, value] : values) {
                    if (placeholder == name) {
                        out += value;
                        replaced = true;
                        break;
                    }
                }
                if (replaced) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace crm::i18n
