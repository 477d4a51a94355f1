#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace crm::testing {

using CsvRows = std::vector<std::vector<std::string>>;

// `body` read back by Python's csv module, as a spreadsheet import would:
// the byte-order mark taken off by the utf-8-sig codec, fields split at
// `delimiter`. Throws when Python fails to read it.
inline CsvRows readCsvWithPython(const std::string& body, char delimiter) {
    char name[] = "/tmp/crm-csv-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    const std::filesystem::path file(name);
    std::ofstream(file, std::ios::binary) << body;
    const std::string command =
        std::string(
            "python3 -c 'import csv, json, sys\n"
            "with open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\") as f:\n"
            "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))' ") +
        file.string() + " '" + delimiter + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        const int status = ::pclose(pipe);
        std::filesystem::remove(file);
        if (status != 0) throw std::runtime_error("python3 could not read the CSV");
    } else {
        std::filesystem::remove(file);
        throw std::runtime_error("cannot run python3");
    }
    return nlohmann::json::parse(out).get<CsvRows>();
}

}  // namespace crm::testing
