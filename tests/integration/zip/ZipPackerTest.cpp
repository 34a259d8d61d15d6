// CreateZipFile as the export engines use it: which archive is written when, what it holds
// (checked with Info-ZIP's unzip and zipinfo), the log lines, and the failures.
#include "TestSupport.h"
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipError.h"
#include "platform/zip/ZipPacker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Single quotes keep a path with spaces as one shell word.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Fixed-seed, CSV-like text that compresses well and is the same on every run; lines are added
// until the text is at least size bytes long and then cut to exactly size, so the last line may be
// cut short.
std::string csvText(std::size_t size, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size)
        s += std::to_string(100000 + rng() % 900000) + ";de Vries;Rotterdam;2024-03-" +
             std::to_string(10 + rng() % 19) + ";" + std::to_string(rng() % 5000) + ",25;SHIPPED\r\n";
    s.resize(size);
    return s;
}

// Fixed-seed random bytes, which deflate cannot shrink; they force an entry to be stored.
std::string randomBytes(std::size_t size, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// One entry as Info-ZIP reports it.
struct Entry {
    std::string name;
    std::string method;  // zipinfo: "defN" (deflate, normal), "stor"
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::string crc;    // unzip -v, 8 hex digits
    std::string stamp;  // zipinfo -T: yyyymmdd.hhmmss
    std::string perms;  // zipinfo: -rw-r--r--
};

// Both tools are run first, and a non-zero exit is reported with its output. Entries from zipinfo
// are then matched by position with the CRC rows of unzip -v, so both must list entries in the
// same order.
std::vector<Entry> listArchive(const std::string& path) {
    std::string info, verbose;
    EXPECT_EQ(runCommand("zipinfo -l -T " + quoted(path) + " 2>&1", &info), 0) << info;
    EXPECT_EQ(runCommand("unzip -v " + quoted(path) + " 2>&1", &verbose), 0) << verbose;
    std::vector<Entry> entries;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        // Entry lines begin with a permission string starting with '-' or 'd'; header and summary
        // lines are skipped.
        if (line.size() < 10 || (line[0] != '-' && line[0] != 'd')) continue;
        std::istringstream f(line);
        Entry e;
        std::string version, os, type;
        // zipinfo -l columns are permissions, version, host OS, size, type, compressed size,
        // method and stamp; the rest of the line is read as the name, so names with spaces stay
        // whole.
        f >> e.perms >> version >> os >> e.size >> type >> e.compressedSize >> e.method >> e.stamp;
        std::getline(f >> std::ws, e.name);
        entries.push_back(e);
    }
    std::istringstream vlines(verbose);
    std::size_t i = 0;
    bool inTable = false;
    while (std::getline(vlines, line)) {
        // The entry rows of unzip -v lie between two dashed rule lines; the first rule turns
        // inTable on and the second turns it off.
        if (line.rfind("--------", 0) == 0) {
            inTable = !inTable;
            continue;
        }
        if (!inTable) continue;
        std::istringstream f(line);
        std::string length, method, size, ratio, date, time, crc;
        f >> length >> method >> size >> ratio >> date >> time >> crc;
        // The CRC is the seventh column; the bound on i drops rows beyond the zipinfo entries.
        if (i < entries.size()) entries[i++].crc = crc;
    }
    return entries;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

bool archiveTests(const std::string& path) {
    std::string out;
    // unzip -tq checks every entry's CRC; its output is attached to a failure.
    const int rc = runCommand("unzip -tq " + quoted(path) + " 2>&1", &out);
    EXPECT_EQ(rc, 0) << out;
    return rc == 0;
}

std::string unzipped(const std::string& path, const std::string& entry) {
    std::string out;
    EXPECT_EQ(runCommand("unzip -p " + quoted(path) + " " + quoted(entry), &out), 0);
    return out;
}

// Reads 2 or 4 bytes little-endian, the byte order of ZIP headers, starting from the highest byte;
// bytes 0x50 0x4B 0x03 0x04 give 0x04034b50.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The compressed data of the n-th entry, found by walking the local headers.
std::string entryData(const std::string& archive, int n) {
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        // Returns empty when the next local header signature is missing or the header would run
        // past the end, so asking for an entry that does not exist gives "".
        if (at + 30 > archive.size() || le(archive, at, 4) != 0x04034b50) return {};
        // In a local header, offset 18 holds the compressed size, 26 the name length and 28 the
        // extra field length, after a fixed 30 bytes; for name "a.txt" with no extra field the
        // data starts at at + 35.
        const std::size_t compressed = le(archive, at + 18, 4);
        const std::size_t start = at + 30 + le(archive, at + 26, 2) + le(archive, at + 28, 2);
        if (i == n) return archive.substr(start, compressed);
        at = start + compressed;
    }
}

