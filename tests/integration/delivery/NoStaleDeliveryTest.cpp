// No stale or overwritten data is ever delivered. Every case runs a real export against
// the MariaDB, FTP and SFTP servers and checks one rule: every pending row that a closing
// statement marked delivered has its own bytes on the server; a row that is not marked
// comes with "Failed upload.." in the log or an error box. Old files of the same names lie
// in the extract folder and on the server, holding other rows' data ("<id>;Stale").
#include <zip.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "HeadDetailFixture.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// What a file on the server holds: the file itself, or each entry of an archive.
Files serverFiles(const fs::path& path) {
    Files files;
    if (!fs::is_regular_file(path)) return files;
    if (path.extension() != ".zip") {
        files.emplace_back(path.filename().string(), readFile(path));
        return files;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return {{path.filename().string(), readFile(path)}};
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        files.emplace_back(st.name, bytes);
    }
    zip_close(archive);
    return files;
}

// A line of the row: its header line (header/detail layouts) or its row line (single file).
bool holdsRow(const std::string& bytes, const std::string& oid, const std::string& customer) {
    const std::string marker = oid + ";" + customer;
    for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        const bool lineStart = at == 0 || bytes[at - 1] == '\n';
        const char after = at + marker.size() < bytes.size() ? bytes[at + marker.size()] : '\0';
        if (lineStart && (after == ';' || after == '\r')) return true;
    }
    return false;
}

// An FTP account of the fixture server that ignores letter case as a Windows server
// does: it stores every name lower-cased.
constexpr int kFoldingFtp = 3;

struct Case {
    const char* what;
    int transfer;  // ftp_enable: 1 FTP, 2 SFTP; or kFoldingFtp
    // Orders, stale files, folders and the definition for this case.
    std::function<void()> arrange;
    // Remote names (under "in") that this case may deliver to, stale ones included.
    std::function<std::vector<std::string>()> remotes;
    // What must come of it: the rows marked delivered, and a text the error box must
    // hold ("" for no box).
    std::vector<std::string> delivered;
    std::string box;
    bool failedUpload;
};

class NoStaleDelivery : public HeadDetailTest {
public:
    // Where a name of the remote folder "in" lands on the server of `transfer`.
    fs::path remoteOf(int transfer, const std::string& name) const {
        if (transfer == kFoldingFtp) return ftpRemote(QString::fromStdString(name).toLower().toStdString());
        return transfer == 1 ? ftpRemote(name) : sftpRemote(name);
    }
    SqlRow foldingFtpSettings() const {
        SqlRow settings = ftpSettings();
        for (auto& [column, value] : settings)
            if (column == "ftp_username") value = fixtureValue("ftp", "FOLD_USER");
        return settings;
    }
    // A folder inside the extract folder, or in the remote folder "in" of a server.
    void localFolder(const std::string& name) { fs::create_directories(out / name); }
    void remoteFolder(int transfer, const std::string& name) {
        fs::create_directories(remoteOf(transfer, name));
        remoteFolders.push_back(remoteOf(transfer, name));
    }
    // An old archive or text file of an earlier run, holding the rows ids as "<id>;Stale".
    void staleLocal(const std::string& name, std::initializer_list<int> ids) {
        std::string lines;
        for (int id : ids) lines += crlf({std::to_string(id) + ";Stale;old.txt"});
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") {
            const fs::path entry = out / (prefix() + "stale-entry.txt");
            writeFile(entry, lines);
            ASSERT_EQ(runCommand("zip -q -j '" + (out / name).string() + "' '" + entry.string() + "'"), 0);
            fs::remove(entry);
        } else {
            writeFile(out / name, lines);
        }
    }
    void staleRemote(int transfer, const std::string& name, std::initializer_list<int> ids) {
        std::string lines;
        for (int id : ids) lines += crlf({std::to_string(id) + ";Stale;old.txt"});
        writeFile(remoteOf(transfer, name), lines);
    }
    std::vector<fs::path> remoteFolders;

    // The case's remote names and the orders' usual file and archive names.
    std::vector<std::string> candidates(const Case& c) const {
        std::vector<std::string> all = c.remotes();
        for (int i = 1; i <= 3; ++i) {
            all.push_back(txt(i));
            all.push_back(zip(i));
        }
        return all;
    }

    // What the case's remote files hold.
    Files onServer(const Case& c) const {
        Files files;
        for (const auto& name : candidates(c))
            for (auto& f : serverFiles(remoteOf(c.transfer, name))) files.push_back(std::move(f));
        return files;
    }

    // Every delivered row has its bytes in one of the remote files; a row not delivered
    // comes with "Failed upload.." or an error box.
    void checkTheRule(const Case& c, const std::vector<std::string>& pending) {
        const Files files = onServer(c);
        const auto marked = delivered();
        for (const auto& row : marked) {
            const auto slash = row.find('/');
            const std::string oid = row.substr(0, slash), customer = row.substr(slash + 1);
            const bool found = std::any_of(files.begin(), files.end(),
                                           [&](const auto& f) { return holdsRow(f.second, oid, customer); });
            EXPECT_TRUE(found) << "row " << row << " is marked delivered, but its data is not on the server";
        }
        for (const auto& row : pending) {
            if (std::find(marked.begin(), marked.end(), row) != marked.end()) continue;
            EXPECT_TRUE(logged("Failed upload..") > 0 || !errorBoxes().empty())
                << "row " << row << " was neither delivered nor reported as failed";
        }
    }

