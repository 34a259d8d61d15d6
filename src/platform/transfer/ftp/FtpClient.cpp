/*
 * Drives one FTP control connection through a single libcurl easy handle. connect logs in and
 * sends TYPE I; changeDir and checkStoredSize send single quoted commands; put uploads with STOR
 * and then checks the stored size with SIZE; closing sends QUIT. Each operation sets options on
 * the handle and runs through perform, which first resets the per-operation flags. The debug,
 * socket, read and progress callbacks set those flags from the traffic, and errorText and the
 * callers read them afterwards. Exceptions thrown inside callbacks are stored and rethrown once
 * curl_easy_perform returns, and every error text has the password scrubbed out.
 */
#include "platform/transfer/ftp/FtpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace norva {

namespace {

// The reply limit for normal operations; closeHandle switches to quitLimit_ before QUIT.
constexpr long kReplyTimeoutSeconds = 60;
constexpr const char* kClosedByServer = "Connection closed by the server.";
// Large reads keep loopback and LAN uploads at the speed of the link.
constexpr long kUploadBufferBytes = 512 * 1024;

// curl_global_init runs once per process. Its result is kept, so every later call reports the same
// failure again.
void globalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) throw FtpError(std::string("Cannot start libcurl: ") + curl_easy_strerror(result));
}

// Only a literal IPv4 address skips the "Resolving hostname" status.
bool isIpv4Address(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// A line break or NUL would end the command early and start another one.
bool breaksCommandLine(const std::string& text) {
    // The length 3 makes the NUL part of the set; a string built from the literal alone would stop
    // at the NUL.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl keeps its own copy of the command text; a null list means it could not allocate.
SlistPtr commandList(const std::string& command) {
    SlistPtr list(curl_slist_append(nullptr, command.c_str()));
    if (!list) throw std::bad_alloc();
    return list;
}

// The host goes through libcurl's URL parser as a host part, and the remote name is
// percent-encoded, so neither can change what the URL points at.
std::string buildUrl(const std::string& host, int port, const std::string& path) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) throw std::bad_alloc();
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK)
        throw FtpError("Cannot build the FTP address");
    if (curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK)
        throw FtpError("Invalid host name '" + host + "'");
    // The path comes with a leading "/", which substr(1) drops from the error text;
    // CURLU_URLENCODE percent-encodes the rest.
    if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        throw FtpError("Invalid remote file name '" + path.substr(1) + "'");
    char* text = nullptr;
    // curl_url_get allocates the text, so it is copied and then released with curl_free.
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        throw FtpError("Cannot build the FTP address");
    std::string result(text);
    curl_free(text);
    return result;
}

// Errors of the socket or of the time limit: the server's last reply does not explain them.
bool isTransportError(CURLcode code) {
    // These codes mark the connection broken in perform and keep errorText from quoting the
    // server's last reply.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_READ_ERROR:
    case CURLE_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

// Closes the file of a store when the store ends, however it ends.
class CloseAtEnd {
public:
    // Holds a reference to the client's descriptor, so that descriptor is reset when the guard
    // leaves scope, including when perform throws.
    explicit CloseAtEnd(file::UniqueFd& fd) : fd_(fd) {}
    ~CloseAtEnd() { fd_.reset(); }
    CloseAtEnd(const CloseAtEnd&) = delete;
    CloseAtEnd& operator=(const CloseAtEnd&) = delete;

private:
    file::UniqueFd& fd_;
};

}  // namespace

