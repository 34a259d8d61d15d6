#pragma once
// The SSH port as the transfer settings store it: a value text, or NULL.
#include <optional>
#include <string>

namespace norva {

// Converts the stored ftp_portno to an integer the way the FTP side does, raising SshError
// with the same error texts ("'<text>' is not a valid integer value"; NULL: "Could not convert
// variant of type (Null) into type (Integer)"). 0 means the SSH default port 22.
int sshPortFromValue(const std::optional<std::string>& stored);

}  // namespace norva
