// A MySQL server that vanishes without a word (power loss, a cut cable) never
// hangs an export: the server runs in a network namespace of its own, joined to
// the host by a veth pair, and taking the namespace's end of the pair down cuts
// the link with no FIN and no RST.
#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "ExportTestBed.h"

namespace fs = std::filesystem;

namespace norva::test {
namespace {

// Found within a few seconds instead of the program's two minutes.
constexpr MysqlConnection::Keepalive kShortKeepalive{1, 1, 2};
// Far beyond the time above: an export still running then counts as hanging.
constexpr auto kHanging = std::chrono::seconds(30);

// The fixture's MariaDB, started inside a namespace and reached at the namespace's
// address. Names and addresses are unique to this process.
class ServerBehindALink {
public:
    ServerBehindALink() : ns_("norva-link-" + std::to_string(::getpid())) {
        const std::string id = std::to_string(::getpid());
        hostEnd_ = "nl" + id + "h";
        nsEnd_ = "nl" + id + "n";
        // A /30 of the benchmarking range 198.18.0.0/15, chosen by the process id.
        const unsigned net = static_cast<unsigned>(::getpid()) % 32768u * 4u;
        const std::string prefix =
            "198." + std::to_string(18 + (net >> 16)) + "." + std::to_string((net >> 8) & 0xFFu) + ".";
        hostAddress_ = prefix + std::to_string((net & 0xFFu) + 1);
        nsAddress_ = prefix + std::to_string((net & 0xFFu) + 2);

        if (::geteuid() != 0) {
            refused_ = "network namespaces need root (CI runs the tests as root)";
            return;
        }
        std::string out;
        const int added = runCommand("ip netns add " + ns_ + " 2>&1", &out);
        if (added == 127) {
            ADD_FAILURE() << "no ip command: scripts/install-deps installs iproute2";
            return;
        }
        if (added != 0) {
            refused_ = "this machine refuses network namespaces: " + out;
            return;
        }
        nsMade_ = true;
        for (const std::string& step : {
                 "ip link add " + hostEnd_ + " type veth peer name " + nsEnd_ + " netns " + ns_,
                 "ip addr add " + hostAddress_ + "/30 dev " + hostEnd_,
                 "ip link set " + hostEnd_ + " up",
                 "ip -n " + ns_ + " addr add " + nsAddress_ + "/30 dev " + nsEnd_,
                 "ip -n " + ns_ + " link set " + nsEnd_ + " up",
                 "ip -n " + ns_ + " link set lo up",
             })
            if (!run(step)) return;
        started_ = run("ip netns exec " + ns_ + " env NORVA_MARIADB_ADDRESS=" + nsAddress_ +
                       " NORVA_MARIADB_CLIENT=" + hostAddress_ + " bash " + script() + " start " + state());
    }

    ~ServerBehindALink() {
        if (!nsMade_) return;
        // Also after a failed start, which may leave a server behind.
        run("bash " + script() + " stop " + state());
        // Deleting the namespace deletes the pair with it.
        run("ip netns del " + ns_);
    }

    ServerBehindALink(const ServerBehindALink&) = delete;
    ServerBehindALink& operator=(const ServerBehindALink&) = delete;

    // Why the server cannot run on this machine; empty when it can.
    const std::string& refused() const { return refused_; }
    bool started() const { return started_; }

    // The namespace's end goes down: whatever the host sends is dropped unanswered.
    void cut() { run("ip -n " + ns_ + " link set " + nsEnd_ + " down"); }
    void mend() { run("ip -n " + ns_ + " link set " + nsEnd_ + " up"); }

    void account(MysqlConnection& c) const {
        c.server = env("HOST");
        c.port = std::stoi(env("PORT"));
        c.username = env("USER");
        c.password = env("PASSWORD");
    }

private:
    bool run(const std::string& command) {
        std::string out;
        if (runCommand(command + " 2>&1", &out) == 0) return true;
        ADD_FAILURE() << command << ": " << out;
        return false;
    }
    static std::string script() { return std::string(std::getenv("NORVA_SOURCE_DIR")) + "/tests/fixtures/mariadb.sh"; }
    std::string state() const { return (folder_.path() / "state").string(); }
    std::string env(const std::string& key) const {
        std::ifstream in(folder_.path() / "state" / "mariadb.env");
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
        ADD_FAILURE() << "no " << key << " in mariadb.env";
        return {};
    }

    TempDir folder_{"norva-link"};
    std::string ns_, hostEnd_, nsEnd_, hostAddress_, nsAddress_;
    std::string refused_;
    bool nsMade_ = false;
    bool started_ = false;
};

class DeadMysqlLink : public ExportTest {
protected:
    DeadMysqlLink() : ExportTest("norva-deadlink", "norva_d") {}