// A folder to pack in, the component and its log.
struct Packing {
    std::string folder() const { return dir.slash(); }
    std::string folderNoSlash() const { return dir.path().string(); }
    std::string archive(const std::string& name = "out.zip") const { return dir.slash() + name; }
    void put(const std::string& name, const std::string& bytes) { writeFile(dir / name, bytes); }
    // Every pack uses this test folder as the base directory.
    void pack(const std::string& file, bool save, bool remove, const std::string& zip = "out.zip") {
        ABZip.CreateZipFile(file, folder(), zip, save, remove);
    }
    // Returns the collected lines and clears them, so the next check sees only the lines of the
    // calls after it.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }
    // Info-ZIP builds the archives that exist before a test, so appending meets a foreign writer's entries.
    void infoZip(const std::string& zip, const std::string& files) {
        std::string out;
        // -j drops folders from entry names, -X leaves out extra file attributes and -q keeps zip
        // quiet; running inside the folder lets the names be relative.
        ASSERT_EQ(
            runCommand("cd " + quoted(dir.path().string()) + " && zip -q -X -j " + zip + " " + files + " 2>&1", &out),
            0)
            << out;
    }

    TempDir dir{"norva-zip"};
    std::vector<std::string> log;
    // The log callback captures this, so ABZip is declared after log; each line the packer reports
    // is appended to log.
    ZipPacker ABZip{[this](const std::string& line) { log.push_back(line); }};
};

// Tests call put, pack and takeLog directly as fixture members.
class ZipPackerTest : public ::testing::Test, public Packing {};

// "<dir>/" in s stands for `folder`.
std::string expand(std::string s, const std::string& folder) {
    const std::string key = "<dir>/";
    // The search resumes after the inserted folder, so a folder that itself contains "<dir>/" is
    // not replaced again; "<dir>/x.txt" with "/tmp/f/" gives "/tmp/f/x.txt".
    for (auto at = s.find(key); at != std::string::npos; at = s.find(key, at + folder.size()))
        s.replace(at, key.size(), folder);
    return s;
}

using Lines = std::vector<std::string>;

