// Preloaded into a server (LD_PRELOAD) to write down what every statement it
// runs is: on a statement's first step after a reset, its text and the values
// bound to it go to the file named by CRM_SQL_TRACE. bench/run takes a page's
// statements from there for the page's own reference (page_statements), so
// the reference follows whatever the server prepares, without a list of texts
// kept by hand beside the code.
//
// Written per statement:
//   Q <sql bytes>\n<sql>\n     then per parameter, in order:
//   i <int64>\n | f <hex double>\n | t <bytes>\n<text>\n | n\n     and then .\n

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Arg {
    char kind = 'n';
    std::int64_t i = 0;
    double f = 0;
    std::string t;
};

Arg intArg(std::int64_t v) {
    Arg a;
    a.kind = 'i';
    a.i = v;
    return a;
}

Arg doubleArg(double v) {
    Arg a;
    a.kind = 'f';
    a.f = v;
    return a;
}

Arg textArg(const char* v, std::size_t size) {
    Arg a;
    a.kind = 't';
    a.t.assign(v != nullptr ? v : "", size);
    return a;
}

struct Bound {
    std::vector<Arg> args;
    bool stepping = false;
};

std::mutex mu;
std::unordered_map<sqlite3_stmt*, Bound> statements;

template <class F>
F next(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* sym = dlsym(RTLD_NEXT, name);
    if (sym == nullptr) std::abort();
    return reinterpret_cast<F>(sym);
}

FILE* out() {
    static FILE* file = [] {
        const char* path = std::getenv("CRM_SQL_TRACE");
        return path != nullptr ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

void setArg(sqlite3_stmt* s, int index, Arg arg) {
    if (index < 1) return;
    const std::lock_guard lock(mu);
    auto& args = statements[s].args;
    const auto at = static_cast<std::size_t>(index);
    if (args.size() < at) args.resize(at);
    args[at - 1] = std::move(arg);
}

void write(sqlite3_stmt* s, const Bound& bound) {
    FILE* f = out();
    if (f == nullptr) return;
    const char* sql = sqlite3_sql(s);
    const std::string text = sql != nullptr ? sql : "";
    std::fprintf(f, "Q %zu\n%s\n", text.size(), text.c_str());
    for (const Arg& a : bound.args) {
        switch (a.kind) {
            case 'i':
                std::fprintf(f, "i %lld\n", static_cast<long long>(a.i));
                break;
            case 'f':
                std::fprintf(f, "f %a\n", a.f);
                break;
            case 't':
                std::fprintf(f, "t %zu\n", a.t.size());
                std::fwrite(a.t.data(), 1, a.t.size(), f);
                std::fputc('\n', f);
                break;
            default:
                std::fputs("n\n", f);
        }
    }
    std::fputs(".\n", f);
    std::fflush(f);
}

}  // namespace

extern "C" {

int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) {
    static const auto real = next<int (*)(sqlite3_stmt*, int, sqlite3_int64)>(__func__);
    setArg(s, i, intArg(v));
    return real(s, i, v);
}

int sqlite3_bind_int(sqlite3_stmt* s, int i, int v) {
    static const auto real = next<int (*)(sqlite3_stmt*, int, int)>(__func__);
    setArg(s, i, intArg(v));
    return real(s, i, v);
}

int sqlite3_bind_double(sqlite3_stmt* s, int i, double v) {
    static const auto real = next<int (*)(sqlite3_stmt*, int, double)>(__func__);
    setArg(s, i, doubleArg(v));
    return real(s, i, v);
}

int sqlite3_bind_null(sqlite3_stmt* s, int i) {
    static const auto real = next<int (*)(sqlite3_stmt*, int)>(__func__);
    setArg(s, i, Arg{});
    return real(s, i);
}

int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* v, int n, void (*d)(void*)) {
    static const auto real =
        next<int (*)(sqlite3_stmt*, int, const char*, int, void (*)(void*))>(__func__);
    const std::size_t size =
        n < 0 ? std::string(v != nullptr ? v : "").size() : static_cast<std::size_t>(n);
    setArg(s, i, textArg(v, size));
    return real(s, i, v, n, d);
}

int sqlite3_bind_text64(sqlite3_stmt* s, int i, const char* v, sqlite3_uint64 n, void (*d)(void*),
                        unsigned char enc) {
    static const auto real = next<int (*)(sqlite3_stmt*, int, const char*, sqlite3_uint64,
                                          void (*)(void*), unsigned char)>(__func__);
    setArg(s, i, textArg(v, static_cast<std::size_t>(n)));
    return real(s, i, v, n, d, enc);
}

int sqlite3_clear_bindings(sqlite3_stmt* s) {
    static const auto real = next<int (*)(sqlite3_stmt*)>(__func__);
    {
        const std::lock_guard lock(mu);
        statements[s].args.clear();
    }
    return real(s);
}

int sqlite3_reset(sqlite3_stmt* s) {
    static const auto real = next<int (*)(sqlite3_stmt*)>(__func__);
    {
        const std::lock_guard lock(mu);
        statements[s].stepping = false;
    }
    return real(s);
}

int sqlite3_finalize(sqlite3_stmt* s) {
    static const auto real = next<int (*)(sqlite3_stmt*)>(__func__);
    {
        const std::lock_guard lock(mu);
        statements.erase(s);
    }
    return real(s);
}

int sqlite3_step(sqlite3_stmt* s) {
    static const auto real = next<int (*)(sqlite3_stmt*)>(__func__);
    {
        const std::lock_guard lock(mu);
        Bound& bound = statements[s];
        if (!bound.stepping) {
            bound.stepping = true;
            write(s, bound);
        }
    }
    const int rc = real(s);
    // A statement stepped to its end starts over at its next step.
    if (rc != SQLITE_ROW) {
        const std::lock_guard lock(mu);
        statements[s].stepping = false;
    }
    return rc;
}

}  // extern "C"
