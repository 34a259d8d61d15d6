/*
 * Checks SftpUploader::fileNamePart, which keeps what follows the last slash or backslash, and
 * SshClient's trimming of user and host names, where a host that trims to nothing becomes
 * "localhost".
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/transfer/ssh/SftpUploader.h"

namespace norva {
namespace {

TEST(SftpSettings, FileNamePartFollowsTheLastSeparatorAndKeepsAColon) {
    // Only slashes and backslashes separate, so a colon stays in the name; a path ending in a
    // separator gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"A1.zip", "A1.zip"},
        {"/srv/export/A1.zip", "A1.zip"},
        {"C:\\Export\\A1.zip", "A1.zip"},
        {"C:A1.zip", "C:A1.zip"},
        {"/srv/export/orders 10:30.txt", "orders 10:30.txt"},
        {"/srv/export/", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SftpUploader::fileNamePart(in), out) << in;
}

TEST(SftpSettings, UserAndHostAreTrimmedOfBlanksAndControlCharacters) {
    SshClient client;
    client.setUser("\t user \r\n");
    // The length 16 takes in the literal's terminating zero byte as well, so the string both
    // starts and ends with a zero byte, and both are trimmed.
    client.setHostName(std::string("\0 example.org \x1f", 16));
    EXPECT_EQ(client.user(), "user");
    EXPECT_EQ(client.hostName(), "example.org");
    // Blanks alone trim to an empty host, which falls back to "localhost".
    client.setHostName("  ");
    EXPECT_EQ(client.hostName(), "localhost");
}

}  // namespace
}  // namespace norva
