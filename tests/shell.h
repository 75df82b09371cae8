// Shell commands run by the tests: the command line under test, and
// poppler's tools that read its PDF files back.
#pragma once

#include <sys/wait.h>

#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::string& Path)
{
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// What a command wrote on its standard output; its standard error is the
// command's own to redirect.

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

struct TShellRun {
    int Status; // the exit status, -1 when the command did not exit
    std::string Out;
    std::string Err;
    double Seconds;
};

// Runs a shell command; standard error is kept apart from standard output.
inline TShellRun RunShell(const std::string& Cmd)
{
    QTemporaryDir Tmp;
    const std::string ErrFile = Tmp.filePath("err").toStdString();
    TShellRun R{-1, {}, {}, 0};
    const auto Start = std::chrono::steady_clock::now();
    FILE* P = popen((Cmd + " 2>" + ErrFile).c_str(), "r");
    if (!P) return R;
    std::array<char, 4096> Buf{};
    size_t N;
    while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) R.Out.append(Buf.data(), N);
    const int St = pclose(P);
    R.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    R.Err = ReadFile(ErrFile);
    return R;
}
