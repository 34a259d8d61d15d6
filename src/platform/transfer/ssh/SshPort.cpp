/*
 * Converts the stored port text to an integer, raising SshError on bad text; 0 becomes 22.
 */
#include "platform/transfer/ssh/SshPort.h"

#include "platform/text/IntegerText.h"
#include "platform/transfer/ssh/SshClient.h"

namespace norva {

int sshPortFromValue(const std::optional<std::string>& stored) {
    const int port = text::storedInteger<SshError>(stored);
    return port == 0 ? 22 : port;
}

}  // namespace norva
