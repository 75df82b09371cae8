// The quillet command as a user meets it: exit codes and what it prints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct TRunResult {
    int Status;
    std::string Out;
};

TRunResult RunCli(const std::string& Args)
{
    std::string Cmd = std::string(QUILLET_CLI) + " " + Args + " 2>/dev/null";
    TRunResult R{-1, {}};
    FILE* P = popen(Cmd.c_str(), "r");
    if (!P) return R;
    std::array<char, 4096> Buf{};
    size_t N;
    while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) R.Out.append(Buf.data(), N);
    int St = pclose(P);
    R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    return R;
}

} // namespace

TEST(Cli, HelpAndVersionExitCleanly)
{
    TRunResult H = RunCli("--help");
    EXPECT_EQ(H.Status, 0);
    EXPECT_NE(H.Out.find("Usage: quillet SCRIPT"), std::string::npos);
    TRunResult V = RunCli("--version");
    EXPECT_EQ(V.Status, 0);
    EXPECT_EQ(V.Out.rfind("quillet ", 0), 0u);
}