protected:
    void TearDown() override {
        HeadDetailTest::TearDown();
        for (const auto& f : remoteFolders) fs::remove_all(f);
    }
};

std::vector<std::string> names(std::initializer_list<std::string> list) { return list; }

// A UTF-8 text as an SQL expression, whatever the character set of the connection.
std::string sqlText(const std::string& utf8) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : utf8) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return "CONVERT(X'" + hex + "' USING utf8mb4)";
}

TEST_F(NoStaleDelivery, OnlyWhatThisRunWroteIsDelivered) {
    const std::string p = prefix();
    // An FTP account whose server takes the data and then never answers; the client's
    // limit for a store without progress is cut from a minute to 2 s.
    const auto stallingFtp = [this] {
        SqlRow settings = ftpSettings();
        for (auto& [column, value] : settings)
            if (column == "ftp_username") value = fixtureValue("ftp", "STALL_USER");
        parts().IdFTP.IdFTP.setTimeLimitsForTest(std::chrono::seconds(2), std::chrono::seconds(2));
        return settings;
    };
    // The server ends the runner's session (KILL from another session) and lets it go.
    const auto killRunnerSession = [this] {
        const std::string others =
            "FROM information_schema.PROCESSLIST WHERE DB = '" + db + "' AND ID <> CONNECTION_ID()";
        for (const auto& id : rows("SELECT ID " + others)) sql("KILL " + id[0]);
        for (int i = 0; i < 100 && value("SELECT COUNT(*) " + others) != "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // Rows 1 and 2 name their text files, or their per-row archives, with UTF-8 names that
    // differ only in letter case: the export stops before it sends anything.
    const auto inOtherCase = [&](const char* what, bool archive, const std::string& first, const std::string& second) {
        const std::string column = archive ? "zname" : "fname";
        const std::string ext = archive ? ".zip" : "";
        return Case{what,
                    kFoldingFtp,
                    [=, this] {
                        sql("UPDATE orders SET " + column + " = " + sqlText(p + first) + " WHERE id = 1");
                        sql("UPDATE orders SET " + column + " = " + sqlText(p + second) + " WHERE id = 2");
                        SqlRow columns{{"ExtractionMethod", "Multiple"}};
                        if (archive)
                            columns.insert(columns.end(), {{"FieldName4ZipFileName", "zname"}, {"SingleZipFile", "0"}});
                        redefine(columns, foldingFtpSettings());
                    },
                    [=] {
                        return names({p + first + ext, p + second + ext});
                    },
                    {},
                    "Pending rows 1 and 2 both name the file \"" + extract() + p + second + ext + "\" (row 1 as \"" +
                        extract() + p + first + ext + "\"; letter case is ignored)",
                    false};
    };
    const std::vector<Case> cases = {
        // A shared archive named into a subfolder: the archive just written there is the one sent,
        // never the older one of its bare name beside it.
        {"Multiple, shared archive in a subfolder, FTP",
         1,
         [&] {
             sql("UPDATE orders SET zname = CONCAT('" + p + "sub/', zname)");
             localFolder(p + "sub");
             remoteFolder(1, p + "sub");
             staleLocal(zip(1), {1, 2, 3});
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, ftpSettings());
         },
         [&] {
             return names({zip(1), p + "sub/" + zip(1)});
         },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        {"Multiple, shared archive in a subfolder, SFTP",
         2,
         [&] {
             sql("UPDATE orders SET zname = CONCAT('" + p + "sub/', zname)");
             localFolder(p + "sub");
             staleLocal(zip(1), {1, 2, 3});
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, sftpSettings());
         },
         [&] { return names({zip(1)}); },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        // The server has no such subfolder: refused, nothing marked.
        {"Multiple, shared archive in a subfolder the FTP server lacks",
         1,
         [&] {
             sql("UPDATE orders SET zname = CONCAT('" + p + "sub/', zname)");
             localFolder(p + "sub");
             staleLocal(zip(1), {1, 2, 3});
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, ftpSettings());
         },
         [&] {
             return names({zip(1), p + "sub/" + zip(1)});
         },
         {},
         "",
         true},
        // Two rows naming one file: the export stops before the earlier row's file is overwritten.
        {"Multiple, two rows name one text file, FTP",
         1,
         [&] {
             sql("UPDATE orders SET fname = '" + p + "same.txt' WHERE id IN (1, 2)");
             staleRemote(1, p + "same.txt", {1, 2});
             redefine({{"ExtractionMethod", "Multiple"}}, ftpSettings());
         },
         [&] { return names({p + "same.txt"}); },
         {},
         "Pending rows 1 and 2 both name the file \"" + extract() + p + "same.txt\"",
         false},
        {"Multiple, two rows name one text file, SFTP",
         2,
         [&] {
             sql("UPDATE orders SET fname = '" + p + "same.txt' WHERE id IN (1, 3)");
             redefine({{"ExtractionMethod", "Multiple"}}, sftpSettings());
         },
         [&] { return names({p + "same.txt"}); },
         {},
         "Pending rows 1 and 3 both name the file \"" + extract() + p + "same.txt\"",
         false},
        {"Multiple, shared archive, two rows name one text file",
         1,
         [&] {
             sql("UPDATE orders SET fname = '" + p + "same.txt' WHERE id IN (2, 3)");
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, ftpSettings());
         },
         [&] { return names({zip(1)}); },
         {},
         "Pending rows 2 and 3 both name the file \"" + extract() + p + "same.txt\"",
         false},
        // The archive takes one entry per bare name, letter case ignored for every letter.
        {"Multiple, shared archive, text files of two subfolders whose names differ only in the case of an "
         "accented letter",
         2,
         [&] {
             localFolder(p + "s1");
             localFolder(p + "s2");
             sql("UPDATE orders SET fname = CONCAT('" + p + "s1/" + p +
                 "', CHAR(196 USING latin1), 'rger.txt') WHERE id = 1");
             sql("UPDATE orders SET fname = CONCAT('" + p + "s2/" + p +
                 "', CHAR(228 USING latin1), 'rger.txt') WHERE id = 2");
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, sftpSettings());
         },
         [&] { return names({zip(1)}); },
         {},
         "Pending rows 1 and 2 both put a file named \"" + p + "\xC3\xA4rger.txt\" into the archive",
         false},
        {"Multiple, two rows name one per-row archive, SFTP",
         2,
         [&] {
             sql("UPDATE orders SET zname = '" + p + "Zsame' WHERE id IN (1, 2)");
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}, {"SingleZipFile", "0"}},
                      sftpSettings());
         },
         [&] { return names({p + "Zsame.zip"}); },
         {},
         "Pending rows 1 and 2 both name the file \"" + extract() + p + "Zsame.zip\"",
         false},
        // SFTP sends by bare name: files of two subfolders would replace each other on the server.
        {"Multiple, text files of two subfolders with one bare name, SFTP",
         2,
         [&] {
             localFolder(p + "s1");
             localFolder(p + "s2");
             sql("UPDATE orders SET fname = CONCAT('" + p + "s', id, '/" + p + "a.txt')");
             redefine({{"ExtractionMethod", "Multiple"}}, sftpSettings());
         },
         [&] { return names({p + "a.txt"}); },
         {},
         "Pending rows 1 and 2 both upload a file named \"" + p + "a.txt\"",
         false},
        {"Multiple, text files of two subfolders, bare names that differ only in case, SFTP",
         2,
         [&] {
             localFolder(p + "s1");
             localFolder(p + "s2");
             sql("UPDATE orders SET fname = CONCAT('" + p + "s', id, '/" + p +
                 "', IF(id = 1, 'A', 'a'), '.txt') WHERE id IN (1, 2)");
             redefine({{"ExtractionMethod", "Multiple"}}, sftpSettings());
         },
         [&] {
             return names({p + "A.txt", p + "a.txt"});
         },
         {},
         "Pending rows 1 and 2 both upload a file named \"" + p + "a.txt\" (row 1 as \"" + p +
             "A.txt\"; letter case is ignored)",
         false},
        // A server that ignores letter case keeps one file for names that differ only in case.
        inOtherCase("Multiple, text files Report.txt and report.txt, FTP server that ignores case", false, "Report.txt",
                    "report.txt"),
        inOtherCase("Multiple, text files \xC3\x84.txt and \xC3\xA4.txt, FTP server that ignores case", false,
                    "\xC3\x84.txt", "\xC3\xA4.txt"),
        inOtherCase("Multiple, per-row archives Z and z, FTP server that ignores case", true, "Z", "z"),
        inOtherCase("Multiple, per-row archives \xC3\x84 and \xC3\xA4, FTP server that ignores case", true, "\xC3\x84",
                    "\xC3\xA4"),
        // Names that differ in more than case all arrive, stored lower-cased.
        {"Multiple, per-row archives, FTP server that ignores case",
         kFoldingFtp,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}, {"SingleZipFile", "0"}},
                      foldingFtpSettings());
         },
         [&] { return names({}); },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        // Each loop row is a whole export, delivered before the next writes the same names.
        {"Test action's loop writing the same names on every loop row",
         1,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"}, {"QueryLoop", "SELECT 1 UNION ALL SELECT 2"}}, ftpSettings());
         },
         [&] {
             return names({txt(1), txt(2), txt(3)});
         },
         {"1/Anna", "2/Ben", "3/Cleo", "1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        // The closing statements of "Multiple" run after the upload; row 2's fails and stops the rest.
        {"Multiple, the closing statement fails on row 2",
         1,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"},
                       {"FieldName4ZipFileName", "zname"},
                       {"QueryExecAfter",
                        "INSERT INTO delivered (oid, customer) "
                        "SELECT @oid, @customer FROM DUAL WHERE closing_ok(@oid) = 1"}},
                      ftpSettings());
         },
         [&] { return names({zip(1)}); },
         {"1/Anna"},
         "closing refused for order 2",
         false},
        // A colon is an ordinary character of a Linux file name: packed and sent under its whole name.
        {"Multiple, shared archive of files named with a colon, FTP",
         1,
         [&] {
             sql("UPDATE orders SET fname = CONCAT('" + p + "orders 10:3', id, '.txt')");
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, ftpSettings());
         },
         [&] { return names({zip(1)}); },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        {"Single file named with a colon, SFTP",
         2,
         [&] {
             sql("UPDATE orders SET fname = '" + p + "orders 10:30.txt'");
             writeFile(out / "30.txt", crlf({"1;Stale", "2;Stale", "3;Stale"}));
             redefine({{"HeaderAndDetail", "0"},
                       {"QueryExecAfter", "INSERT INTO delivered (oid, customer) SELECT id, customer FROM orders"}},
                      sftpSettings());
         },
         [&] {
             return names({p + "orders 10:30.txt", "30.txt"});
         },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        // A store that makes no progress fails like any failed upload, archive removed.
        {"Multiple, shared archive, FTP server takes the data and never answers",
         1,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, stallingFtp());
         },
         [&] { return names({zip(1)}); },
         {},
         "",
         true},
        {"Single file, FTP server takes the data and never answers",
         1,
         [&] {
             redefine({{"HeaderAndDetail", "0"},
                       {"QueryExecAfter", "INSERT INTO delivered (oid, customer) SELECT id, customer FROM orders"}},
                      stallingFtp());
         },
         [&] { return names({}); },
         {},
         "",
         true},
        // The server ended the session since the last export: this export connects again.
        {"Multiple, MySQL session killed before the export, SFTP",
         2,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, sftpSettings());
             killRunnerSession();
         },
         [&] { return names({zip(1)}); },
         {"1/Anna", "2/Ben", "3/Cleo"},
         "",
         false},
        // Ended after the upload, before the closing statements: the export fails, no row is marked.
        {"Multiple, MySQL session killed before the closing statements, FTP",
         1,
         [&] {
             redefine({{"ExtractionMethod", "Multiple"}, {"FieldName4ZipFileName", "zname"}}, ftpSettings());
             view.onLog = [killRunnerSession](const std::string& line) {
                 if (line == "Multiple File process..") killRunnerSession();
             };
         },
         [&] { return names({zip(1)}); },
         {},
         "Lost connection",
         false},
    };
    makeOrders(3);
    sql("CREATE FUNCTION closing_ok(o VARCHAR(20)) RETURNS INT NOT DETERMINISTIC BEGIN "
        "IF o = '2' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'closing refused for order 2'; END IF; "
        "RETURN 1; END");
    const std::vector<std::string> pending = {"1/Anna", "2/Ben", "3/Cleo"};
    const std::string fnames =
        "UPDATE orders SET fname = CONCAT('" + p + "o', id, '.txt'), zname = CONCAT('" + p + "Z', id)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(fnames);
        sql("DELETE FROM delivered");
        fs::remove_all(out.path());
        fs::create_directory(out.path());
        dialogs.clear();
        for (const auto& name : candidates(c)) {
            fs::remove(remoteOf(c.transfer, name));
            remember(remoteOf(c.transfer, name));
        }
        view.onLog = nullptr;
        c.arrange();
        view.log.clear();
        const Files before = onServer(c);

        clickTest();
        view.onLog = nullptr;

        checkTheRule(c, pending);
        // A run stopped for a repeated name sent nothing: the server holds what it held.
        const bool stopped = !errorBoxes().empty() &&
                             errorBoxes()[0].find("the export stops before anything is uploaded") != std::string::npos;
        if (stopped) {
            EXPECT_EQ(onServer(c), before);
        }
        EXPECT_EQ(delivered(), c.delivered);
        if (c.box.empty()) {
            EXPECT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        } else {
            ASSERT_EQ(errorBoxes().size(), 1u);
            EXPECT_NE(errorBoxes()[0].find(c.box), std::string::npos) << errorBoxes()[0];
        }
        EXPECT_EQ(logged("Failed upload..") > 0, c.failedUpload);
        for (const auto& name : candidates(c)) fs::remove(remoteOf(c.transfer, name));
        for (const auto& f : remoteFolders) fs::remove_all(f);
        remoteFolders.clear();
    }
}

}  // namespace
}  // namespace norva::test
