// What layout, drawing and printing ask of a drawing surface and of the
// printer. The Qt layer and the fixed-metrics canvas of the tests implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "genutils.h"

namespace quillet {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font holder: face name, size in whole points, style set and the pixels
// per inch that turn a size into a pixel height.
class TFont {
public:
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Name) { FName = Name; ++FVersion; }
    int Size() const { return FSize; }
    void SetSize(int Size) { FSize = Size; ++FVersion; }
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Style) { FStyle = Style; ++FVersion; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Ppi) { FPixelsPerInch = Ppi; ++FVersion; }
    // Copies name, size and style, not the pixels per inch.
    void Assign(const TFont& F) { FName = F.FName; FSize = F.FSize; FStyle = F.FStyle; ++FVersion; }
    // Changes with every setter, so that a canvas can cache its native font.
    unsigned Version() const { return FVersion; }

private:
    std::string FName = "Arial";
    int FSize = 10;
    TFontStyles FStyle = 0;
    int FPixelsPerInch = 96;
    unsigned FVersion = 0;
};

// A picture a report shows: read from a file or from the bytes of a database
// field. The layout asks only its natural size; the canvas that read it draws
// it, and any other canvas of the same platform can draw it from its source.
class TPicture {
public:
    std::string Name; // as the script gives it, for the dump and for messages
    std::string Path; // the file, or empty when the bytes are in Data
    std::string Data;
    // The natural size, in millimetres; both are above zero.
    double WidthMm = 0;
    double HeightMm = 0;
    virtual ~TPicture() = default;
};

// Stops the run with the error of a picture that cannot be read, naming it
// and giving Reason (English; the dialogue language's text when ReasonRu,
// UTF-8, is given and that language is Russian).
[[noreturn]] void PictureError(const TPicture& Source, const std::string& Reason, const char* ReasonRu = nullptr);

// Device pixels, origin top-left, Y downwards. Text is UTF-8.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    TFont& Font() { return FFont; }
    virtual int TextWidth(const std::string& S) = 0;
    virtual int TextHeight(const std::string& S) = 0;
    // Top-left corner of the text cell at (X, Y).
    virtual void TextOut(int X, int Y, const std::string& S) = 0;
    // Filled with the brush, right and bottom edges excluded.
    virtual void Rectangle(int L, int T, int R, int B) = 0;
    virtual void FillRect(int L, int T, int R, int B) = 0;
    // Reads the picture that Source names (Name and Path or Data set) and
    // gives it with its natural size; throws through PictureError when it
    // cannot. This one only makes sure that the file can be read and gives
    // every picture 50 x 25 mm: a stand-in for canvases that draw nothing.
    virtual std::shared_ptr<const TPicture> LoadPicture(const TPicture& Source);
    // Draws P stretched over the rectangle, right and bottom edges excluded.
    virtual void DrawPicture(const TPicture& P, int L, int T, int R, int B)
    {
        (void)P, (void)L, (void)T, (void)R, (void)B;
    }
    uint32_t BrushColor() const { return FBrushColor; }
    void SetBrushColor(uint32_t Rgb) { FBrushColor = Rgb; }
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int W) { FPenWidth = W; }

protected:
    TFont FFont;
    uint32_t FBrushColor = 0xFFFFFF;
    int FPenWidth = 1;
};

enum TPrinterOrientation : unsigned char { poPortrait, poLandscape };

class TPrinter {
public:
    virtual ~TPrinter() = default;
    // The measuring canvas of every run and the target of printing.
    virtual TCanvas& Canvas() = 0;
    // Printable area in device pixels for the orientation set.
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    virtual TPrinterOrientation Orientation() = 0;
    // For the pages that follow.
    virtual void SetOrientation(TPrinterOrientation O) = 0;
    // The sheet of the pages that follow, in device pixels as the layout
    // turned it (width and height after the orientation); 0 for either means
    // the printer's own paper. A printer with one paper size ignores it.
    virtual void SetPaperSize(int Width, int Height) { (void)Width; (void)Height; }
    virtual void SetTitle(const std::string& Title) = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Gives up a begun document so that nothing half-written is left behind.
    virtual void Abort() = 0;
};

// The process-wide printer; may be absent.
extern TPrinter* Printer;

// Reproducible metrics whatever fonts are installed: a string is its length
// in characters times the font size wide and twice the font size high (held within a
// billion pixels, as every layout length is). It draws nothing.
class TFixedCanvas : public TCanvas {
public:
    int TextWidth(const std::string& S) override { return Capped(static_cast<long long>(CharCount(S)) * FFont.Size()); }
    int TextHeight(const std::string&) override { return Capped(2LL * FFont.Size()); }
    void TextOut(int, int, const std::string&) override {}
    void Rectangle(int, int, int, int) override {}
    void FillRect(int, int, int, int) override {}

private:
    static int Capped(long long Px)
    {
        constexpr long long Limit = 1000000000;
        return static_cast<int>(Px > Limit ? Limit : Px < -Limit ? -Limit : Px);
    }
};

} // namespace quillet
