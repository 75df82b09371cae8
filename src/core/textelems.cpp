// Running text on the page: word wrap against TextArea, the common bottom of
// a line, the page break of a line that does not fit, the alignment blocks
// that shift finished lines, the keep-together block, and the parser
// handlers that build these elements.
#include "textelems.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cp1251.h"
#include "fmtelems.h"
#include "handlers.h"
#include "imgelems.h"
#include "pages.h"
#include "parser.h"
#include "scanner.h"

// ---------------------------------------------------------------------------
// Text

namespace quillet {

TText::TText() { KindName = "TText"; }

const char* TText::ClassName() const { return "TText"; }

static bool IsSeparator(char C) { return C == ' ' || C == '\r' || C == '\n'; }

// Places the fragment S on the current line, which all fragments share the
// bottom of; H is the height of the whole text element. With Break the line
// ends after S. Width is S's width when the caller measured it already.
static void EmitLine(const std::string& S, bool Break, int H, std::optional<int> Width = std::nullopt)
{
    // A page break here runs the page's header and footer, which may leave
    // another font in force: a width measured before counts only if not.
    const unsigned FontVersion = LayoutCanvas->Font().Version();
    PlaceOnLine(H);
    if (!S.empty()) ImgList->Add<TIEImgStr>(CurPos.X, CurPos.Y, S);
    if (Break) {
        CurPos.X = TextArea.Left;
        CurPos.Y = LineBottom;
        ImgList->Add<TIENewLine>();
        return;
    }
    if (!Width || LayoutCanvas->Font().Version() != FontVersion) Width = LayoutCanvas->TextWidth(S);
    CurPos.X = MovePx(CurPos.X, *Width);
}

// Places Word, which is wider than the area, on as many lines as it takes
// from CurPos.X on: each line as many of its characters as fit (one at least,
// so that an area narrower than a character still sees the text end).
// Returns the last piece, which stays on the line being built.
static std::string BreakWord(const std::string& Word, int H)
{
    // The byte offset after each character.
    std::vector<size_t> Ends;
    for (size_t P = 0; P < Word.size();) {
        P += static_cast<size_t>(CharLen(Word, P));
        Ends.push_back(P);
    }
    auto Width = [&Word, &Ends](size_t From, size_t To) {
        const size_t B = From ? Ends[From - 1] : 0;
        return static_cast<long long>(LayoutCanvas->TextWidth(Word.substr(B, Ends[To - 1] - B)));
    };
    size_t First = 0; // characters placed so far
    for (;;) {
        const long long Room = static_cast<long long>(TextArea.Right) - CurPos.X;
        const size_t Left = Ends.size() - First;
        if (Left == 0 || Width(First, Ends.size()) <= Room) break;
        // The longest piece that fits, by doubling and then halving, so that
        // a long word costs a few measures per line and no more.
        size_t Fit = 1, Over = 2;
        while (Over < Left && Width(First, First + Over) <= Room) {
            Fit = Over;
            Over *= 2;
        }
        if (Over > Left) Over = Left;
        while (Over - Fit > 1) {
            const size_t Mid = Fit + (Over - Fit) / 2;
            if (Width(First, First + Mid) <= Room)
                Fit = Mid;
            else
                Over = Mid;
        }
        const size_t B = First ? Ends[First - 1] : 0;
        EmitLine(Word.substr(B, Ends[First + Fit - 1] - B), true, H);
        First += Fit;
    }
    const size_t B = First ? Ends[First - 1] : 0;
    return Word.substr(B);
}

bool TText::Exec()
{
    if (!CurPage) {
        // Only text run outside ExecPrgList gets here; the page is never
        // started, it just gives the layout a page element to break with.
        static std::unique_ptr<TPage> Fallback;
        Fallback = std::make_unique<TPage>();
        CurPage = Fallback.get();
    }
    if (CurPos.X < TextArea.Left) CurPos.X = TextArea.Left;
    if (CurPos.Y < TextArea.Top) CurPos.Y = TextArea.Top;

    const int H = LayoutCanvas->TextHeight(Text);
    // A word alone that fits, as most table cells are, is placed as it is,
    // without the copies the line building below makes.
    if (!Text.empty() && std::none_of(Text.begin(), Text.end(), IsSeparator)) {
        const int W = LayoutCanvas->TextWidth(Text);
        if (static_cast<long long>(CurPos.X) + W <= TextArea.Right) {
            EmitLine(Text, false, H, W);
            return true;
        }
    }
    const size_t Len = Text.size();
    std::string Line;
    // The line with the next word, built in one buffer for the whole text.
    std::string Probe;
    // Line's width, when it is the last probe that fitted.
    std::optional<int> LineWidth;
    size_t I = 0;
    do {
        std::string Word;
        size_t J = I;
        if (Text == " ") {
            // The one way to print a lone blank (SPACE).
            Line = " ";
            J = Len;
        } else {
            while (I < Len && IsSeparator(Text[I])) ++I;
            J = I;
            while (J < Len && !IsSeparator(Text[J])) ++J;
            Word.assign(Text, I, J - I);
            if (!Line.empty() && Line != " ") Line += ' ';
        }
        // Tested before the first word of a line too: a word that does not
        // fit after CurPos.X always starts a new line.
        Probe.assign(Line).append(Word);
        LineWidth = LayoutCanvas->TextWidth(Probe);
        if (static_cast<long long>(CurPos.X) + *LineWidth > TextArea.Right) {
            LineWidth.reset();
            if (TextArea.BreakWords && !Word.empty() &&
                LayoutCanvas->TextWidth(Word) > static_cast<long long>(TextArea.Right) - TextArea.Left) {
                // No line of the area holds the word: it starts a line of its
                // own, unless one has just begun, and breaks across lines.
                if (!Line.empty() || CurPos.X > TextArea.Left) EmitLine(Line, true, H);
                Line = BreakWord(Word, H);
                I = J;
                continue;
            }
            EmitLine(Line, true, H);
            Line.clear();
        }
        Line += Word;
        I = J;
    } while (I < Len);
    if (!Line.empty()) EmitLine(Line, false, H, LineWidth);
    return true;
}

bool TNewLine::Exec()
{
    DoNewLine();
    return true;
}

const char* TNewLine::ClassName() const { return "TNewLine"; }

// ---------------------------------------------------------------------------
// Alignment

TAlignedText::TAlignedText() { KindName = "TAlignedText"; }

const char* TAlignedText::ClassName() const { return "TAlignedText"; }

bool TAlignedText::Exec()
{
    // Aligning moves what the block laid out, on every page it reaches.
    const TImageHold Hold;
    int Start = ImgList->Count();
    bool Result = true;
    try {
        Result = TBlock::Exec();
    } catch (const std::exception&) {
        // A failing child (a database error, even the user's cancel) ends the
        // block without alignment; an enclosing block sees the cancel flag
        // before its next child.
        return true;
    }
    if (Alignment == taLeft) return Result;

    // One output line per turn: its fragments up to and including its
    // TIENewLine. The line's right end is that of its last fragment.
    while (Start < ImgList->Count()) {
        const int Count = ImgList->Count();
        int LineRight = TextArea.Left;
        int I = Start;
        for (; I < Count; ++I) {
            TImgElem* E = (*ImgList)[I];
            const TElemKind K = E->Kind();
            if (K == TElemKind::Text) {
                auto* S = static_cast<TIEImgStr*>(E);
                std::string Text = CutSpaces(S->Str.String());
                LineRight = MovePx(S->X, LayoutCanvas->TextWidth(Text));
                S->Str.Assign(Text);
            } else if (K == TElemKind::Image) {
                auto* P = static_cast<TIEImage*>(E);
                LineRight = MovePx(P->X, P->W);
            } else if (K == TElemKind::NewLine) {
                break;
            }
        }
        if (I >= Count) I = Count - 1;
        if (LineRight > TextArea.Left) {
            const long long Room = static_cast<long long>(TextArea.Right) - LineRight;
            long long Shift = 0;
            if (Alignment == taCenter)
                Shift = std::llrint(static_cast<double>(Room) * 0.5);
            else if (Alignment == taRight)
                Shift = Room;
            if (Shift != 0) {
                for (int K = Start; K <= I; ++K) {
                    TImgElem* E = (*ImgList)[K];
                    if (E->Kind() == TElemKind::Text)
                        static_cast<TIEImgStr*>(E)->X = MovePx(static_cast<TIEImgStr*>(E)->X, Shift);
                    else if (E->Kind() == TElemKind::Image)
                        static_cast<TIEImage*>(E)->X = MovePx(static_cast<TIEImage*>(E)->X, Shift);
                }
            }
        }
        Start = I + 1;
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Keep-together and grouping

const char* TPENoBreakSeries::ClassName() const { return "TPENoBreakSeries"; }

bool TPENoBreakSeries::Exec()
{
    // A group taller than a page breaks normally on its second run.
    return RunKeptTogether(this, [this] { return TBlock::Exec(); });
}

const char* TTitle::ClassName() const { return "TTitle"; }

bool TTitle::Exec()
{
    for (int I = 0; I < Items.Count(); ++I) Items[I]->Exec();
    return true;
}

// ---------------------------------------------------------------------------
// The date

// Today, or the moment SOURCE_DATE_EPOCH names, as a broken-down date.
static std::tm DateOfParse()
{
    std::tm Tm{};
    if (const char* Epoch = std::getenv("SOURCE_DATE_EPOCH"); Epoch && *Epoch) {
        char* End = nullptr;
        errno = 0;
        long long Seconds = std::strtoll(Epoch, &End, 10);
        std::time_t T = static_cast<std::time_t>(Seconds);
        if (errno == 0 && *End == '\0' && gmtime_r(&T, &Tm)) return Tm;
    }
    std::time_t Now = std::time(nullptr);
    localtime_r(&Now, &Tm);
    return Tm;
}

static std::string FormatDate(const std::tm& Tm, const char* Format, const std::locale& Loc)
{
    std::ostringstream Out;
    Out.imbue(Loc);
    Out << std::put_time(&Tm, Format);
    return Out.str();
}

std::string ShortDateText()
{
    const std::tm Tm = DateOfParse();
    std::locale User = std::locale::classic();
    try {
        User = std::locale("");
    } catch (const std::runtime_error&) {
        // The environment names a locale that is not installed.
    }
    std::string S = FormatDate(Tm, "%x", User);
    if (IsValidUtf8(S)) return S;
    // A locale whose text is not UTF-8: fall back to a plain, unambiguous
    // format rather than print mangled characters.
    return FormatDate(Tm, "%Y-%m-%d", std::locale::classic());
}

// ---------------------------------------------------------------------------
// Parser handlers

void Text()
{
    auto* T = new TText;
    T->Text = CurSy.Text;
    AddElem(T);
}

void Space()
{
    CurSy.Text.assign(1, ' ');
    Text();
}

// Date := "Date" [ "'" pattern "'" ]
void GetDate()
{
    TDateFormat F;
    const bool Patterned = ReadPattern(F);
    auto* T = new TText;
    if (Patterned) {
        const std::tm Tm = DateOfParse();
        TDateTime D;
        D.Year = Tm.tm_year + 1900;
        D.Month = Tm.tm_mon + 1;
        D.Day = Tm.tm_mday;
        D.Hour = Tm.tm_hour;
        D.Minute = Tm.tm_min;
        D.Second = Tm.tm_sec;
        T->Text = F.Format(D);
    } else {
        T->Text = ShortDateText();
    }
    AddElem(T);
}

void NewLine() { AddElem(new TNewLine); }

static void ParseAligned(TTextAlignment Alignment)
{
    auto* A = new TAlignedText;
    A->Alignment = Alignment;
    AddBlockAndParse(A, true, true);
}

void Left() { ParseAligned(taLeft); }
void Center() { ParseAligned(taCenter); }
void Right() { ParseAligned(taRight); }

// The braces only group: the content lands in the enclosing block.
void Title() { ParseBlock(nullptr, true, true); }

void Blank() { AddBlockAndParse(new TPENoBreakSeries, true, true); }

} // namespace quillet
