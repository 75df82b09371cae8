// Error kinds, the message tables in two languages, and the one way to report
// a script or run error (ErrMsg, which always throws) or show a message
// (ShowMessageSync, through a sink the host may replace).
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace quillet {

// The general exception of the engine. Every script and run error is one;
// the text is UTF-8.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user cancelled the run.
class TThreadException : public Exception {
public:
    TThreadException() : Exception("Operation was cancelled by the user") {}
};

enum EType {
    etExpected, etGeneral, etForeign, etExpectedRange, etUnknownSymbol, etBadCommand,
    etNoSuchPage, etExpectedExpr, etWrongParamsNumber, etExpectedParamsList,
    etNoSuchQuery, etExpectedNumber, etNotAllowed, etNoSuchVar, etAllowedInForOnly,
    etExpectedIdent, etTextNotAllowed, etNotExecuted
};

// 0 English, 1 Russian. The host may change it while a worker composes a
// message, hence atomic.
extern std::atomic<int> DlgLang;
// Set by Stop on the main thread, read by the worker before every element.
extern std::atomic<bool> ThreadExcepted;

// Composes the message of Kind with the detail Msg and the scanner position
// (counted in characters), and throws it as an Exception.
[[noreturn]] void ErrMsg(EType Kind, const std::string& Msg);

// The text ErrMsg raises for Kind and Msg with the scanner at Pos in Text
// (nullptr: nothing scanned). For a thread that must not read the scanner
// while another one scans: it passes a copy of the scanner's state.
std::string ErrText(EType Kind, const std::string& Msg, const char* Text, int Pos);

// Shows S and returns when the user has seen it. S tells of an error: the
// run it belongs to has not gone as written.
void ShowMessageSync(const std::string& S);
// Shows S as ShowMessageSync does, as a notice: the run goes on and still
// counts as one without error (a default taken, a value ignored).
void ShowWarningSync(const std::string& S);
// True while a sink is being called by ShowWarningSync on this thread, so
// that a sink may tell notices from errors.
bool ShowingWarning();

// Where ShowMessageSync sends its text. The default writes the text as UTF-8
// to standard error; the component installs message boxes on the GUI thread.
using TMessageSink = std::function<void(const std::string& S)>;
// Installs Sink (an empty one restores the default); returns the previous one.
TMessageSink SetMessageSink(TMessageSink Sink);

} // namespace quillet
