// Where the tests find the throw-away PostgreSQL server that ctest's fixture
// pg_server_start (tests/pg_server.sh) leaves running for them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace pg_fixture {

inline const std::string StateDir = std::string(QUILLET_BINARY_DIR) + "/tests/pg-server";

inline std::string ReadFile(const std::string& Path)
{
    std::ifstream F(Path, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return F ? S.str() : std::string();
}

// The server's URI, or empty with Why telling why there is none.
inline std::string ServerUri(std::string& Why)
{
    std::string Uri = ReadFile(StateDir + "/uri");
    while (!Uri.empty() && (Uri.back() == '\n' || Uri.back() == '\r')) Uri.pop_back();
    if (!Uri.empty()) return Uri;
    Why = ReadFile(StateDir + "/skip");
    if (Why.empty()) Why = "no PostgreSQL server: run these tests through ctest, whose fixture pg_server_start starts one";
    return {};
}

} // namespace pg_fixture