struct FtpClient::Callbacks {
    // Receives every protocol line because CURLOPT_VERBOSE is on. An exception must not cross
    // libcurl's C frames, so only the first one is kept for perform to rethrow, and 0 is always
    // returned.
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
        auto* self = static_cast<FtpClient*>(userp);
        try {
            trace(self, type, data, size);
        } catch (...) {
            if (!self->callbackError_) self->callbackError_ = std::current_exception();
        }
        return 0;
    }

    static void trace(FtpClient* self, curl_infotype type, const char* data, size_t size) {
        switch (type) {
        case CURLINFO_TEXT:
            // Only the first "Connected to" text while connecting reports the connection;
            // replyLine sets the same flag if a reply arrives first.
            if (self->phase_ == Phase::Connecting && !self->socketConnected_ &&
                std::string_view(data, size).starts_with("Connected to ")) {
                self->socketConnected_ = true;
                self->status("Connected.");
            }
            break;
        case CURLINFO_HEADER_IN: {
            // Reply data can arrive in pieces, so it is buffered until a whole LF-ended line is
            // there. The trailing CR is dropped before the line goes to replyLine.
            self->pendingIn_.append(data, size);
            std::size_t end;
            while ((end = self->pendingIn_.find('\n')) != std::string::npos) {
                std::string line = self->pendingIn_.substr(0, end);
                self->pendingIn_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                self->replyLine(line);
            }
            break;
        }
        case CURLINFO_HEADER_OUT:
            // Commands are only inspected, never kept: one of them carries the password.
            if (self->phase_ == Phase::Command && !self->commandName_.empty() &&
                std::string_view(data, size).starts_with(self->commandName_)) {
                self->awaitingCommandReply_ = true;
            } else if (self->phase_ == Phase::Store && !self->storeStarted_ &&
                       std::string_view(data, size).starts_with("STOR ")) {
                self->storeStarted_ = true;
                self->status("Starting FTP transfer");
            }
            break;
        default:
            break;
        }
    }

    // Every socket libcurl opens, control or data, first passes allowSocket; returning
    // CURL_SOCKET_BAD makes that connect fail. SOCK_CLOEXEC keeps the socket out of child
    // processes.
    static curl_socket_t openSocket(void* userp, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<FtpClient*>(userp);
        try {
            if (!allowSocket(self, address)) return CURL_SOCKET_BAD;
        } catch (...) {
            if (!self->callbackError_) self->callbackError_ = std::current_exception();
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static bool allowSocket(FtpClient* self, const curl_sockaddr* address) {
        if (self->phase_ == Phase::Connecting) {
            // Only IPv4 is reported, matching the CURLOPT_IPRESOLVE setting in openHandle.
            if (!self->socketConnected_ && address->family == AF_INET) {
                char text[INET_ADDRSTRLEN] = {};
                const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
                inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
                self->status(std::string("Connecting to ") + text + ".");
            }
        } else if (!self->passiveReplied_) {
            // Any socket before the PASV reply would be a new control connection: the
            // one we logged in on is gone, and a silent new login is not ours to make.
            self->socketRefusal_ = kClosedByServer;
            return false;
        }
        return true;
    }

    // Reads straight from the opened file and retries on EINTR; a return of 0 at the end of the
    // file ends the upload. On any other error the message is kept for errorText and the transfer
    // is aborted.
    static size_t read(char* buffer, size_t size, size_t count, void* userp) {
        auto* self = static_cast<FtpClient*>(userp);
        for (;;) {
            const ssize_t n = ::read(self->fd_.get(), buffer, size * count);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno == EINTR) continue;
            self->readError_ = "Cannot read file \"" + self->localFile_ + "\". " + std::strerror(errno);
            return CURL_READFUNC_ABORT;
        }
    }

    // Watches for stalls only during a store. A change in the uploaded count, or any reply line
    // seen by replyLine, restarts the clock; once stallLimit_ passes without either, 1 aborts the
    // transfer and errorText reports the stall.
    static int progress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* self = static_cast<FtpClient*>(userp);
        // libcurl calls this about once a second also while nothing moves.
        if (self->phase_ == Phase::Store) {
            const auto now = std::chrono::steady_clock::now();
            if (uploaded != self->lastUploaded_) {
                self->lastUploaded_ = uploaded;
                self->lastProgressAt_ = now;
            } else if (now - self->lastProgressAt_ >= self->stallLimit_) {
                self->stalled_ = true;
                return 1;
            }
        }
        // "Transfer complete" is reported once, when the whole file has been sent after the server
        // accepted the STOR; put reports it after perform if this point was never reached.
        if (self->phase_ == Phase::Store && self->storeAccepted_ && !self->storeDataSent_ &&
            uploaded >= self->fileSize_) {
            self->storeDataSent_ = true;
            try {
                self->status("Transfer complete");
            } catch (...) {
                if (!self->callbackError_) self->callbackError_ = std::current_exception();
                return 1;
            }
        }
        return 0;
    }
};

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() {
    // Clearing onStatus_ first means the QUIT and close done here send no status texts.
    onStatus_ = nullptr;
    closeHandle();
}