TEST_F(ZipPackerTest, AppendsAfterTheEntriesOfAnOldArchiveOrStartsAfresh) {
    enum class Before { Nothing, ZipWithAB, NotZip };
    struct Case {
        const char* label;
        Before before;
        bool deleteFirst;
        Lines entries;
    };
    const Case cases[] = {
        {"old archive kept and appended to", Before::ZipWithAB, false, {"a.txt", "b.txt", "c.txt"}},
        {"old archive deleted first", Before::ZipWithAB, true, {"c.txt"}},
        {"a file that is no archive is deleted first", Before::NotZip, true, {"c.txt"}},
        {"no old archive, delete asked", Before::Nothing, true, {"c.txt"}},
        {"no old archive, append asked", Before::Nothing, false, {"c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The archive is removed and the three files are rewritten, so each case starts on its
        // own.
        fs::remove(archive());
        put("a.txt", csvText(5000, 1));
        put("b.txt", csvText(7000, 2));
        put("c.txt", csvText(9000, 3));
        if (c.before == Before::ZipWithAB) infoZip("out.zip", "a.txt b.txt");
        if (c.before == Before::NotZip) put("out.zip", "not an archive");
        // The old bytes are kept so the compressed data of the first two entries can be compared
        // after the append.
        const std::string old = c.before == Before::Nothing ? "" : readFile(archive());
        const auto oldEntries = c.before == Before::ZipWithAB ? listArchive(archive()) : std::vector<Entry>{};
        takeLog();

        pack("c.txt", true, c.deleteFirst);

        Lines expectedLog;
        // A delete line is logged only when deletion is asked and a file was there, whether it was
        // an archive or not.
        if (c.deleteFirst && c.before != Before::Nothing) expectedLog.push_back("delete file : " + archive());
        expectedLog.push_back("BaseDirectory : " + folder());
        expectedLog.push_back("Zip filename : " + archive());
        EXPECT_EQ(takeLog(), expectedLog);
        // With save set, the call leaves no archive open.
        EXPECT_FALSE(ABZip.hasOpenArchive());

        ASSERT_TRUE(archiveTests(archive()));
        const auto entries = listArchive(archive());
        EXPECT_EQ(names(entries), c.entries);
        for (const auto& name : c.entries) EXPECT_EQ(unzipped(archive(), name), readFile(dir / name)) << name;
        // Only the append case has three entries; its first two come from Info-ZIP and must be
        // copied unchanged.
        if (c.entries.size() == 3) {
            // The entries that were there keep their data: same sizes, CRC, time and compressed bytes.
            const std::string now = readFile(archive());
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(entries[i].method, oldEntries[i].method);
                EXPECT_EQ(entries[i].compressedSize, oldEntries[i].compressedSize);
                EXPECT_EQ(entries[i].crc, oldEntries[i].crc);
                EXPECT_EQ(entries[i].stamp, oldEntries[i].stamp);
                const std::string data = entryData(old, i);
                ASSERT_FALSE(data.empty());
                EXPECT_EQ(entryData(now, i), data) << entries[i].name << " was not copied as it was";
            }
        }
    }
}

TEST_F(ZipPackerTest, ANameAlreadyInTheArchiveIsSkippedWithLetterCaseIgnored) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"data.txt", "data.txt"}, {"data.txt", "DATA.TXT"}, {"Report.csv", "report.CSV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        put(c.first, csvText(3000, 1));
        // When both names are the same, only one file is written; otherwise both exist side by
        // side on a case-sensitive file system.
        if (std::string(c.first) != c.second) put(c.second, csvText(4000, 2));

        pack(c.first, true, false);
        takeLog();
        // The second call must add nothing; the skip leaves no extra log line.
        pack(c.second, true, false);

        EXPECT_EQ(takeLog(), (Lines{"BaseDirectory : " + folder(), "Zip filename : " + archive()}));
        EXPECT_EQ(names(listArchive(archive())), Lines{c.first});
        EXPECT_EQ(unzipped(archive(), c.first), readFile(dir / c.first));
    }
}

TEST(ZipArchiveTest, APendingNameIsSkippedWithLetterCaseIgnored) {
    TempDir dir("norva-zip");
    writeFile(dir / "a.txt", "first\n");
    writeFile(dir / "A.TXT", "second\n");
    ZipArchive zip;
    zip.open(dir.slash() + "out.zip");
    EXPECT_TRUE(zip.add("a.txt", dir / "a.txt"));
    // The name folds to one that is still pending in this session and not yet written, so add
    // returns false.
    EXPECT_FALSE(zip.add("A.TXT", dir / "A.TXT"));
    zip.close();
    std::string out;
    EXPECT_EQ(runCommand("unzip -Z1 " + quoted(dir.slash() + "out.zip"), &out), 0);
    EXPECT_EQ(out, "a.txt\n");
    EXPECT_EQ(unzipped(dir.slash() + "out.zip", "a.txt"), "first\n");
}