    void SetUp() override {
        link_ = std::make_unique<ServerBehindALink>();
        if (!link_->refused().empty()) GTEST_SKIP() << link_->refused();
        ASSERT_TRUE(link_->started());
        ExportTest::SetUp();
    }
    void TearDown() override {
        if (link_ && link_->started()) {
            link_->mend();
            try {
                endOrphanedStatements();
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            ExportTest::TearDown();
        }
        link_.reset();
    }

    // The server never learns of the cut: the statement of the lost session runs on and
    // holds its tables. Ended here, so that nothing waits for it.
    void endOrphanedStatements() {
        for (const auto& id : rows("SELECT ID FROM information_schema.PROCESSLIST "
                                   "WHERE COMMAND = 'Query' AND ID <> CONNECTION_ID()"))
            sql("KILL " + id[0]);
    }
    void serverAccount(MysqlConnection& c) const override { link_->account(c); }

    // Runs the Test action and tells whether it ended by itself. An export still
    // running after kHanging has its socket shut down, so that the test can end.
    bool endsByItself(my_socket socket) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool rescued = false;
        std::thread guard([&] {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, kHanging, [&] { return done; })) {
                rescued = true;
                ::shutdown(socket, SHUT_RDWR);
            }
        });
        clickTest();
        {
            const std::lock_guard lock(m);
            done = true;
        }
        cv.notify_all();
        guard.join();
        return !rescued;
    }

    // The peer has acknowledged every byte sent on `socket`: only keepalive can find
    // out that it is gone.
    static bool allAcknowledged(my_socket socket) {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked == 0;
    }

    // Cuts the link once the runner's session waits for the rows of the pending query.
    std::thread cutInsideThePendingQuery(my_socket socket) {
        return std::thread([this, socket] {
            try {
                MysqlConnection watch;
                serverAccount(watch);
                watch.connect();
                MysqlQuery q(watch, "watch");
                q.setSQL(
                    "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                    "WHERE ID <> CONNECTION_ID() AND INFO LIKE 'SELECT CONCAT(%SLEEP%'");
                for (int i = 0; i < 400; ++i) {
                    q.open();
                    const bool inside = q.field(0).asInteger() > 0;
                    q.close();
                    if (inside && allAcknowledged(socket)) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "watching the server: " << e.what();
            }
            link_->cut();
        });
    }

    std::unique_ptr<ServerBehindALink> link_;
};

// The export that meets the dead link fails as a lost session: its box, no file,
// no row marked. The next export connects again and is delivered.
TEST_F(DeadMysqlLink, ExportFailsAsALostSessionAndTheNextOneConnectsAgain) {
    enum class Cut { InsideThePendingQuery, WhileIdle };
    struct Case {
        const char* what;
        Cut cut;
        std::vector<std::string> boxes;
        int nextRun;  // the run the next export counts, in its file name and its mark
    };
    const Case cases[] = {
        // Keepalive finds the silent server while the client waits for rows.
        {"cut while the pending query runs",
         Cut::InsideThePendingQuery,
         {"Lost connection to server during query."},
         2},
        // The before-script's statement is never acknowledged.
        {"cut while the session is idle", Cut::WhileIdle, {"Error : Lost connection to server during query"}, 1},
    };
    sql("CREATE TABLE runs (n INT AUTO_INCREMENT PRIMARY KEY)");
    sql("CREATE TABLE pause (seconds INT)");
    sql("INSERT INTO pause VALUES (0)");
    sql("CREATE TABLE marks (what VARCHAR(40))");
    define({{"set_var_query_bf_pending", "INSERT INTO runs () VALUES ()"},
            {"QueryPending",
             "SELECT CONCAT('run', (SELECT COUNT(*) FROM runs), '.txt') AS fname, "
             "SLEEP((SELECT seconds FROM pause)) AS slept"},
            {"QueryExecAfter", "INSERT INTO marks SELECT CONCAT('delivered ', COUNT(*)) FROM runs"}});
    settings();
    ExportRunner& r = runner();
    RunnerParts p(r);
    p.Mysql.setKeepaliveForTest(kShortKeepalive);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM runs");
        sql("DELETE FROM marks");
        for (const auto& name : outFiles()) fs::remove(out / name);
        dialogs.clear();
        p.Mysql.connect();
        const my_socket socket = mysql_get_socket(p.Mysql.handle());

        std::thread cutter;
        if (c.cut == Cut::InsideThePendingQuery) {
            sql("UPDATE pause SET seconds = 600");
            cutter = cutInsideThePendingQuery(socket);
        } else {
            link_->cut();
        }
        EXPECT_TRUE(endsByItself(socket)) << "the export waited on the dead link";
        if (cutter.joinable()) cutter.join();
        EXPECT_EQ(dialogs.texts(), c.boxes);
        EXPECT_FALSE(p.Mysql.connected());
        EXPECT_EQ(outFiles(), std::vector<std::string>{});

        link_->mend();
        endOrphanedStatements();
        sql("UPDATE pause SET seconds = 0");
        EXPECT_EQ(rows("SELECT what FROM marks"), std::vector<std::vector<std::string>>{});
        dialogs.clear();
        clickTest();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{});
        const std::string run = std::to_string(c.nextRun);
        EXPECT_EQ(outFiles(), std::vector<std::string>{"run" + run + ".txt"});
        if (exists("run" + run + ".txt")) {
            EXPECT_EQ(outFile("run" + run + ".txt"), crlf({"slept", "0"}));
        }
        EXPECT_EQ(rows("SELECT what FROM marks"), std::vector<std::vector<std::string>>{{"delivered " + run}});
    }
}

}  // namespace
}  // namespace norva::test
