// The quillet command: runs a report script headless and writes what was
// asked for (dumps, PDF, PNG pages, a printed job).
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0"
#endif

namespace {

const char* const HelpText =
    "Usage: quillet SCRIPT [options]\n"
    "Runs a Quillet report script headless.\n"
    "\n"
    "Options:\n"
    "  --help                 show this text and exit\n"
    "  --version              show the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillet %s\n", QUILLET_VERSION);
            return 0;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::fputs(HelpText, stderr);
    return 1;
}