TEST(ZipArchiveTest, EveryLetterOfANameIsFoldedNotOnlyAToZ) {
    struct Case {
        const char* first;
        const char* second;
        bool skipped;
    };
    const Case cases[] = {
        {"\xC3\xBC"
         "ber.txt",
         "\xC3\x9C"
         "BER.TXT",
         true},                                          // über ÜBER
        {"\xC5\x93uvre.txt", "\xC5\x92uvre.txt", true},  // œ Œ
        {"caf\xC3\xA9.txt", "CAF\xC3\x89.TXT", true},    // café CAFÉ
        {"caf\xC3\xA9.txt", "cafe.txt", false},          // é is not e
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        TempDir dir("norva-zip");
        writeFile(dir / "one", "first\n");
        writeFile(dir / "two", "second\n");
        const std::string path = dir.slash() + "out.zip";
        // Pending in the same session, and an entry of the archive as it was opened.
        ZipArchive zip;
        zip.open(path);
        EXPECT_TRUE(zip.add(c.first, dir / "one"));
        EXPECT_EQ(zip.add(c.second, dir / "two"), !c.skipped);
        zip.close();
        ZipArchive again;
        again.open(path);
        // False in every case: c.second was either written itself or skipped as a folded match of
        // c.first.
        EXPECT_EQ(again.add(c.second, dir / "two"), false) << "already written by the first session";
        again.discard();
        // The archive is removed, so the second session below meets only c.first.
        fs::remove(path);
        zip.open(path);
        EXPECT_TRUE(zip.add(c.first, dir / "one"));
        zip.close();
        again.open(path);
        // Now only c.first is in the archive, so whether c.second is added depends on folding
        // alone.
        EXPECT_EQ(again.add(c.second, dir / "two"), !c.skipped);
        again.discard();
    }
}

TEST_F(ZipPackerTest, DeflatesWhatShrinksAndStoresTheRest) {
    struct Case {
        const char* label;
        std::string data;
        const char* method;
    };
    const std::string noise = randomBytes(300000);
    put("noise.bin", noise);
    // Info-ZIP stores the noise, so this archive's bytes are about as incompressible as the noise
    // itself.
    infoZip("noise.zip", "noise.bin");  // an archive of noise does not compress any further
    const Case cases[] = {
        {"text", csvText(50000), "defN"}, {"text of several MiB", csvText(5 * 1024 * 1024 + 17), "defN"},
        {"random bytes", noise, "stor"},  {"an existing ZIP file", readFile(dir / "noise.zip"), "stor"},
        {"two bytes", "ab", "stor"},      {"empty file", "", "stor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        put("export.dat", c.data);

        pack("export.dat", true, true);

        ASSERT_TRUE(archiveTests(archive()));
        const auto entries = listArchive(archive());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "export.dat");
        EXPECT_EQ(entries[0].method, c.method);
        EXPECT_EQ(entries[0].size, c.data.size());
        // A stored entry's compressed size equals its size; deflated CSV text must come out under
        // half its size.
        if (std::string(c.method) == "stor") {
            EXPECT_EQ(entries[0].compressedSize, c.data.size());
        } else {
            EXPECT_LT(entries[0].compressedSize, c.data.size() / 2);
        }
        if (c.data.empty()) {
            // The CRC-32 of empty input is 0.
            EXPECT_EQ(entries[0].crc, "00000000");
        }
        // EXPECT_TRUE with == keeps a failure from printing several MiB of data.
        EXPECT_TRUE(unzipped(archive(), "export.dat") == c.data) << "content differs";
    }
}

