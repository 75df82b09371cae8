// The font elements and their commands. Each element first changes the font
// of LayoutCanvas, which every later measurement uses, and then appends the
// matching font-change image element, which drawing replays.
#include "fonts.h"

#include <memory>

#include "diagnostics.h"
#include "handlers.h"
#include "imgelems.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

TFontA::TFontA() { KindName = "TFontA"; }

TFontA::TFontA(const std::string& Name, int Size, TFontStyles Style) : TFontA()
{
    SetFontName(Name);
    FontSize = Size;
    FontStyle = Style;
}

void TFontA::SetFontName(const std::string& Name) { FontName = CharPrefix(Name, MaxFontName); }

const char* TFontA::ClassName() const { return "TFontA"; }

// A whole font resets the style: bold text followed by \Font continues plain.
bool TFontA::Exec()
{
    TFont& F = LayoutCanvas->Font();
    F.SetName(FontName);
    F.SetSize(FontSize);
    F.SetStyle(0);
    ImgList->Add<TIEChgFnt>(FontName, FontSize, 0);
    return true;
}

const char* TFntIt::ClassName() const { return "TFntIt"; }

bool TFntIt::Exec()
{
    TFont& F = LayoutCanvas->Font();
    F.SetStyle(F.Style() | fsItalic);
    ImgList->Add<TIEChgFntI>();
    return true;
}

const char* TFntBold::ClassName() const { return "TFntBold"; }

bool TFntBold::Exec()
{
    TFont& F = LayoutCanvas->Font();
    F.SetStyle(F.Style() | fsBold);
    ImgList->Add<TIEChgFntB>();
    return true;
}

const char* TFntNormal::ClassName() const { return "TFntNormal"; }

bool TFntNormal::Exec()
{
    LayoutCanvas->Font().SetStyle(0);
    ImgList->Add<TIEChgFntN>();
    return true;
}

TFntSize::TFntSize(int Size) : FontSize(Size) { KindName = "TFntSz"; }

const char* TFntSize::ClassName() const { return "TFntSize"; }

bool TFntSize::Exec()
{
    LayoutCanvas->Font().SetSize(FontSize);
    ImgList->Add<TIEChgFntZ>(FontSize);
    return true;
}

// ---------------------------------------------------------------------------
// Parser handlers

// Keywords of the Font command are matched without regard to ASCII case.
static bool SameWord(const std::string& A, const char* B)
{
    size_t I = 0;
    for (; I < A.size() && B[I]; ++I) {
        char X = A[I], Y = B[I];
        if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
        if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
        if (X != Y) return false;
    }
    return I == A.size() && !B[I];
}

// An optional keyword (FACE or SIZE) and an optional "=" after it. Any other
// identifier in its place is the keyword misspelt.
static void OptKeyword(const char* Keyword, const char* Expected)
{
    PreGet1();
    if (CurSy.Code != lxIdent) return;
    if (!SameWord(CurSy.Text, Keyword)) ErrMsg(etExpected, Expected);
    Get1();
    TestNext(lxEqual);
}

// Font: [face] [=] 'name' [size] [=] number
void Font()
{
    auto F = std::make_unique<TFontA>();
    OptKeyword("face", "\"FACE\"");
    Expect(lxQuote, "\"'\"");
    SetOfChar Stop;
    Stop.set(static_cast<unsigned char>('\''));
    Stop.set(static_cast<unsigned char>('}'));
    // Takes at least one character: '' makes the second quote part of the name.
    GetUnparsedTextGeneral(Stop);
    F->SetFontName(CurSy.Text);
    Get1(); // the closing quote
    OptKeyword("size", "\"SIZE\"");
    F->FontSize = ExpectNumber();
    AddElem(F.release());
}

void Italic() { AddElem(new TFntIt); }
void Bold() { AddElem(new TFntBold); }
void Normal() { AddElem(new TFntNormal); }

// FONTSIZE: [=] number
void FSize()
{
    AddElem(new TFntSize(ExpectOptEqualNumber()));
}

} // namespace quillet