void FtpClient::status(const std::string& text) {
    if (onStatus_) onStatus_(text);
}

void FtpClient::replyLine(const std::string& line) {
    // Any reply line counts as progress for the stall watch; a reply while connecting also shows
    // that the socket is connected.
    lastProgressAt_ = std::chrono::steady_clock::now();
    if (phase_ == Phase::Connecting && !socketConnected_) {
        socketConnected_ = true;
        status("Connected.");
    }
    // The last line of a reply starts with its three-digit code and a blank.
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2])) ||
        (line.size() > 3 && line[3] != ' '))
        return;
    // Continuation lines and other text have returned above. For example, "150 Opening" gives code
    // 150, while "230-Welcome" is skipped.
    lastReply_ = line;
    lastReplyCode_ = std::stoi(line.substr(0, 3));
    // The first final reply after the awaited command was seen going out is that command's reply.
    if (awaitingCommandReply_) {
        awaitingCommandReply_ = false;
        commandReply_ = line;
        commandReplyCode_ = lastReplyCode_;
    }
    // 227 is the PASV reply; from here on allowSocket lets the data connection open.
    if (lastReplyCode_ == 227) passiveReplied_ = true;
    // A 1xx preliminary reply after STOR means the server has opened the data transfer.
    if (storeStarted_ && lastReplyCode_ >= 100 && lastReplyCode_ < 200) storeAccepted_ = true;
}

// Each call builds a new handle, so nothing of an earlier connection survives. Every callback gets
// this client as its user pointer, so the client must outlive the handle.
void FtpClient::openHandle() {
    closeHandle();
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) throw FtpError("Cannot start libcurl");
    curl_ = curl;
    errorBuffer_[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    // With EPSV and EPRT off, the data connection is set up through PASV, and its 227 reply is
    // what allowSocket waits for.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    // With NOCWD, libcurl sends no CWD of its own, so the file goes into the folder set by
    // changeDir.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeoutSeconds);
    // A host that drops packets would otherwise hold the connect for the system's limit.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectLimit_.count()));
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    curl_easy_setopt(curl, CURLOPT_USERNAME, username_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    // Verbose mode is what feeds the debug callback the protocol lines the client tracks.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Callbacks::debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Callbacks::openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Callbacks::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Callbacks::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Turning NOPROGRESS off turns the progress callback on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// Sends QUIT on a live connection that is not marked broken, then shuts the socket so the QUIT
// libcurl sends at cleanup fails at once. broken_ is reset for the next handle.
void FtpClient::closeHandle() {
    if (!curl_) return;
    curl_socket_t control = CURL_SOCKET_BAD;
    curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_ACTIVESOCKET, &control);
    if (control != CURL_SOCKET_BAD && !broken_) {
        // A server slow to answer QUIT must not hold up the upload that closes it.
        curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(quitLimit_.count()));
        try {
            sendCommand("QUIT");
        } catch (...) {
            // Only the log can fail here, and the connection goes anyway.
        }
        // sendCommand runs perform, which closes the handle itself when a callback failed.
        if (!curl_) return;
        control = CURL_SOCKET_BAD;
        curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_ACTIVESOCKET, &control);
    }
    // libcurl's own QUIT at cleanup would wait the whole reply limit on a silent
    // server; on a shut socket it fails at once.
    if (control != CURL_SOCKET_BAD) ::shutdown(control, SHUT_RDWR);
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    broken_ = false;
}

