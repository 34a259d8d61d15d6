/*
 * Speaks SFTP version 3 itself over a session channel of an SshClient, reading replies from a
 * buffer that may already hold bytes of the next packet. initialize must run first: it opens the
 * channel, starts the sftp subsystem and checks the INIT/VERSION handshake. uploadFile truncates
 * or creates the remote file and pipelines WRITE requests up to maxRequests_ at once, then closes
 * the remote handle. remoteSize asks STAT for a size. A beforeClose hook set on the SshClient lets
 * a closing session drop the channel pointer, and the destructor removes that hook.
 */
#include "platform/transfer/ssh/SftpClient.h"

#include "platform/file/FileDescriptor.h"

#include <libssh/libssh.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>
#include <unistd.h>

namespace norva {

namespace {

// SFTP version 3 packet type codes used by this client.
enum : uint8_t {
    FXP_INIT = 1,
    FXP_VERSION = 2,
    FXP_OPEN = 3,
    FXP_CLOSE = 4,
    FXP_WRITE = 6,
    FXP_STAT = 17,
    FXP_STATUS = 101,
    FXP_HANDLE = 102,
    FXP_ATTRS = 105,
};
// Open flags for FXP_OPEN: write, create if missing, and truncate an existing file.
enum : uint32_t { FXF_WRITE = 0x02, FXF_CREAT = 0x08, FXF_TRUNC = 0x10 };
constexpr uint32_t ATTR_SIZE = 0x01;
constexpr uint32_t FX_OK = 0;

// Big-endian, as the wire format requires: 0x01020304 appends the bytes 01 02 03 04.
void put32(std::string& out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}
void put64(std::string& out, uint64_t v) {
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}
// A length-prefixed string: "ab" becomes 00 00 00 02 'a' 'b'.
void putString(std::string& out, const std::string& s) {
    put32(out, uint32_t(s.size()));
    out += s;
}
uint32_t get32(const char* p) {
    // Unsigned bytes, so that a byte of 0x80 or more is not sign-extended into the upper bits.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
}

// Reads fields of a reply body; a short body is a protocol error.
struct Reader {
    const std::string& data;
    std::size_t pos = 0;
    uint32_t u32() {
        // Written as size minus pos so the test cannot overflow; pos never passes size, so the
        // subtraction cannot wrap.
        if (data.size() - pos < 4) throw SshError("Malformed SFTP reply");
        const uint32_t v = get32(data.data() + pos);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        // The high half is read in its own statement, so it is taken before the low half.
        const uint64_t high = u32();
        return (high << 32) | u32();
    }
    std::string str() {
        const uint32_t n = u32();
        if (data.size() - pos < n) throw SshError("Malformed SFTP reply");
        std::string s = data.substr(pos, n);
        pos += n;
        return s;
    }
};

// Texts for the status codes of SFTP version 3, for a server that sends no message.
std::string statusText(uint32_t code) {
    // Indexed by status code 0 to 8; a code of 9 or more yields "SFTP status 9" and so on.
    static const char* const names[] = {"Success",           "End of file",     "No such file",
                                        "Permission denied", "Failure",         "Bad message",
                                        "No connection",     "Connection lost", "Operation unsupported"};
    return code < std::size(names) ? names[code] : "SFTP status " + std::to_string(code);
}

// A packet with its length field filled in.
std::string packet(uint8_t type, uint32_t id, const std::string& payload) {
    std::string p;
    // The length counts the type byte, the 4-byte id and the payload, but not itself: a 10-byte
    // payload gives 15.
    put32(p, uint32_t(1 + 4 + payload.size()));
    p += char(type);
    put32(p, id);
    p += payload;
    return p;
}

// Owns the descriptor of the file being sent and reports each failure as a runtime_error naming
// the path and the system error text.
class LocalFile {
public:
    // Only a regular file is sent: a folder would fail at its first read, after the
    // remote file was already truncated, and opening a pipe would hang the export.
    explicit LocalFile(const std::filesystem::path& path) : path_(path) {
        file::RegularFile opened = file::openRegularFile(path);
        // An error code means open failed; no error but no descriptor means the path is not a
        // regular file.
        if (opened.error != 0) fail("Cannot open file", opened.error);
        if (!opened.opened())
            throw std::runtime_error("Cannot open file \"" + path_.string() + "\". Not a regular file");
        fd_ = std::move(opened.fd);
    }
    // Fills up to size bytes; fewer only at the end of the file.
    std::size_t read(char* out, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd_.get(), out + got, size - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("Cannot read file");
            }
            // A zero read is end of file, so a short count is returned only there.
            if (n == 0) break;
            got += std::size_t(n);
        }
        return got;
    }

private:
    // The errno default is taken at the call, before building the message can change errno.
    [[noreturn]] void fail(const char* what, int error = errno) {
        throw std::runtime_error(std::string(what) + " \"" + path_.string() + "\". " + std::strerror(error));
    }
    std::filesystem::path path_;
    file::UniqueFd fd_;
};

}  // namespace

