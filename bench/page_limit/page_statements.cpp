// The storage part of a page's limit: runs the statements a page ran (as
// sql_trace wrote them down) through the bare SQLite C API, on as many
// threads as the server has I/O threads, each thread with its own connection
// and each statement prepared once, and prints the pages' worth of
// statements done per second:
//
//   page_statements --db FILE --trace FILE --threads N --seconds S
//   -> PAGE rate=<pages/s> statements=<per page> rows=<per page>
//
// Rows are read column by column as a page reads them (text and numbers), so
// the reference does what the server cannot avoid and nothing else.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Arg {
    char kind = 'n';
    std::int64_t i = 0;
    double f = 0;
    std::string t;
};

struct Statement {
    std::string sql;
    std::vector<Arg> args;
};

struct Options {
    std::string db;
    std::string trace;
    int threads = 1;
    double seconds = 5;
};

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "page_statements: " << what << "\n";
    std::exit(1);
}

std::string readBytes(std::istream& in, std::size_t size) {
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (in.get() != '\n') fail("the trace is cut short");
    return text;
}

std::vector<Statement> readTrace(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::vector<Statement> page;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Q ", 0) != 0) fail("unexpected trace line: " + line);
        Statement s;
        s.sql = readBytes(in, std::stoull(line.substr(2)));
        while (std::getline(in, line) && line != ".") {
            Arg a;
            a.kind = line.at(0);
            if (a.kind == 'i') a.i = std::stoll(line.substr(2));
            if (a.kind == 'f') a.f = std::strtod(line.c_str() + 2, nullptr);
            if (a.kind == 't') a.t = readBytes(in, std::stoull(line.substr(2)));
            s.args.push_back(std::move(a));
        }
        page.push_back(std::move(s));
    }
    if (page.empty()) fail("no statements in " + path);
    return page;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--db") {
            o.db = value;
        } else if (name == "--trace") {
            o.trace = value;
        } else if (name == "--threads") {
            o.threads = std::stoi(value);
        } else if (name == "--seconds") {
            o.seconds = std::stod(value);
        } else {
            fail("unknown option " + std::string(name));
        }
    }
    if (o.db.empty() || o.trace.empty() || o.threads < 1) {
        fail("usage: --db FILE --trace FILE --threads N --seconds S");
    }
    return o;
}

// One thread's connection and its statements, each prepared once.
class Runner {
public:
    Runner(const std::string& path, const std::vector<Statement>& page) : page_(page) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            fail("cannot open " + path);
        }
        sqlite3_busy_timeout(db_, 5000);
        for (const Statement& s : page_) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, s.sql.data(), static_cast<int>(s.sql.size()),
                                   SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                fail("prepare: " + std::string(sqlite3_errmsg(db_)) + " in " + s.sql);
            }
            stmts_.push_back(stmt);
        }
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() {
        for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }

    // Runs the page's statements once; the rows read.
    std::int64_t page() {
        std::int64_t rows = 0;
        for (std::size_t k = 0; k < stmts_.size(); ++k) {
            sqlite3_stmt* s = stmts_[k];
            const auto& args = page_[k].args;
            for (std::size_t i = 0; i < args.size(); ++i) bind(s, static_cast<int>(i + 1), args[i]);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                ++rows;
                read(s);
            }
            if (rc != SQLITE_DONE) fail("step: " + std::string(sqlite3_errmsg(db_)));
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
        return rows;
    }

    std::size_t sink() const { return sink_; }

private:
    static void bind(sqlite3_stmt* s, int i, const Arg& a) {
        switch (a.kind) {
            case 'i':
                sqlite3_bind_int64(s, i, a.i);
                break;
            case 'f':
                sqlite3_bind_double(s, i, a.f);
                break;
            case 't':
                sqlite3_bind_text64(s, i, a.t.data(), a.t.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            default:
                sqlite3_bind_null(s, i);
        }
    }

    void read(sqlite3_stmt* s) {
        const int n = sqlite3_column_count(s);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    sink_ += static_cast<std::size_t>(sqlite3_column_int64(s, c));
                    break;
                case SQLITE_FLOAT:
                    sink_ += static_cast<std::size_t>(sqlite3_column_double(s, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sink_ += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(s, c));
                    sink_ += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
            }
        }
    }

    const std::vector<Statement>& page_;
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
    std::size_t sink_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const std::vector<Statement> page = readTrace(o.trace);

    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> pages{0};
    std::atomic<std::int64_t> rowsPerPage{0};
    std::atomic<std::size_t> sink{0};
    std::latch ready(o.threads);
    std::vector<std::jthread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back([&] {
            Runner runner(o.db, page);
            rowsPerPage = runner.page();
            ready.count_down();
            std::int64_t done = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                runner.page();
                if (measuring.load(std::memory_order_relaxed)) ++done;
            }
            pages += done;
            sink += runner.sink();
        });
    }
    ready.wait();
    // A short warm-up, so that the pages counted run on warm caches.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    measuring = false;
    const auto end = std::chrono::steady_clock::now();
    stop = true;
    threads.clear();
    const double elapsed = std::chrono::duration<double>(end - start).count();
    std::printf("PAGE rate=%.1f statements=%zu rows=%lld sink=%zu\n",
                static_cast<double>(pages.load()) / elapsed, page.size(),
                static_cast<long long>(rowsPerPage.load()), sink.load() % 10);
    return 0;
}
