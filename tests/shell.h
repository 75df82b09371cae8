// What a shell command writes on its standard output, for the tests that
// read PDF files back through poppler's tools. Its standard error is the
// command's own to redirect.
#pragma once

#include <array>
#include <cstdio>
#include <string>

inline std::string ShellOutput(const std::string& Cmd)
{
    std::string Out;
    FILE* P = popen(Cmd.c_str(), "r");
    if (!P) return Out;
    std::array<char, 4096> Buf{};
    size_t N;
    while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
    pclose(P);
    return Out;
}