// what() carries the status code, while message_ keeps the server's text alone.
SftpError::SftpError(uint32_t code, const std::string& message)
    : std::runtime_error(message + " (SFTP status " + std::to_string(code) + ")"), code_(code), message_(message) {}

SftpClient::SftpClient(SshClient& ssh) : ssh_(ssh) {
    // The hook drops the channel without freeing it, because the session frees its channels
    // itself.
    ssh_.beforeClose = [this] { forget(); };
}

SftpClient::~SftpClient() {
    close();
    // Cleared so a later session close cannot call into this destroyed object.
    ssh_.beforeClose = nullptr;
}

void SftpClient::forget() {
    // The session frees its channels itself.
    channel_ = nullptr;
    // Buffered bytes of the old channel are discarded so a later channel never parses them as a
    // reply.
    rx_.clear();
    rxStart_ = 0;
}

void SftpClient::close() {
    if (!channel_) return;
    ssh_channel_close(channel_);
    ssh_channel_free(channel_);
    forget();
}

void SftpClient::lost(const std::string& what) {
    ssh_.connectionLost();
    throw SshError("Connection closed by the server " + what);
}

void SftpClient::initialize() {
    // Closing first lets initialize be called again to replace an earlier channel.
    close();
    ssh_session session = ssh_.session();
    if (!session || !ssh_.pollConnected()) throw SshError("SSH is not connected");
    channel_ = ssh_channel_new(session);
    if (!channel_) throw SshError(std::string("Cannot open an SSH channel: ") + ssh_get_error(session));
    if (ssh_channel_open_session(channel_) != SSH_OK) {
        // The session's error text is read before the free, since later calls can replace it.
        const std::string message = ssh_get_error(session);
        // Freed without a close, because the channel never opened.
        ssh_channel_free(channel_);
        forget();
        if (!ssh_is_connected(session)) lost("while opening the SFTP channel");
        throw SshError("Cannot open an SSH channel: " + message);
    }
    if (ssh_channel_request_subsystem(channel_, "sftp") != SSH_OK) {
        close();
        if (!ssh_is_connected(session)) lost("while starting SFTP");
        throw SshError("The server refused the SFTP subsystem");
    }
    std::string init;
    // INIT carries no request id: a length of 5 is the type byte plus the version number 3.
    put32(init, 5);
    init += char(FXP_INIT);
    put32(init, 3);
    send(init);
    const Reply reply = readReply();
    if (reply.type != FXP_VERSION) throw SshError("The server did not start SFTP");
    // readReply puts VERSION's version number in reply.id, where other replies carry their request
    // id.
    if (reply.id != 3) throw SshError("The server speaks SFTP version " + std::to_string(reply.id) + ", not 3");
}

void SftpClient::send(const std::string& data) { send(data.data(), data.size()); }

void SftpClient::send(const char* data, std::size_t size) {
    if (!channel_) throw SshError("SFTP is not initialized");
    while (size > 0) {
        // A write may take fewer bytes than offered, so the loop advances by n until everything is
        // handed over.
        const int n = ssh_channel_write(channel_, data, uint32_t(size));
        if (n <= 0) {
            if (!ssh_is_connected(ssh_.session()) || ssh_channel_is_closed(channel_)) lost("while sending");
            throw SshError(std::string("SFTP write failed: ") + ssh_get_error(ssh_.session()));
        }
        data += n;
        size -= std::size_t(n);
    }
}

