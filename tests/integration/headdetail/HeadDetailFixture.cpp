#include "HeadDetailFixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <sstream>

#include "ParameterDb.h"
#include "platform/mysql/MysqlQuery.h"

namespace fs = std::filesystem;

namespace norva::test {

const char* const kHeaderSql = "SELECT id, customer, fname FROM orders WHERE id = @oid";
const char* const kDetailSql =
    "SELECT line_no, item, qty FROM order_lines WHERE order_id = @oid ORDER BY line_no";
const char* const kFooterSql =
    "SELECT COUNT(*) AS n_lines, SUM(qty) AS total FROM order_lines WHERE order_id = @oid";

std::string crlf(std::initializer_list<std::string> lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

std::string HeadDetailTest::block(int i, bool names, bool footer) const {
    struct OrderText {
        std::string header;
        std::vector<std::string> detail;
        std::string footer;
    };
    const OrderText o = i == 1   ? OrderText{"1;Anna;" + txt(1), {"1;Flour;4", "2;Yeast;10"}, "2;14"}
                        : i == 2 ? OrderText{"2;Ben;" + txt(2), {}, "0;"}  // no lines: SUM is NULL, an empty field
                                 : OrderText{"3;Cleo;" + txt(3), {"1;Item 3;3"}, "1;3"};
    std::string b;
    if (names) b += crlf({"id;customer;fname"});
    b += crlf({o.header});
    if (names) b += crlf({"line_no;item;qty"});
    for (const auto& d : o.detail) b += crlf({d});
    if (footer) {
        if (names) b += crlf({"n_lines;total"});
        b += crlf({o.footer});
    }
    return b;
}

void HeadDetailTest::SetUp() {
    std::setlocale(LC_ALL, "C");
    admin.server = fixtureValue("mariadb", "HOST");
    admin.port = fixtureInt("mariadb", "PORT");
    admin.username = fixtureValue("mariadb", "USER");
    admin.password = fixtureValue("mariadb", "PASSWORD");
    admin.connect();
    static std::atomic<int> counter{0};
    const std::string unique = std::to_string(::getpid()) + "_" + std::to_string(counter++);
    db = "norva_hd" + unique;
    prefix_ = "hd" + unique + "_";
    admin.execute("CREATE DATABASE " + db + " CHARACTER SET latin1");
    admin.execute("USE " + db);
    admin.database = db;
    admin.execute(
        "CREATE TABLE orders (id INT PRIMARY KEY, customer VARCHAR(40), fname VARCHAR(100), zname VARCHAR(100))");
    admin.execute("CREATE TABLE order_lines (order_id INT, line_no INT, item VARCHAR(40), qty INT)");
    admin.execute("CREATE TABLE delivered (seq INT AUTO_INCREMENT PRIMARY KEY, oid VARCHAR(20), customer VARCHAR(40))");
    createParameterDb(app / "parameter.db");
}

void HeadDetailTest::TearDown() {
    runner_.reset();
    try {
        admin.execute("DROP DATABASE IF EXISTS " + db);
    } catch (const std::exception&) {
    }
    for (const auto& p : remoteFiles_) fs::remove(p);
}

void HeadDetailTest::makeOrders(int n) {
    static const char* const customers[] = {"Anna", "Ben", "Cleo", "Dan", "Eve", "Finn", "Gus"};
    for (int i = 1; i <= n; ++i) {
        const std::string id = std::to_string(i);
        admin.execute("INSERT INTO orders VALUES (" + id + ", '" + customers[(i - 1) % 7] + "', '" + txt(i) + "', '" +
                      prefix_ + "Z" + id + "')");
    }
    // Order 1 has two lines, order 2 none, every later order one.
    admin.execute("INSERT INTO order_lines VALUES (1, 1, 'Flour', 4), (1, 2, 'Yeast', 10)");
    for (int i = 3; i <= n; ++i)
        admin.execute("INSERT INTO order_lines VALUES (" + std::to_string(i) + ", 1, 'Item " + std::to_string(i) +
                      "', " + std::to_string(i) + ")");
}

void HeadDetailTest::define(const SqlRow& columns) {
    SqlRow row{{"Seq", "1"},
               {"Description", "orders"},
               {"ExtractionMethod", "Single"},
               {"WithFieldName", "1"},
               {"FieldDelimeter", ";"},
               {"FieldName4Filename", "fname"},
               {"FieldName4ZipFileName", ""},
               {"QueryLoop", ""},
               {"QueryPending", "SELECT id AS oid, customer, fname, zname FROM orders ORDER BY id"},
               {"SetVar1", "oid"},
               {"SetVar2", "customer"},
               {"SetVar3", ""},
               {"HeaderAndDetail", "1"},
               {"QueryHeader", kHeaderSql},
               {"QueryDetail", kDetailSql},
               {"QueryFooter", kFooterSql},
               {"SingleZipFile", "1"},
               {"QueryExecAfter", "INSERT INTO delivered (oid, customer) VALUES (@oid, @customer)"},
               {"ExtractEngine", "RAW"},
               {"set_var_query_bf_pending", ""}};
    for (const auto& [name, v] : columns) {
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == name; });
        if (it != row.end())
            it->second = v;
        else
            row.emplace_back(name, v);
    }
    addDefinition(app / "parameter.db", row);
}