// Every flag the callbacks set is reset before each transfer, so errorText and the callers see
// only the state of this operation.
int FtpClient::perform(Phase phase) {
    phase_ = phase;
    socketConnected_ = false;
    passiveReplied_ = false;
    storeStarted_ = false;
    storeAccepted_ = false;
    storeDataSent_ = false;
    pendingIn_.clear();
    lastReply_.clear();
    lastReplyCode_ = 0;
    awaitingCommandReply_ = false;
    commandReply_.clear();
    commandReplyCode_ = 0;
    socketRefusal_.clear();
    lastProgressAt_ = std::chrono::steady_clock::now();
    lastUploaded_ = 0;
    stalled_ = false;
    readError_.clear();
    errorBuffer_[0] = '\0';
    callbackError_ = nullptr;
    const CURLcode code = curl_easy_perform(static_cast<CURL*>(curl_));
    phase_ = Phase::Idle;
    // A stall, a refused socket or a transport error leaves the control connection unusable, so
    // closeHandle sends no QUIT on it.
    if (code != CURLE_OK && (stalled_ || !socketRefusal_.empty() || isTransportError(code))) broken_ = true;
    if (callbackError_) {
        // The log failed: the connection's state is unknown, so it is not kept.
        connected_ = false;
        broken_ = true;
        closeHandle();
        // exchange clears callbackError_ before the rethrow, so a stale exception cannot be thrown
        // twice.
        std::rethrow_exception(std::exchange(callbackError_, nullptr));
    }
    return code;
}

// Picks the most specific cause in a fixed order: the client's own read, stall and socket texts
// first. Next comes the server's last 4xx or 5xx reply, unless the socket failed. Then libcurl's
// error buffer is used, and last its generic text.
std::string FtpClient::errorText(int code) const {
    const auto curlCode = static_cast<CURLcode>(code);
    std::string text;
    if (!readError_.empty())
        text = readError_;
    else if (stalled_)
        text = "The transfer made no progress for " + std::to_string(stallLimit_.count()) + " s.";
    else if (!socketRefusal_.empty())
        text = socketRefusal_;
    else if (curlCode == CURLE_RECV_ERROR)
        text = kClosedByServer;  // libcurl's own text carries a stale errno
    else if (lastReplyCode_ >= 400 && !isTransportError(curlCode))
        text = lastReply_;
    else if (errorBuffer_[0])
        text = errorBuffer_;
    else
        text = curl_easy_strerror(curlCode);
    return scrub(text);
}

std::string FtpClient::scrub(std::string text) const {
    if (password_.empty()) return text;
    // The next search starts 3 past the inserted "***", so a password made of asterisks is not
    // found again inside its own replacement.
    for (std::size_t at = text.find(password_); at != std::string::npos; at = text.find(password_, at + 3))
        text.replace(at, password_.size(), "***");
    return text;
}

void FtpClient::ensureConnected() const {
    if (!connected_) throw FtpError("Not connected.");
}

void FtpClient::connect() {
    if (connected_) disconnect();
    if (host_.empty()) throw FtpError("No host name given.");
    if (port_ < 1 || port_ > 65535) throw FtpError("Port number " + std::to_string(port_) + " is out of range.");
    if (breaksCommandLine(username_)) throw FtpError("The user name contains a line break.");
    if (breaksCommandLine(password_)) throw FtpError("The password contains a line break.");

    if (!isIpv4Address(host_)) status("Resolving hostname " + host_ + ".");
    globalInit();
    url_ = buildUrl(host_, port_, "/");
    openHandle();
    auto* curl = static_cast<CURL*>(curl_);
    const SlistPtr commands = commandList("TYPE I");
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands.get());
    const int code = perform(Phase::Connecting);
    // The quote list is freed when commands leaves scope, so the handle must no longer point at
    // it.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    if (code != CURLE_OK) {
        // A refused login closes the connection at once; nothing is left open.
        const std::string message = errorText(code);
        // "Disconnecting." is reported only when a socket had connected, so a failed resolve or
        // connect reports no disconnect.
        const bool stood = socketConnected_;
        if (stood) status("Disconnecting.");
        closeHandle();
        if (stood) status("Disconnected.");
        throw FtpError(message);
    }
    connected_ = true;
    status("Connection established");
}

// Runs one command as a quote on a body-less request to the saved root URL. Callers make sure a
// handle is open first.
int FtpClient::sendCommand(const std::string& command) {
    auto* curl = static_cast<CURL*>(curl_);
    // "*": libcurl lets the command fail without dropping the connection; the reply
    // is judged by the caller, and a refusal leaves the connection open like any other.
    const SlistPtr commands = commandList("*" + command);
    // Only the verb is matched against outgoing lines; for example, "SIZE name" is recognised by
    // "SIZE".
    commandName_ = command.substr(0, command.find(' '));
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands.get());
    const int code = perform(Phase::Command);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    commandName_.clear();
    return code;
}