SftpClient::Reply SftpClient::readReply() {
    if (!channel_) throw SshError("SFTP is not initialized");
    // rx_ holds received bytes and rxStart_ marks the first unconsumed one, so extra bytes of a
    // following reply wait for the next call.
    auto available = [&] { return rx_.size() - rxStart_; };
    auto fill = [&](std::size_t need) {
        while (available() < need) {
            // The buffer is compacted only once everything in it has been consumed; otherwise
            // reads append.
            if (rxStart_ > 0 && rxStart_ == rx_.size()) {
                rx_.clear();
                rxStart_ = 0;
            }
            char buf[16384];
            // The 0 selects the channel's normal data stream, not stderr. The wait lasts
            // timeoutSeconds_ seconds.
            const int n = ssh_channel_read_timeout(channel_, buf, sizeof buf, 0, timeoutSeconds_ * 1000);
            if (n > 0) {
                rx_.insert(rx_.end(), buf, buf + n);
                continue;
            }
            // A zero read on a channel that is still open and connected means the wait timed out.
            if (n < 0 || ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_) ||
                !ssh_is_connected(ssh_.session()))
                lost("during the SFTP transfer");
            throw SshError("The SFTP server did not answer within " + std::to_string(timeoutSeconds_) + " s");
        }
    };
    fill(4);
    const uint32_t length = get32(rx_.data() + rxStart_);
    // At least the type byte must be present. The 256 KiB cap rejects a garbled length before the
    // code waits for that many bytes.
    if (length < 1 || length > 256 * 1024) throw SshError("Malformed SFTP reply");
    fill(4 + length);
    const char* p = rx_.data() + rxStart_ + 4;
    Reply reply;
    reply.type = uint8_t(p[0]);
    // The id is set only when the packet holds one.
    if (length >= 5) reply.id = get32(p + 1);  // for VERSION: the version
    if (length > 5) reply.body.assign(p + 5, length - 5);
    rxStart_ += 4 + length;
    if (rxStart_ == rx_.size()) {
        rx_.clear();
        rxStart_ = 0;
    }
    return reply;
}

void SftpClient::failStatus(const Reply& reply) {
    // Code 4 is "Failure" in statusText, used when the reply is not a STATUS packet.
    uint32_t code = 4;
    std::string message;
    if (reply.type == FXP_STATUS) {
        Reader r{reply.body};
        code = r.u32();
        // The message is optional: a missing or truncated message falls back to statusText. A body
        // without even a code still throws from u32.
        try {
            message = r.str();
        } catch (const SshError&) {
        }
    } else {
        message = "Unexpected SFTP reply";
    }
    if (message.empty()) message = statusText(code);
    if (onError) onError(message, code);
    throw SftpError(code, message);
}

void SftpClient::expectOk(const Reply& reply) {
    // Only a STATUS packet with code 0 passes. Short-circuiting keeps the Reader off bodies of
    // other packet types.
    if (reply.type != FXP_STATUS || Reader{reply.body}.u32() != FX_OK) failStatus(reply);
}

