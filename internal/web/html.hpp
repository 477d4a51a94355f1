#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crm::web {

// Fixed markup. Only compile-time text converts to it, so no value from a
// request or the database can reach a page unescaped.
class Markup {
public:
    template <std::size_t N>
    consteval Markup(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit by design
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

// Values, written escaped.
struct Text {
    explicit Text(std::string_view v) : value(v) {}
    std::string_view value;
};
struct Number {
    explicit Number(std::int64_t v) : value(v) {}
    std::int64_t value;
};
// A price or amount: fixed point with two decimals.
struct Money {
    explicit Money(double v) : value(v) {}
    double value;
};

// Appends `value` with & < > " ' replaced by &amp; &lt; &gt; &#34; &#39;.
void escapeInto(std::string& out, std::string_view value);
std::string escape(std::string_view value);

// The one way pages are written: markup as it stands, values escaped.
class HtmlWriter {
public:
    HtmlWriter() : HtmlWriter(4096) {}
    // Room for `capacity` bytes before the writer grows.
    explicit HtmlWriter(std::size_t capacity) { out_.reserve(capacity); }

    HtmlWriter& operator<<(Markup m) {
        out_.append(m.text());
        return *this;
    }
    HtmlWriter& operator<<(Text t) {
        escapeInto(out_, t.value);
        return *this;
    }
    // A piece written by another writer, so already safe.
    HtmlWriter& operator<<(const HtmlWriter& piece) {
        out_.append(piece.out_);
        return *this;
    }
    HtmlWriter& operator<<(Number n);
    HtmlWriter& operator<<(Money m);

    const std::string& str() const { return out_; }
    // Hands the bytes over and leaves the writer empty.
    std::string take() {
        std::string bytes = std::move(out_);
        out_.clear();
        return bytes;
    }
    // Empties the writer but keeps its storage, for the next piece of a page.
    void clear() { out_.clear(); }

private:
    std::string out_;
};

}  // namespace crm::web
