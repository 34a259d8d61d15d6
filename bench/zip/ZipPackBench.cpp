// Packs one generated export file (semicolon-separated order rows, 200 MB by default) with
// ZipPacker and with Info-ZIP's `zip -6`, the tool an operator would otherwise use, and
// prints both wall times and their ratio (best of several runs, taken in turn).
#include "platform/zip/ZipPacker.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace fs = std::filesystem;
using norva::bench::seconds;

namespace {

// Writes order rows until at least `bytes` bytes are written, so the file can pass the target by
// part of one row: 200 MB asks for 209,715,200 bytes.
void generate(const fs::path& file, std::uint64_t bytes) {
    static const char* names[] = {"Jansen", "de Vries", "van den Berg", "Bakker",   "Visser", "Smit",
                                  "Meijer", "de Boer",  "Mulder",       "de Groot", "Bos",    "Vos",
                                  "Peters", "Hendriks", "van Leeuwen",  "Dekker"};
    static const char* cities[] = {"Amsterdam", "Rotterdam", "Utrecht", "Eindhoven", "Groningen",
                                   "Tilburg",   "Almere",    "Breda",   "Nijmegen",  "Apeldoorn"};
    static const char* states[] = {"NEW", "SHIPPED", "DELIVERED", "RETURNED", "CANCELLED"};
    // Fixed seed, shifted and xored on every call, so runs of one build write the same rows.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    std::ofstream out(file, std::ios::binary);
    // A 1 MiB stream buffer, installed before the first write, so short row writes are gathered
    // before reaching the file.
    std::vector<char> buffer(1 << 20);
    out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    char line[256];
    std::uint64_t written = 0;
    for (unsigned long long id = 100000; written < bytes; ++id) {
        const std::uint64_t r = next();
        // Fields take different bit ranges of one draw r; two further draws give the article
        // number and the account digits, and each row ends in CR LF.
        const int n = std::snprintf(
            line, sizeof line,
            "%llu;%s;%s;%04u-%02u-%02u %02u:%02u:%02u;%u,%02u;%s;ART-%05u;%u;NL%02u RABO %010llu\r\n", id,
            names[r % 16], cities[(r >> 4) % 10], 2020 + unsigned((r >> 8) % 6), 1 + unsigned((r >> 12) % 12),
            1 + unsigned((r >> 16) % 28), unsigned((r >> 21) % 24), unsigned((r >> 26) % 60), unsigned((r >> 32) % 60),
            unsigned((r >> 38) % 5000), unsigned((r >> 50) % 100), states[(r >> 57) % 5], unsigned(next() % 40000),
            unsigned((r >> 44) % 20) + 1, unsigned((r >> 56) % 90) + 10,
            static_cast<unsigned long long>(next() % 10000000000ull));
        out.write(line, n);
        written += static_cast<std::uint64_t>(n);
    }
}

// Runs a shell command, reports a nonzero status together with the command, and returns that
// status.
int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc != 0) std::cerr << "failed (" << rc << "): " << command << "\n";
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mb = 200;
    int runs = 3;
    fs::path base = fs::temp_directory_path();
    // Options come in pairs: a last option without its value is skipped, and an unknown option
    // prints the usage and exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--mb")
            mb = std::stoull(argv[i + 1]);
        else if (opt == "--runs")
            runs = std::max(1, std::stoi(argv[i + 1]));
        else if (opt == "--dir")
            base = argv[i + 1];
        else {
            std::cerr << "usage: bench_zip [--mb N] [--runs N] [--dir FOLDER]\n";
            return 2;
        }
    }
    // Checked before generating, so a missing zip fails at once rather than after the whole file
    // is written.
    if (run("zip -v >/dev/null") != 0) {
        std::cerr << "Info-ZIP zip is needed (Debian package zip)\n";
        return 2;
    }

    // The process id keeps concurrent runs in separate folders.
    const fs::path dir = base / ("norva-bench-zip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    const fs::path data = dir / "orders.csv";
    // Megabytes to bytes: 200 << 20 is 209,715,200.
    generate(data, mb << 20);
    cpu_set_t cores;
    // Cores this process may run on, or 0 if the query fails; it is only printed.
    const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    std::cout << "file: " << fs::file_size(data) << " bytes of order rows; cores usable: " << usable << "\n";

    // Progress lines are dropped, so logging adds nothing to ZipPacker's time.
    norva::ZipPacker packer([](const std::string&) {});
    double best = 1e300;
    double bestInfoZip = 1e300;
    // The tools alternate within each run, so cache and clock changes fall on both; each archive
    // is removed first, so every run builds a new one instead of updating it.
    for (int r = 1; r <= runs; ++r) {
        fs::remove(dir / "norva.zip");
        const double ours = seconds([&] { packer.CreateZipFile("orders.csv", folder, "norva.zip", true, true); });
        fs::remove(dir / "infozip.zip");
        // Runs from the folder, so the entry is the bare name orders.csv; -X leaves out extra file
        // attributes.
        const double theirs = seconds([&] { run("cd '" + dir.string() + "' && zip -6 -q -X infozip.zip orders.csv"); });
        std::printf("run %d: ZipPacker %.3f s, zip -6 %.3f s\n", r, ours, theirs);
        best = std::min(best, ours);
        bestInfoZip = std::min(bestInfoZip, theirs);
    }
    // Only ZipPacker's last archive is tested, and that result decides the exit status.
    const bool valid = run("unzip -tq '" + (dir / "norva.zip").string() + "' >/dev/null") == 0;
    const double size = static_cast<double>(fs::file_size(data));
    std::printf("ZipPacker: %.3f s, archive %.1f%% of the file%s\n", best,
                100.0 * static_cast<double>(fs::file_size(dir / "norva.zip")) / size, valid ? "" : " (FAILS unzip -t)");
    std::printf("zip -6:    %.3f s, archive %.1f%% of the file\n", bestInfoZip,
                100.0 * static_cast<double>(fs::file_size(dir / "infozip.zip")) / size);
    // Below 1 means ZipPacker is faster: 1.2 s against 2.4 s prints 0.50x.
    std::printf("ratio ZipPacker / zip -6: %.2fx\n", best / bestInfoZip);
    // Removes the generated file with its folder; a failed unzip test makes the exit status 1.
    fs::remove_all(dir);
    return valid ? 0 : 1;
}
