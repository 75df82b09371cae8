// A PDF file written page by page as the report is drawn: text as runs of
// glyphs positioned once each (a TrueType subset of every font embedded,
// with a map back to the characters so that the text can be searched and
// copied), filled rectangles and raster images. The printer writes its PDF
// files through it; Qt's PDF engine writes every glyph with its own
// positioning and spent most of a long report's time doing so.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shaper.h"

namespace quillet {

// A text as it goes into page contents: the fonts it uses and, for each
// run of one font, the glyphs with their spacing; shaped once and drawn
// wherever the text is met again.
struct TPdfText {
    struct TRun {
        int Font = 0;       // in the writer's list
        int Slice = -1;     // of a face written as Type 3 fonts, each of 256 glyphs
        double Size = 0;    // pixels
        QPointF Offset;     // of the first glyph from the baseline origin
        std::string Show;   // the TJ array
        // A face standing in for a style it lacks (a fallback font), which
        // Qt slants or thickens as it draws.
        bool Slanted = false, Thickened = false;
    };
    std::vector<TRun> Runs;
    // Set when the glyphs cannot be read back into the text one by one
    // (ligatures): the text itself, as UTF-16BE hex, for a marked span that
    // a reader takes instead.
    std::string ActualText;
    // The width of the whole line, for underline and strike-out bars.
    double Width = 0;
};

class TPdfWriter {
public:
    // Device pixels of Dpi to the inch are what every coordinate counts in.
    explicit TPdfWriter(int Dpi);
    ~TPdfWriter();
    TPdfWriter(const TPdfWriter&) = delete;
    TPdfWriter& operator=(const TPdfWriter&) = delete;

    int dpi() const { return FDpi; }
    // A paint device of the writer's resolution to shape text for.
    QPaintDevice* device() { return &FDevice; }
    // Tells writers apart, so that a text shaped for one is not taken for
    // another's (its font numbers are the writer's own).
    uint64_t serial() const { return FSerial; }

    // Creates the file; false when it cannot be made.
    bool open(const QString& FileName);
    void setTitle(const QString& Title) { FTitle = Title; }

    // A new page of SizePt points; device pixel (0, 0) is at OriginPt points
    // from its top-left corner. The page before it is written out.
    void newPage(const QSizeF& SizePt, const QPointF& OriginPt);
    // What is drawn after it on this page moves by (Dx, Dy) device pixels
    // from where the page put it.
    void setOffset(qreal Dx, qreal Dy);

    void fillRect(const QRectF& R, QRgb Color);
    // Runs shaped with their baseline origin at (0, 0), as a text layout
    // gives them for Text in Font.
    TPdfText prepareText(const QList<QGlyphRun>& Runs, const QString& Text, const QFont& Font);
    // Shapes Text in the face of Raw alone, as a text layout would, into T;
    // false (T untouched) when the text needs what only a text layout does:
    // another font for a character the face lacks, several scripts, or
    // right-to-left text.
    bool shapeText(const QString& Text, const QRawFont& Raw, const QFont& Font, TPdfText& T);
    void drawText(const QPointF& Baseline, const TPdfText& T);
    // Image stretched over Target; an image drawn again (by cache key) is
    // the same object in the file.
    void drawImage(const QRectF& Target, const QImage& Image);

    // Writes the last page, the fonts and the file's tables; false when a
    // write failed (then or before). The file is closed either way.
    bool finish();
    // Closes the file as it is; the caller removes it.
    void abandon();
    // A write has failed.
    bool failed() const { return FFailed; }

private:
    struct TFont;

    int NewObject();
    void BeginObject(int Number);
    void Write(const char* Data, size_t Size);
    void Write(const std::string& S) { Write(S.data(), S.size()); }
    void WriteStream(int Number, const std::string& Dict, const std::string& Data, bool Compress);
    void EndPage();
    int FontOf(const QRawFont& F);
    void AddGlyphs(TPdfText& T, int FontIndex, double Size, const QList<quint32>& Glyphs, const QList<QPointF>& Pos,
                   const QString& Text, const QFont& Font, bool& Readable);
    void WriteFont(TFont& F);
    void WriteType3(TFont& F);

    int FDpi;
    QImage FDevice;
    uint64_t FSerial;
    QString FTitle;
    std::FILE* FFile = nullptr;
    bool FFailed = false;
    uint64_t FOffset = 0;
    std::vector<uint64_t> FOffsets; // by object number - 1
    int FPagesObject = 0;
    int FResourcesObject = 0;
    std::vector<int> FPages;
    // The page being drawn.
    bool FPageOpen = false;
    QSizeF FPageSize;
    QPointF FPageOffset;
    std::string FContent;
    int FCurFont = -1;
    double FCurSize = 0;
    QRgb FCurFill = 0;
    bool FFillSet = false;
    // Fonts by face, each with the raw fonts (sizes) met of it.
    std::vector<std::unique_ptr<TFont>> FFonts;
    std::vector<std::pair<QRawFont, int>> FRawFonts;
    std::unordered_map<qint64, int> FImages; // cache key -> object
    TShaper FShaper;
};

} // namespace quillet