TEST_F(ZipPackerTest, KeepsModificationTimeAndPermissions) {
    struct Case {
        const char* label;
        std::string data;
        fs::perms perms;
        const char* shown;
    };
    const Case cases[] = {
        {"deflated", csvText(20000), fs::perms(0640), "-rw-r-----"},
        {"stored", randomBytes(20000), fs::perms(0644), "-rw-r--r--"},
    };
    // tm_mon counts from 0, so 6 is July; mktime reads the fields as local time, and tm_isdst -1
    // lets it decide daylight saving. An even second, 52, fits the ZIP time's 2-second steps
    // exactly.
    std::tm when{};
    when.tm_year = 2023 - 1900;
    when.tm_mon = 6;
    when.tm_mday = 14;
    when.tm_hour = 9;
    when.tm_min = 26;
    when.tm_sec = 52;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        put("export.dat", c.data);
        fs::permissions(dir / "export.dat", c.perms);
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        // Sets both the access and the modification time of the file to t.
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "export.dat").c_str(), times, 0), 0);

        pack("export.dat", true, true);

        const auto entries = listArchive(archive());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].stamp, "20230714.092652");
        // zipinfo shows mode 0640 as -rw-r----- and 0644 as -rw-r--r--.
        EXPECT_EQ(entries[0].perms, c.shown);
    }
}

TEST_F(ZipPackerTest, TheEntryTakesTheNamePartAndTheBytesOfTheFileWritten) {
    struct Case {
        std::string fileName;  // "<dir>/" stands for the archive folder
        const char* entry;
        const char* bytes;
    };
    const Case cases[] = {
        {"x.txt", "x.txt", "from the archive folder\n"},
        {"<dir>/x.txt", "x.txt", "from the archive folder\n"},
        {"C:\\Exports\\x.txt", "x.txt", "from the archive folder\n"},
        // Written into a subfolder: that file, not the older one of its name beside the archive.
        {"<dir>/sub/x.txt", "x.txt", "from the subfolder\n"},
        {"<dir>/sub/../sub/x.txt", "x.txt", "from the subfolder\n"},
        // A colon is part of a Linux file name.
        {"D:x.txt", "D:x.txt", "drive-like\n"},
        {"<dir>/orders 10:30.txt", "orders 10:30.txt", "half past ten\n"},
    };
    put("x.txt", "from the archive folder\n");
    put("D:x.txt", "drive-like\n");
    put("orders 10:30.txt", "half past ten\n");
    // "30.txt" is what would remain of "orders 10:30.txt" if the name were cut at the colon; its
    // different bytes would show that.
    put("30.txt", "not this one\n");
    fs::create_directory(dir / "sub");
    put("sub/x.txt", "from the subfolder\n");
    // The current folder is saved so each case can check that packing leaves it unchanged.
    const fs::path cwd = fs::current_path();
    for (const auto& c : cases) {
        const std::string fileName = expand(c.fileName, folder());
        SCOPED_TRACE(fileName);
        // deleteFirst is set, so each case's archive holds just the one entry it packed.
        pack(fileName, true, true);
        EXPECT_EQ(names(listArchive(archive())), Lines{c.entry});
        EXPECT_EQ(unzipped(archive(), c.entry), c.bytes);
        EXPECT_EQ(fs::current_path(), cwd) << "the current folder must stay as it was";
    }
}

