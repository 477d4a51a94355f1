#include "internal/handlers/data/exports.hpp"

#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/data/json_export.hpp"
#include "internal/handlers/reports/reports.hpp"
#include "internal/web/csv.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// Bytes of CSV handed to the response at a time: a whole piece, so that
// nothing reaches the response before it goes out, and a failing batch can
// still be answered with a 500 until the first piece has gone.
constexpr std::size_t kPieceBytes = web::kLargeBodyBytes;

void csvHeaders(web::ResponseWriter& w, std::string_view name) {
    w.header().set(web::http::field::content_type, "text/csv; charset=utf-8");
    w.header().set(web::http::field::content_disposition,
                   "attachment; filename=\"" + std::string(name) + ".csv\"");
}

void writeField(web::CsvWriter& csv, const db::ExportColumn& column, const db::ExportCell& field) {
    if (const auto* text = std::get_if<std::string>(&field)) {
        csv.text(*text);
        return;
    }
    const auto* number = std::get_if<std::int64_t>(&field);
    if (number == nullptr) {
        csv.empty();
        return;
    }
    switch (column.type) {
        case db::ColumnType::Cents:
            csv.cents(*number);
            return;
        case db::ColumnType::Flag:
            csv.text(*number != 0 ? "Yes" : "No");
            return;
        case db::ColumnType::Integer:
        case db::ColumnType::Text:
            csv.number(*number);
            return;
    }
}

// Every row of the kind for the filter, read in batches and sent in pieces.
void streamList(App& app, web::ResponseWriter& w, const web::Request& r, std::int64_t accountID,
                db::ExportKind kind) {
    const db::ExportFilter filter{accountID, queryFilter(r, "client_id"),
                                  queryFilter(r, "customer_id"), queryFilter(r, "question_id")};
    const auto columns = db::exportColumns(kind);
    // The first batch is read before anything is sent, so that a failing
    // store still answers with its error rather than a cut-off file.
    auto rows = app.store->exports().batch(kind, filter, 0, kExportBatchRows);
    if (!rows) return respondStorageError(w, 500, rows.error());

    csvHeaders(w, db::exportKindName(kind));
    web::CsvWriter csv(web::csvDialect(r.queryValue("sep")));
    csv.byteOrderMark();
    for (const db::ExportColumn& column : columns) csv.text(column.name);
    csv.endRow();
    while (true) {
        for (const db::ExportRow& row : *rows) {
            for (std::size_t i = 0; i < columns.size(); ++i) writeField(csv, columns[i], row[i]);
            csv.endRow();
            if (csv.bytes().size() >= kPieceBytes) {
                w.write(csv.bytes());
                csv.bytes().clear();
            }
        }
        if (rows->size() < kExportBatchRows) break;
        const auto last = std::get<std::int64_t>(rows->back().front());
        rows = app.store->exports().batch(kind, filter, last, kExportBatchRows);
        if (!rows) {
            if (!w.streaming()) return respondStorageError(w, 500, rows.error());
            // Part of the file has gone out: the only honest end is a cut.
            throw web::StopWriting{};
        }
    }
    w.write(csv.bytes());
}

// One table of the report; a small answer, read in one snapshot.
void sendReportTable(App& app, web::ResponseWriter& w, const web::Request& r,
                     std::int64_t accountID, std::string_view slug) {
    const auto snapshot = app.store->readScope();
    const auto loaded = loadReport(app, w, r, accountID, -1, ReportFor::File);
    if (!loaded) return;
    const ReportTable* table = findTable(loaded->tables, slug);
    if (table == nullptr) return web::error(w, 404, "No such export");

    csvHeaders(w, "report-" + std::string(slug) + "-" + formatDate(loaded->period.from) + "-" +
                      formatDate(loaded->period.to));
    web::CsvWriter csv(web::csvDialect(r.queryValue("sep")));
    csv.byteOrderMark();
    for (const std::string_view heading : table->headings) csv.text(heading);
    csv.endRow();
    for (const auto& row : table->rows) {
        for (const ReportCell& cell : row) {
            switch (cell.kind) {
                case ReportCell::Kind::Text:
                    csv.text(cell.text);
                    break;
                case ReportCell::Kind::Number:
                    csv.number(cell.value);
                    break;
                case ReportCell::Kind::Cents:
                    csv.cents(cell.value);
                    break;
            }
        }
        csv.endRow();
    }
    w.write(csv.bytes());
}

}  // namespace

bool readsInBatches(std::string_view path) {
    if (path.starts_with("/export/")) return true;
    return path.starts_with("/customers/") && path.ends_with("/export.json");
}

void ExportFile(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::string_view file = r.param("file");

    if (file == "account.json") return sendAccountJson(app, w, *auth);
    constexpr std::string_view kCsv = ".csv";
    constexpr std::string_view kReport = "report-";
    if (!file.ends_with(kCsv)) return web::error(w, 404, "No such export");
    const std::string_view stem = file.substr(0, file.size() - kCsv.size());
    if (stem.starts_with(kReport)) {
        return sendReportTable(app, w, r, *auth, stem.substr(kReport.size()));
    }
    const auto kind = db::exportKindNamed(stem);
    if (!kind) return web::error(w, 404, "No such export");
    streamList(app, w, r, *auth, *kind);
}

}  // namespace crm::handlers
