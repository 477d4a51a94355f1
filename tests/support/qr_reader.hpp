#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// QR codes read back by real decoders: an SVG drawn to PNG by rsvg-convert
// (librsvg) and read by zbarimg (zbar), never by the code under test.
namespace crm::testing {

// What `command` prints on standard output; its exit status in `status`.
inline std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    status = ::pclose(pipe);
    return out;
}

// The text zbarimg reads from the SVG document `svg`, drawn at 480 pixels;
// a sentence saying what failed when it reads none.
inline std::string readQrSvg(const std::string& svg) {
    char dir[] = "/tmp/crm-qr-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return "mkdtemp failed";
    const std::filesystem::path folder(dir);
    std::ofstream(folder / "code.svg") << svg;
    int status = 0;
    runCommand("rsvg-convert -w 480 -h 480 -b white -o " + (folder / "code.png").string() + " " +
                   (folder / "code.svg").string(),
               status);
    std::string text;
    if (status == 0) {
        // zbarimg complains on standard error when no D-Bus runs; its
        // reading is on standard output.
        text = runCommand("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " +
                              (folder / "code.png").string() + " 2>/dev/null",
                          status);
        if (status != 0) text = "zbarimg read nothing: " + text;
    } else {
        text = "rsvg-convert failed";
    }
    std::filesystem::remove_all(folder);
    // zbarimg ends each symbol with a line feed.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace crm::testing