uint64_t SftpClient::uploadFile(const std::filesystem::path& localPath, const std::string& remotePath) {
    if (!channel_) throw SshError("SFTP is not initialized");
    // The local file is opened before FXP_OPEN, so an unreadable file never truncates the remote
    // one.
    LocalFile local(localPath);

    std::string open;
    putString(open, remotePath);
    put32(open, FXF_WRITE | FXF_CREAT | FXF_TRUNC);
    put32(open, 0);  // no attributes
    const uint32_t openId = nextId();
    send(packet(FXP_OPEN, openId, open));
    Reply reply = readReply();
    // Only this request is outstanding, so a reply with any other id is a protocol error.
    if (reply.id != openId) throw SshError("Unexpected SFTP reply");
    if (reply.type != FXP_HANDLE) failStatus(reply);
    const std::string handle = Reader{reply.body}.str();

    // One buffer per request: the header is written in front of the data read from disk.
    std::string header;
    // Layout: length(4), type(1), id(4), handle string, offset(8), data length(4). The zero fields
    // are patched for each block.
    put32(header, 0);
    header += char(FXP_WRITE);
    put32(header, 0);
    putString(header, handle);
    put64(header, 0);
    put32(header, 0);
    const std::size_t headerSize = header.size();
    std::vector<char> buffer(headerSize + kBlockSize);
    std::memcpy(buffer.data(), header.data(), headerSize);
    auto setU32 = [&](std::size_t at, uint32_t v) {
        buffer[at] = char(v >> 24);
        buffer[at + 1] = char(v >> 16);
        buffer[at + 2] = char(v >> 8);
        buffer[at + 3] = char(v);
    };
    // With a 4-byte handle: idAt is 5, offsetAt is 9 + 4 + 4 = 17, dataLenAt is 25, and headerSize
    // is 29.
    const std::size_t idAt = 5, offsetAt = 9 + 4 + handle.size(), dataLenAt = offsetAt + 8;

    std::deque<uint32_t> inFlight;
    std::set<uint32_t> confirmedEarly;  // a server may answer out of order
    uint64_t offset = 0;
    bool eof = false;
    // Runs until the file is fully read and every write is acknowledged.
    while (!eof || !inFlight.empty()) {
        while (!eof && inFlight.size() < maxRequests_) {
            const std::size_t n = local.read(buffer.data() + headerSize, kBlockSize);
            if (n == 0) {
                eof = true;
                break;
            }
            const uint32_t id = nextId();
            // The length excludes its own 4 bytes: headerSize 29 with n = 1000 gives 1025.
            setU32(0, uint32_t(headerSize - 4 + n));
            setU32(idAt, id);
            setU32(offsetAt, uint32_t(offset >> 32));
            setU32(offsetAt + 4, uint32_t(offset));
            setU32(dataLenAt, uint32_t(n));
            // The buffer can be refilled for the next block, because send returns only after all
            // bytes reached ssh_channel_write.
            send(buffer.data(), headerSize + n);
            inFlight.push_back(id);
            offset += n;
            // read fills the block except at end of file, so a short block ends reading without an
            // extra call.
            if (n < kBlockSize) eof = true;
        }
        // An empty local file sends no WRITE and goes straight to CLOSE, returning 0.
        if (inFlight.empty()) break;
        reply = readReply();
        expectOk(reply);
        // Acknowledgements are consumed in sending order. With ids 5, 6 and 7 in flight, a reply
        // to 6 waits in confirmedEarly; the reply to 5 then pops 5 and 6, and each pop calls
        // onSuccess once.
        if (reply.id == inFlight.front()) {
            inFlight.pop_front();
            if (onSuccess) onSuccess(remotePath);
            while (!inFlight.empty() && confirmedEarly.erase(inFlight.front())) {
                inFlight.pop_front();
                if (onSuccess) onSuccess(remotePath);
            }
        } else {
            confirmedEarly.insert(reply.id);
        }
    }

    std::string close;
    putString(close, handle);
    const uint32_t closeId = nextId();
    send(packet(FXP_CLOSE, closeId, close));
    reply = readReply();
    if (reply.id != closeId) throw SshError("Unexpected SFTP reply");
    expectOk(reply);
    // onSuccess fires once more after the close is acknowledged.
    if (onSuccess) onSuccess(remotePath);
    // offset is the total number of bytes written.
    return offset;
}

std::optional<uint64_t> SftpClient::remoteSize(const std::string& remotePath) {
    if (!channel_) throw SshError("SFTP is not initialized");
    std::string stat;
    putString(stat, remotePath);
    const uint32_t statId = nextId();
    send(packet(FXP_STAT, statId, stat));
    const Reply reply = readReply();
    if (reply.id != statId) throw SshError("Unexpected SFTP reply");
    // Any STATUS reply, such as "No such file", means no size is known and raises no error.
    if (reply.type == FXP_STATUS) return std::nullopt;
    if (reply.type != FXP_ATTRS) throw SshError("Unexpected SFTP reply");
    Reader attributes{reply.body};
    // The attribute flags come first; the size follows them only when ATTR_SIZE is set.
    if (!(attributes.u32() & ATTR_SIZE)) return std::nullopt;
    return attributes.u64();
}

}  // namespace norva
