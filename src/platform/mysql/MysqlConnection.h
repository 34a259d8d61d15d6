#pragma once
// One session with a MySQL (MariaDB) server over MariaDB Connector/C. The
// session works in latin1, which is Windows-1252: text goes to the server and
// comes back as bytes of that code page. Everything the program sends runs on
// this one session, so user variables and temporary tables carry over.
#include <string>
#include <string_view>

#include "platform/dataset/Dataset.h"

typedef struct st_mysql MYSQL;

namespace norva {

// A failure reported by the client library or the server, with its own text.
class MysqlError : public DatasetError {
public:
    MysqlError(const std::string& message, unsigned code) : DatasetError(message), code_(code) {}
    // The client's or server's error number (0 when it has none).
    unsigned code() const { return code_; }

private:
    unsigned code_;
};

class MysqlConnection {
public:
    explicit MysqlConnection(std::string componentName = "Mysql") : name(std::move(componentName)) {}
    ~MysqlConnection();
    MysqlConnection(const MysqlConnection&) = delete;
    MysqlConnection& operator=(const MysqlConnection&) = delete;

    std::string name;
    std::string server;
    std::string username;
    std::string password;
    int port = 3306;
    std::string database;

    // The program's limit for a connect: the socket and the server's greeting.
    static constexpr unsigned kConnectTimeoutSeconds = 15;
    unsigned connectTimeoutSeconds() const { return connectTimeout_; }
    // Only for tests, which cannot wait that long for each case.
    void setConnectTimeoutForTest(unsigned seconds) { connectTimeout_ = seconds; }

    // TCP keepalive on the session's socket. A server that vanished without a word
    // (power loss, a cut link) is found within about two minutes, also in the middle
    // of a statement; there is no read limit, since a statement may run long.
    struct Keepalive {
        unsigned idleSeconds;      // silence before the first probe
        unsigned intervalSeconds;  // between probes
        unsigned probes;           // unanswered probes that end the session
        // Also the longest time sent bytes may wait for the peer's acknowledgement:
        // probes are not sent while data is outstanding.
        unsigned deadlineSeconds() const { return idleSeconds + intervalSeconds * probes; }
    };
    static constexpr Keepalive kKeepalive{60, 10, 6};
    const Keepalive& keepalive() const { return keepalive_; }
    // Only for tests; takes effect at the next connect().
    void setKeepaliveForTest(Keepalive k) { keepalive_ = k; }

    // Connects over TCP with the properties above: latin1, the connect limit,
    // keepalive, several statements per query text allowed. A port outside 1..65535 is
    // refused, never wrapped. Raises MysqlError with the client's message; an
    // open session is closed first.
    void connect();
    // Closes the session; no effect when not connected.
    void disconnect();
    // False also once the server has ended the session (gone away, lost, killed,
    // shut down): the statement that found it out raised, and the session was
    // closed, so that the next connect() opens a new one.
    bool connected() const { return mysql_ != nullptr; }
    // Between statements: when the server has ended the idle session (KILL, restart,
    // idle timeout), closes it and returns true. Looks at the socket only and sends
    // nothing, so it never waits.
    bool closeIfEndedByServer();

    // Sends one query text (UTF-8, converted to Windows-1252; a character
    // outside the code page becomes '?'), runs every statement in it and
    // reads and drops every result. The first failing statement raises
    // MysqlError with the server's message; the session stays usable.
    void execute(std::string_view sqlUtf8);
    // The same for a text already in Windows-1252.
    void executeRaw(std::string_view sqlCp1252);

    // The bytes of a string literal's inside, escaped by the server's rules
    // for the session's character set (mysql_real_escape_string). Needs a session.
    std::string escapeString(std::string_view bytes);

    // Rows changed by the last statement executed.
    unsigned long long affectedRows() const;

    // The open session; raises when not connected.
    MYSQL* handle();

    // Reads and drops the remaining results of the query text just sent;
    // raises on the first failing statement.
    void drainResults();
    // Reads and drops the rows of the current result, if any; raises when the
    // statement failed, also in the middle of its rows.
    void discardResult();
    // Raises MysqlError with the session's current error; closes the session
    // first when the error says that the server ended it.
    [[noreturn]] void raiseLastError();

private:
    MYSQL* mysql_ = nullptr;
    unsigned connectTimeout_ = kConnectTimeoutSeconds;
    Keepalive keepalive_ = kKeepalive;
};

}  // namespace norva