// A "Multiple" run's shared archive: the flag pairs its callers pass for one and for three rows.
TEST_F(ZipPackerTest, SharedArchiveIsWrittenOnTheNextCallAndFinishedByTheLast) {
    struct Call {
        bool deleteFirst;
        bool save;
        Lines entriesAfter;  // empty: a 0-byte file
        bool openAfter;
        bool baseWithSlash;
    };
    struct Case {
        const char* label;
        std::vector<Call> calls;
    };
    // One row both starts and finishes the archive in one call. With three rows, save stays off
    // until the last call: each row is written out by the following call, so after call 1 the file
    // is 0 bytes and after call 2 it holds only row1.
    const Case cases[] = {
        {"one row", {{true, true, {"row1.txt"}, false, true}}},
        {"three rows",
         {{true, false, {}, true, true},
          {false, false, {"row1.txt"}, true, false},
          {false, true, {"row1.txt", "row2.txt", "row3.txt"}, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 1; i <= 3; ++i) put("row" + std::to_string(i) + ".txt", csvText(4000, static_cast<unsigned>(i)));
        // The row3 archive from an earlier run must be deleted by the first call, not appended to.
        infoZip("out.zip", "row3.txt");  // left from an earlier run
        takeLog();
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const Call& call = c.calls[i];
            SCOPED_TRACE("call " + std::to_string(i + 1));
            pack("row" + std::to_string(i + 1) + ".txt", call.save, call.deleteFirst);

            Lines expectedLog;
            // Only the first call asks to delete, and the old archive is there to delete.
            if (i == 0) expectedLog.push_back("delete file : " + archive());
            // The calls after the first, while an archive is open, log the base directory without
            // its trailing slash.
            expectedLog.push_back("BaseDirectory : " + (call.baseWithSlash ? folder() : folderNoSlash()));
            expectedLog.push_back("Zip filename : " + archive());
            EXPECT_EQ(takeLog(), expectedLog);
            EXPECT_EQ(ABZip.hasOpenArchive(), call.openAfter);
            if (call.entriesAfter.empty()) {
                EXPECT_EQ(fs::file_size(archive()), 0u) << "an archive that has no entry yet is a 0-byte file";
            } else {
                ASSERT_TRUE(archiveTests(archive()));
                EXPECT_EQ(names(listArchive(archive())), call.entriesAfter);
            }
        }
        for (const auto& name : c.calls.back().entriesAfter) EXPECT_EQ(unzipped(archive(), name), readFile(dir / name));
    }
}

TEST_F(ZipPackerTest, TheRootFolderKeepsItsSeparatorWhileAnArchiveIsOpen) {
    put("row1.txt", "one\n");
    // With save off, the archive of row1 stays open.
    pack("row1.txt", false, true);
    takeLog();
    // The archive name leads into a folder that does not exist, so nothing is written under "/".
    EXPECT_THROW(ABZip.CreateZipFile("row2.txt", "/", "norva-no-such-folder/out.zip", true, false), ZipError);
    EXPECT_EQ(takeLog(), Lines{"BaseDirectory : /"});
    // The open archive was written out before the failing one was opened.
    EXPECT_EQ(names(listArchive(archive())), Lines{"row1.txt"});
}

struct FailureCase {
    const char* label;
    std::function<void(Packing&)> setUp;
    std::string fileName;
    std::string zipFolder;  // relative to the test folder, with its trailing "/"
    bool deleteFirst;
    std::string message;       // "<dir>/" stands for the test folder
    Lines log;                 // the same
    // "folder" is also used: the path must then still be a directory.
    std::string archiveAfter;  // "absent", "empty" or the bytes expected
};

TEST(ZipPackerFailures, RaiseAnErrorNamingTheFileOrFolderAndTheCause) {
    const FailureCase cases[] = {
        {"the file to add is missing",
         nullptr,
         "missing.txt",
         "",
         true,
         "File not found: <dir>/missing.txt",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        // A path names that file only: an older file of its name beside the archive is not taken.
        {"the file written into a subfolder is missing there",
         [](Packing& t) {
             // An older x.txt beside the archive must not be taken for the missing sub/x.txt.
             fs::create_directory(t.dir / "sub");
             writeFile(t.dir / "x.txt", "yesterday\n");
         },
         "<dir>/sub/x.txt",
         "",
         true,
         "File not found: <dir>/sub/x.txt",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        {"a path into another folder",
         [](Packing& t) { writeFile(t.dir / "x.txt", "yesterday\n"); },
         "/some/other/folder/x.txt",
         "",
         true,
         "File not found: /some/other/folder/x.txt",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        {"the file to add is a folder",
         [](Packing& t) { fs::create_directory(t.dir / "x.txt"); },
         "x.txt",
         "",
         true,
         "Cannot read <dir>/x.txt: Is a directory",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        // Refused at once: reading a pipe would wait for a writer.
        {"the file to add is a pipe",
         [](Packing& t) { ASSERT_EQ(::mkfifo((t.dir / "x.txt").c_str(), 0600), 0); },
         "x.txt",
         "",
         true,
         "Cannot read <dir>/x.txt: not a regular file",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        {"no file name",
         nullptr,
         "exports/",
         "",
         true,
         "No file name in exports/",
         {"BaseDirectory : <dir>/", "Zip filename : <dir>/out.zip"},
         "empty"},
        {"a file that is no archive is in the way",
         [](Packing& t) {
             // Append mode meets a file that is not an archive; the call fails and leaves the file
             // as it was.
             writeFile(t.dir / "out.zip", "orders of today\n");
             writeFile(t.dir / "x.txt", "x\n");
         },
         "x.txt",
         "",
         false,
         "Not a ZIP archive: <dir>/out.zip",
         {"BaseDirectory : <dir>/"},
         "orders of today\n"},
        {"the folder does not exist",
         nullptr,
         "x.txt",
         "nope/",
         true,
         "Folder does not exist: <dir>/nope/",
         {"BaseDirectory : <dir>/nope/"},
         "absent"},
        {"the old archive cannot be deleted",
         [](Packing& t) {
             // A folder with a file inside it stands where the archive should be, so deleting the
             // old archive fails.
             fs::create_directory(t.dir / "out.zip");
             writeFile(t.dir / "out.zip" / "inside", "x");
             writeFile(t.dir / "x.txt", "x\n");
         },
         "x.txt",
         "",
         true,
         "Cannot delete old archive <dir>/out.zip: Is a directory",
         {"delete file : <dir>/out.zip"},
         "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new Packing per case gives each case its own folder, log and packer.
        Packing t;
        if (c.setUp) c.setUp(t);
        // zipFolder "nope/" names a folder that is not created.
        const std::string folder = t.dir.slash() + c.zipFolder;
        const std::string zip = folder + "out.zip";
        try {
            t.ABZip.CreateZipFile(expand(c.fileName, t.dir.slash()), folder, "out.zip", true, c.deleteFirst);
            // Non-fatal, so the log and archive checks below still run.
            ADD_FAILURE() << "no error raised";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.what(), expand(c.message, t.dir.slash()));
        }
        Lines expectedLog;
        for (const auto& line : c.log) expectedLog.push_back(expand(line, t.dir.slash()));
        EXPECT_EQ(t.log, expectedLog);
        // No archive stays open after any of the failures.
        EXPECT_FALSE(t.ABZip.hasOpenArchive());
        if (c.archiveAfter == "absent") {
            EXPECT_FALSE(fs::exists(zip));
        } else if (c.archiveAfter == "empty") {
            // The 0-byte archive is left in place.
            EXPECT_EQ(fs::file_size(zip), 0u) << "left for the caller to delete";
        } else if (c.archiveAfter == "folder") {
            EXPECT_TRUE(fs::is_directory(zip));
        } else {
            EXPECT_EQ(readFile(zip), c.archiveAfter);
        }
    }
}

TEST_F(ZipPackerTest, AfterAFailureTheNextCallStartsWithoutAnOpenArchive) {
    put("row1.txt", "one\n");
    put("row3.txt", "three\n");
    // row1 is left pending in an open archive.
    pack("row1.txt", false, true);
    // row2 does not exist, so the call fails.
    EXPECT_THROW(pack("row2.txt", false, false), ZipError);
    EXPECT_FALSE(ABZip.hasOpenArchive());
    EXPECT_EQ(names(listArchive(archive())), Lines{"row1.txt"}) << "written out before the failing file was looked up";
    takeLog();

    // A new archive name shows that the packer starts fresh and does not reuse the archive the
    // failure closed.
    pack("row3.txt", true, true, "other.zip");

    EXPECT_EQ(takeLog(), (Lines{"BaseDirectory : " + folder(), "Zip filename : " + archive("other.zip")}));
    EXPECT_EQ(names(listArchive(archive("other.zip"))), Lines{"row3.txt"});
    EXPECT_EQ(names(listArchive(archive())), Lines{"row1.txt"});
}

TEST_F(ZipPackerTest, AFullDiskRaisesAndLeavesTheOldArchiveAsItWas) {
    struct Case {
        const char* label;
        std::string oldEntry;  // size of what is there already
        std::string newFile;
        rlim_t limit;
    };
    const Case cases[] = {
        {"deflated data does not fit", csvText(2000, 1), csvText(3 * 1024 * 1024, 2), 256 * 1024},
        {"the new archive does not fit", randomBytes(600 * 1024), csvText(1024 * 1024, 2), 700 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(archive());
        put("old.dat", c.oldEntry);
        infoZip("out.zip", "old.dat");
        const std::string before = readFile(archive());
        put("new.txt", c.newFile);
        {
            // The limit holds only inside this block, so the checks below can read and list files
            // again.
            FileSizeLimit limit(c.limit);
            try {
                pack("new.txt", true, false);
                ADD_FAILURE() << "no error raised";
            } catch (const ZipError& e) {
                const std::string what = e.what();
                EXPECT_EQ(what.rfind("Cannot write archive " + archive() + ": ", 0), 0u) << what;
                // The cause must come from the system's error text for a file over the size limit.
                EXPECT_NE(what.find("File too large"), std::string::npos) << what;
            }
        }
        EXPECT_FALSE(ABZip.hasOpenArchive());
        EXPECT_TRUE(readFile(archive()) == before) << "the old archive must stay as it was";
        // After the failure only the three files of the test may remain in the folder.
        for (const auto& f : fs::directory_iterator(dir.path()))
            EXPECT_TRUE(f.path().filename() == "old.dat" || f.path().filename() == "new.txt" ||
                        f.path().filename() == "out.zip")
                << "left behind: " << f.path();
    }
}

// Permission bits do not stop root, so the packing runs in a child that gives up root first.
TEST_F(ZipPackerTest, AReadOnlyFolderRaisesPermissionDenied) {
    struct Case {
        const char* label;
        bool oldArchive;
        const char* pattern;
    };
    const Case cases[] = {
        {"new archive", false, "Cannot create archive .*/ro/out\\.zip: Permission denied"},
        {"old archive appended to", true, "Cannot write archive .*/ro/out\\.zip: .*Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path ro = dir / "ro";
        fs::remove_all(ro);
        fs::create_directory(ro);
        writeFile(ro / "x.txt", csvText(100000));
        writeFile(ro / "old.txt", "old\n");
        if (c.oldArchive) {
            infoZip("ro/out.zip", "ro/old.txt");
            // The archive itself is writable, so a failure has to come from the read-only folder.
            fs::permissions(ro / "out.zip", fs::perms(0666));
        }
        // Other users can enter the test folder, so the child can still reach ro after dropping
        // root.
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(ro, fs::perms(0555));
        const std::string before = c.oldArchive ? readFile(ro / "out.zip") : "";

        // EXPECT_EXIT runs the block in a child process and matches the pattern against what the
        // child writes to stderr.
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
                try {
                    ABZip.CreateZipFile("x.txt", ro.string() + "/", "out.zip", true, false);
                } catch (const ZipError& e) {
                    std::fputs(e.what(), stderr);
                    std::_Exit(1);
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), c.pattern);

        // Back in the parent: an old archive must be unchanged, and a new one must not exist.
        if (c.oldArchive) {
            EXPECT_TRUE(readFile(ro / "out.zip") == before);
        } else {
            EXPECT_FALSE(fs::exists(ro / "out.zip"));
        }
        // The folder is made writable again so the temporary folder can be removed.
        fs::permissions(ro, fs::perms(0755));
    }
}

}  // namespace
}  // namespace norva::test
