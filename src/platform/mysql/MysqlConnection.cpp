#include "platform/mysql/MysqlConnection.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text/CodePage.h"

namespace norva {

namespace {

// The errors after which the session is gone: the client lost the socket, or the
// server said it ends the session (KILL, shutdown) before closing it.
bool sessionEnded(MYSQL* m, unsigned code) {
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return mysql_get_socket(m) == MARIADB_INVALID_SOCKET;
    }
}

// Turns on keepalive on the session's socket; false with errno set when the
// system refuses an option.
bool setKeepalive(my_socket fd, const MysqlConnection::Keepalive& k) {
    const int on = 1;
    const int idle = static_cast<int>(k.idleSeconds);
    const int interval = static_cast<int>(k.intervalSeconds);
    const int probes = static_cast<int>(k.probes);
    const unsigned int deadlineMs = k.deadlineSeconds() * 1000;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &deadlineMs, sizeof deadlineMs) == 0;
}

}  // namespace

MysqlConnection::~MysqlConnection() { disconnect(); }

void MysqlConnection::connect() {
    disconnect();
    // The client library would cut the number to 16 bits and reach another port.
    if (port < 1 || port > 65535)
        throw MysqlError("Port " + std::to_string(port) + " is not a valid port number (1 to 65535)", 0);
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw MysqlError("MySQL client library: out of memory", CR_OUT_OF_MEMORY);

    const unsigned int timeout = connectTimeout_;
    // TCP also for "localhost", so that the configured port always counts.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // LOAD DATA LOCAL would let a server read the client's files: off.
    const unsigned int localInfile = 0;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");

    const std::string host = text::utf8ToCp1252(server);
    const std::string user = text::utf8ToCp1252(username);
    const std::string pass = text::utf8ToCp1252(password);
    const std::string db = text::utf8ToCp1252(database);
    if (!mysql_real_connect(m, host.c_str(), user.c_str(), pass.c_str(), db.empty() ? nullptr : db.c_str(),
                            static_cast<unsigned int>(port), nullptr, CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS)) {
        // The client's own text; it never holds the password.
        MysqlError error(text::cp1252ToUtf8(mysql_error(m)), mysql_errno(m));
        mysql_close(m);
        throw error;
    }
    // Without it a vanished server would leave a statement waiting for ever.
    if (!setKeepalive(mysql_get_socket(m), keepalive_)) {
        const MysqlError error(std::string("Cannot turn on TCP keepalive: ") + std::strerror(errno), 0);
        mysql_close(m);
        throw error;
    }
    mysql_ = m;
}

void MysqlConnection::disconnect() {
    if (!mysql_) return;
    mysql_close(mysql_);
    mysql_ = nullptr;
}

bool MysqlConnection::closeIfEndedByServer() {
    if (!mysql_) return false;
    const my_socket fd = mysql_get_socket(mysql_);
    bool ended = fd == MARIADB_INVALID_SOCKET;
    if (!ended) {
        // An idle session receives nothing: any byte (the server's last error) or the
        // end of the stream means the server has closed it.
        pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
        ended = ::poll(&pfd, 1, 0) > 0;
    }
    if (ended) disconnect();
    return ended;
}

MYSQL* MysqlConnection::handle() {
    if (!mysql_) throw MysqlError(name + ": not connected", 0);
    return mysql_;
}

void MysqlConnection::raiseLastError() {
    MYSQL* m = handle();
    MysqlError error(text::cp1252ToUtf8(mysql_error(m)), mysql_errno(m));
    // Counted as closed, so that the next export connects again instead of failing
    // on the dead session until the program is restarted.
    if (sessionEnded(m, error.code())) disconnect();
    throw error;
}

void MysqlConnection::execute(std::string_view sqlUtf8) { executeRaw(text::utf8ToCp1252(sqlUtf8)); }

void MysqlConnection::executeRaw(std::string_view sqlCp1252) {
    MYSQL* m = handle();
    if (mysql_real_query(m, sqlCp1252.data(), static_cast<unsigned long>(sqlCp1252.size())) != 0) raiseLastError();
    discardResult();
    drainResults();
}

// Rows a statement returns here are read and dropped as they arrive, never
// held: a closing statement may return many. An error in the middle of them
// still fails the statement.
void MysqlConnection::discardResult() {
    MYSQL* m = handle();
    MYSQL_RES* res = mysql_use_result(m);
    if (!res) {
        if (mysql_field_count(m) != 0) raiseLastError();
        return;
    }
    while (mysql_fetch_row(res)) {
    }
    // The end of the rows, or a failure among them, leaves the error on the session.
    mysql_free_result(res);
    if (mysql_errno(m) != 0) raiseLastError();
}

void MysqlConnection::drainResults() {
    MYSQL* m = handle();
    for (;;) {
        const int status = mysql_next_result(m);
        if (status < 0) return;
        if (status > 0) raiseLastError();
        discardResult();
    }
}

std::string MysqlConnection::escapeString(std::string_view bytes) {
    MYSQL* m = handle();
    std::string out(bytes.size() * 2 + 1, '\0');
    const unsigned long n =
        mysql_real_escape_string(m, out.data(), bytes.data(), static_cast<unsigned long>(bytes.size()));
    out.resize(n);
    return out;
}

unsigned long long MysqlConnection::affectedRows() const {
    return mysql_ ? static_cast<unsigned long long>(mysql_affected_rows(mysql_)) : 0;
}

}  // namespace norva
