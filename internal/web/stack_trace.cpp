/*
 * Turns the calling thread's stack into text. currentStack collects the return addresses, has
 * describe split and demangle the symbol text of each, and writes two lines per frame.
 */
#include "internal/web/stack_trace.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace crm::web {
namespace {

// "module(mangled+0x1f) [0x...]" → the demangled function and the module.
std::pair<std::string, std::string> describe(std::string_view symbol) {
    // "app(_Z3foov+0x1f) [0x...]" gives "foo()" and "app".
    const auto open = symbol.find('(');
    const auto plus = symbol.find('+', open);
    std::string module(symbol.substr(0, open));
    // "app(+0x1f) [0x...]" has no name before the '+'; the whole text is kept in place of the
    // module, so the offset still shows.
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        return {"???", std::string(symbol)};
    }
    std::string mangled(symbol.substr(open + 1, plus - open - 1));
    int status = 0;
    // The demangler allocates its result with malloc, hence free. A name it can't demangle, such
    // as main, is shown as it stands.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return {status == 0 && demangled ? demangled.get() : mangled, module};
}

}  // namespace

std::string currentStack(bool colour) {
    // In a stack deeper than 64 frames the outermost ones are left out.
    std::array<void*, 64> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // The array and its strings are one malloc block, so only the array is freed.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count),
                                                         &std::free);
    if (!symbols) return {};
    std::string out;
    // Frame 0 is this function; the caller's frame is the innermost of interest.
    for (int i = 1; i < count; ++i) {
        auto [function, where] = describe(symbols.get()[i]);
        const bool innermost = i == 1;
        if (innermost)
            out += colour ? "\x1b[31;1m -> \x1b[0m" : " -> ";
        else
            out += "    ";
        out += fmt::format("{}\n\t{} [{}]\n", function, where, frames[static_cast<std::size_t>(i)]);
    }
    return out;
}

}  // namespace crm::web