void FtpClient::changeDir(const std::string& dir) {
    ensureConnected();
    if (breaksCommandLine(dir)) throw FtpError("The folder name contains a line break.");
    const int code = sendCommand(dir.empty() ? std::string("CWD") : "CWD " + dir);
    if (code != CURLE_OK) throw FtpError(errorText(code));
    // Any reply outside 2xx is a refusal, but the connection stays open for further commands.
    if (commandReplyCode_ < 200 || commandReplyCode_ >= 300)
        throw FtpError(scrub(commandReply_.empty() ? std::string("No reply to CWD.") : commandReply_));
}

// Runs after a successful STOR: asks the server for the stored size and compares it with the byte
// count libcurl reports sent.
void FtpClient::checkStoredSize(const std::string& remoteName, long long sent) {
    const int code = sendCommand("SIZE " + remoteName);
    if (code != CURLE_OK) throw FtpError(errorText(code));
    if (commandReplyCode_ >= 500) return;  // SIZE unknown to the server: its 226 stands
    long long kept = -1;
    // For example, "213 1024" gives 1024, while "213 1024x" or any other code leaves kept at -1,
    // which is reported as an unconfirmed size.
    if (commandReplyCode_ == 213 && commandReply_.size() > 4) {
        const char* first = commandReply_.data() + 4;
        const char* last = commandReply_.data() + commandReply_.size();
        const auto [end, error] = std::from_chars(first, last, kept);
        if (error != std::errc() || end != last) kept = -1;
    }
    std::string why;
    if (kept < 0)
        why = "The server did not confirm the size of \"" + remoteName +
              "\": " + (commandReply_.empty() ? std::string("no reply to SIZE.") : commandReply_);
    else if (kept != sent)
        why = "The server keeps " + std::to_string(kept) + " of the " + std::to_string(sent) + " bytes sent for \"" +
              remoteName + "\".";
    else
        return;
    why = scrub(why);
    status(why);
    throw FtpError(why);
}

void FtpClient::put(const std::filesystem::path& localFile, const std::string& remoteName) {
    ensureConnected();
    if (remoteName.empty()) throw FtpError("No remote file name given.");
    if (breaksCommandLine(remoteName)) throw FtpError("The file name contains a line break.");
    const std::string url = buildUrl(host_, port_, "/" + remoteName);

    // localFile_ is kept for the error text of the read callback.
    localFile_ = localFile.string();
    // Only a regular file is sent.
    file::RegularFile opened = file::openRegularFile(localFile);
    if (!opened.opened())
        throw FtpError("Cannot open file \"" + localFile_ + "\". " +
                       (opened.error != 0 ? std::strerror(opened.error) : "Not a regular file"));
    fd_ = std::move(opened.fd);
    const CloseAtEnd closeAtEnd(fd_);
    // fileSize_ is both the size announced to libcurl and the mark at which the progress callback
    // reports the data as sent.
    fileSize_ = opened.info.st_size;

    auto* curl = static_cast<CURL*>(curl_);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fileSize_));
    const int code = perform(Phase::Store);
    // Upload is switched off again, so the handle is left set up for commands.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    if (code != CURLE_OK) {
        const std::string message = errorText(code);
        // "Transfer aborted" is reported only when STOR went out but not all of the data was sent.
        if (storeStarted_ && !storeDataSent_) status("Transfer aborted");
        throw FtpError(message);
    }
    if (!storeDataSent_) status("Transfer complete");
    curl_off_t sent = 0;
    // The byte count libcurl actually sent, which is what the stored size must match.
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    checkStoredSize(remoteName, sent);
}

void FtpClient::disconnect() {
    // Without a connection, only a leftover handle is released, and no status is reported.
    if (!connected_) {
        closeHandle();
        return;
    }
    status("Disconnecting.");
    connected_ = false;
    closeHandle();
    status("Disconnected.");
}

}  // namespace norva
