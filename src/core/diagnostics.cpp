// Every script and run error passes through ErrMsg: the fixed text of its kind
// in the dialogue language, the caller's detail, and where the scanner stood.
// Messages that are shown rather than thrown go through one replaceable sink.
#include "diagnostics.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

#include "genutils.h"
#include "scanner.h"

namespace quillet {

std::atomic<int> DlgLang{0};
std::atomic<bool> ThreadExcepted{false};

namespace {

constexpr int LangCount = 2;
constexpr int KindCount = etNotExecuted + 1;

// One row per error kind, in EType order. The spellings are the system's own
// and users may search for them: keep them.
struct TMsgRow {
    EType Kind;
    const char* Text[LangCount];
};

constexpr TMsgRow MsgRows[] = {
    {etExpected, {"Expected is: ", "Ожидалось: "}},
    {etGeneral, {"", ""}},
    {etForeign, {"", ""}},
    {etExpectedRange, {"Expected to specify a range", "Необходимо указать диапазон"}},
    {etUnknownSymbol, {"Unknown symbol: ", "Незнакомый символ: "}},
    {etBadCommand, {"Bad command: ", "Неверная команда: "}},
    {etNoSuchPage, {"No such page: ", "Нет такой страницы: "}},
    {etExpectedExpr, {"Expression expected", "Ожидалось выражение"}},
    {etWrongParamsNumber, {"Wrong number of parametres - expected: ", "Неверное число параметров: "}},
    {etExpectedParamsList, {"Params list expected", "Необходимо указать список параметров"}},
    {etNoSuchQuery, {"No such a query: ", "Нет такого запроса: "}},
    {etExpectedNumber, {"Number expected", "Ожидалось число"}},
    {etNotAllowed, {"Not allowed is: ", "Здесь не допускается: "}},
    {etNoSuchVar, {"No such variable: ", "Нет такой пероеменной: "}},
    {etAllowedInForOnly, {"Allowed within \\FOR only: ", "Допустимо только внутри FOR: "}},
    {etExpectedIdent, {"Identifier expected", "Ожидался идентификатор"}},
    {etTextNotAllowed, {"Text is not allowed", "Текст здесь не допускается"}},
    {etNotExecuted, {"The report has not been processed. Try again later",
                     "Отчет еще не обработан. Попробуйте позднее"}},
};

constexpr bool RowsFollowEType()
{
    for (int i = 0; i < KindCount; ++i)
        if (MsgRows[i].Kind != i) return false;
    return true;
}
static_assert(std::size(MsgRows) == KindCount, "one message row per error kind");
static_assert(RowsFollowEType(), "message rows must stay in EType order");

constexpr const char* PosCaption[LangCount] = {"position: ", "позиция: "};
constexpr const char* SymCaption[LangCount] = {"symbol: ", "символ: "};

std::string UpperHex(unsigned V)
{
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%X", V);
    return Buf;
}

// Terminal output: UTF-8 with plain line feeds.
void DefaultSink(const std::string& S)
{
    const std::string Text = TerminalText(S) + '\n';
    std::fwrite(Text.data(), 1, Text.size(), stderr);
    std::fflush(stderr);
}

// The worker shows messages while the GUI thread may install a sink, hence
// the lock; the sink itself is called outside it so that it may block.
std::mutex SinkLock;
TMessageSink Sink; // empty: DefaultSink
// Set by ShowWarningSync for the length of its call to the sink; each thread
// shows its own messages, so each has its own.
thread_local bool WarningShown = false;

} // namespace

std::string ErrText(EType Kind, const std::string& Msg, const char* Text, int Pos)
{
    const int Lang = DlgLang == 1 ? 1 : 0;

    // Positions and the length limit count characters, not bytes. Before any
    // scan there is no text, and at its end the character is the terminating
    // NUL: both show nothing between the quotes.
    const size_t Len = Text ? std::strlen(Text) : 0;
    const size_t At = Pos < 0 ? Len : std::min(static_cast<size_t>(Pos), Len);
    // The whole character, never a piece of one.
    const std::string Sym = At < Len ? CharPrefix(std::string(Text + At, std::min<size_t>(4, Len - At)), 1) : "";
    const long long CharPos = !Text || Pos < 0 ? Pos : static_cast<long long>(CharCount(Text, At)) + (Pos - static_cast<long long>(At));

    std::string S;
    const int K = static_cast<int>(Kind);
    if (K >= 0 && K < KindCount) S = MsgRows[K].Text[Lang];
    S += Msg;
    S += "\r\n(";
    S += PosCaption[Lang];
    S += std::to_string(CharPos);
    S += "(0x";
    S += UpperHex(static_cast<unsigned>(CharPos));
    S += ") ";
    S += SymCaption[Lang];
    S += '"';
    S += Sym;
    S += "\")";
    if (Text && CharCount(Text, Len) < 256) {
        S += "\r\n";
        S.append(Text, Len);
    }
    return S;
}

void ErrMsg(EType Kind, const std::string& Msg)
{
    throw Exception(ErrText(Kind, Msg, ScanText, ScanPos));
}

void ShowMessageSync(const std::string& S)
{
    TMessageSink Current;
    {
        std::lock_guard<std::mutex> Guard(SinkLock);
        Current = Sink;
    }
    if (Current)
        Current(S);
    else
        DefaultSink(S);
}

void ShowWarningSync(const std::string& S)
{
    struct TMark {
        bool Was = std::exchange(WarningShown, true);
        ~TMark() { WarningShown = Was; }
    } Mark;
    ShowMessageSync(S);
}

bool ShowingWarning()
{
    return WarningShown;
}

TMessageSink SetMessageSink(TMessageSink NewSink)
{
    std::lock_guard<std::mutex> Guard(SinkLock);
    TMessageSink Old = std::exchange(Sink, std::move(NewSink));
    // Hand back something callable, so that a caller may chain to it; giving
    // it back to SetMessageSink restores the default all the same.
    if (!Old) Old = DefaultSink;
    return Old;
}

} // namespace quillet
