#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How customers are found by part of a name or phone, as owners type: the
// terms a customer is indexed under and the reading of what is typed. Both
// fold the same way, so "conceicao" finds "Conceição" and "CONCEIÇÃO".
namespace crm::db::sql {

// The longest term kept in the index, in bytes; a longer word is indexed
// and looked up by its start, and checked whole against the customer.
inline constexpr std::size_t kMaxTermBytes = 24;
// The words of a search that count; more are left out.
inline constexpr std::size_t kMaxSearchWords = 4;

// The words of `text`: letters and digits, lowercased, with the accents of
// Latin letters removed ("São" gives "sao", "Ærø" "aero"); anything else
// separates words. Letters of other scripts stay as they are.
std::vector<std::string> foldedWords(std::string_view text);

// The digits of `text`, in order.
std::string digitsOf(std::string_view text);

// The terms a customer is found under: each folded word of the name, and
// each tail of the phone's digits of three digits or more (so that any
// part of the number finds it), each cut to kMaxTermBytes, no repeats.
std::vector<std::string> customerTerms(std::string_view name, std::string_view phone);

// What was typed, as words to match: the folded words (at most
// kMaxSearchWords), or, when it holds digits and no letters (a phone as
// "(11) 98765-4321"), its digits as one word.
struct SearchQuery {
    std::vector<std::string> words;
    // The word whose index range is read: the longest, cut to kMaxTermBytes.
    std::string leading() const;
};
SearchQuery parseSearch(std::string_view text);

// Whether a customer of `name` and `phone` matches every word: a word
// starts a word of the name, or, all digits, lies in the phone's digits.
bool matchesSearch(const SearchQuery& query, std::string_view name, std::string_view phone);

// The first text after every text that starts with `prefix`, byte by byte
// (the prefix followed by the last code point), for an index range.
std::string afterPrefix(std::string_view prefix);

}  // namespace crm::db::sql
