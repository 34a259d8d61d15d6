#pragma once
// MyIP.txt beside the executable: database name, server, port and the Auto flag,
// eight Windows-1252 lines ended by CR LF.
#include <stdexcept>
#include <string>

namespace norva {

// The runtime's I/O error: the message names the kind of failure the way the
// program's error box shows it ("File access denied", "File not found", ...).
class InOutError : public std::runtime_error {
public:
    InOutError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

struct MyIpSettings {
    std::string databaseName;  // line 2
    std::string server;        // line 4
    std::string port;          // line 6: read, not used (the port comes from dbsetting.db)
    std::string autoFlag;      // line 8: "1" ticks Auto
};

// The eight lines written when the file is missing.
const std::string& myIpDefaultContent();

// Writes the default file when none exists at path, then reads it. Values are the
// whole lines without their line ends (converted to UTF-8); a missing line reads as
// empty text. Raises InOutError when a create, write or read does not succeed.
MyIpSettings readOrCreateMyIp(const std::string& path);

}  // namespace norva