void HeadDetailTest::settings(const SqlRow& columns) {
    SqlRow row{{"ExtractPath", extract()}, {"ftp_enable", "0"}};
    for (const auto& c : columns) {
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& r) { return r.first == c.first; });
        if (it != row.end())
            it->second = c.second;
        else
            row.push_back(c);
    }
    addSettings(app / "parameter.db", row);
}

SqlRow HeadDetailTest::ftpSettings(const std::string& password) const {
    return {{"ftp_enable", "1"},
            {"ftp_host", fixtureValue("ftp", "HOST")},
            {"ftp_portno", fixtureValue("ftp", "PORT")},
            {"ftp_username", fixtureValue("ftp", "USER")},
            {"ftp_password", password.empty() ? fixtureValue("ftp", "PASSWORD") : password},
            {"ftp_changedir", "in"}};
}

SqlRow HeadDetailTest::sftpSettings(const std::string& password) const {
    return {{"ftp_enable", "2"},
            {"ftp_host", fixtureValue("sftp", "HOST")},
            {"ftp_portno", fixtureValue("sftp", "PORT")},
            {"ftp_username", fixtureValue("sftp", "USER")},
            {"ftp_password", password.empty() ? fixtureValue("sftp", "PASSWORD") : password},
            {"ftp_changedir", fixtureValue("sftp", "ROOT") + "/in/"}};
}

fs::path HeadDetailTest::ftpRemote(const std::string& name) const {
    return fs::path(fixtureValue("ftp", "ROOT")) / "in" / name;
}

fs::path HeadDetailTest::sftpRemote(const std::string& name) const {
    return fs::path(fixtureValue("sftp", "ROOT")) / "in" / name;
}

ExportRunner& HeadDetailTest::runner() {
    if (runner_) return *runner_;
    runner_ = std::make_unique<ExportRunner>(view, dialogs, app.slash());
    ExportRunner& r = *runner_;
    r.Mysql.server = admin.server;
    r.Mysql.port = admin.port;
    r.Mysql.username = admin.username;
    r.Mysql.password = admin.password;
    r.Mysql.database = db;
    r.Mysql.connect();
    r.Lite.database = (app / "parameter.db").string();
    r.TQuery.open();
    r.TParameter.open();
    writeFile(keys / (fixtureValue("sftp", "HOST") + ".key"), fixtureValue("sftp", "HOSTKEY_LINE") + "\n");
    r.ScSFTP.ScFileStorage1.setFolder(keys.path());
    view.log.clear();
    view.onClickTest = [this] { runner_->BTestClick(); };
    return r;
}

void HeadDetailTest::clickTest() {
    ExportRunner& r = runner();
    try {
        r.BTestClick();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs.standardError(e.what());
    }
}

void HeadDetailTest::sql(const std::string& statement) { admin.execute(statement); }

std::vector<std::vector<std::string>> HeadDetailTest::rows(const std::string& query) {
    MysqlQuery q(admin, "q");
    q.setSQL(query);
    q.open();
    std::vector<std::vector<std::string>> result;
    for (q.first(); !q.eof(); q.next()) {
        std::vector<std::string> row;
        for (int c = 0; c < q.fieldCount(); ++c) row.push_back(q.field(c).isNull() ? "NULL" : q.field(c).asString());
        result.push_back(row);
    }
    return result;
}

std::vector<std::string> HeadDetailTest::delivered() {
    std::vector<std::string> list;
    for (const auto& r : rows("SELECT oid, customer FROM delivered ORDER BY seq")) list.push_back(r[0] + "/" + r[1]);
    return list;
}

std::vector<std::string> HeadDetailTest::outFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out.path()))
        if (!e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> HeadDetailTest::zipEntries(const fs::path& zip) const {
    if (!fs::exists(zip)) return {"<missing>"};
    if (fs::file_size(zip) == 0) return {};
    std::string listing;
    if (runCommand("zipinfo -1 '" + zip.string() + "' 2>/dev/null", &listing) != 0) return {"<unreadable>"};
    std::vector<std::string> names;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

std::string HeadDetailTest::zipEntry(const fs::path& zip, const std::string& entry) const {
    std::string bytes;
    runCommand("unzip -p '" + zip.string() + "' '" + entry + "'", &bytes);
    return bytes;
}

long HeadDetailTest::logged(const std::string& line) const {
    return std::count(view.log.begin(), view.log.end(), line);
}

}  // namespace norva::test
