// The engine's canvas and printer on Qt: text measured as QFontMetrics
// measures it at the canvas font's own resolution, drawing through a
// QPainter on a QImage (preview, PNG) or a QPrinter (CUPS queue), or into
// a PDF file through the PDF writer.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRawFont>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "canvas.h"
#include "pdfwriter.h"
#include "recenttexts.h"
#include "shaper.h"

class QPrinter;

namespace quillet {

// Measures in device pixels at Font().PixelsPerInch() whatever it paints on,
// so that layout, preview and printer agree; paints through an attached
// QPainter and ignores drawing while none is attached.
class TQtCanvas : public TCanvas {
public:
    explicit TQtCanvas(int PixelsPerInch = 96);
    TQtCanvas(const TQtCanvas&) = delete;
    TQtCanvas& operator=(const TQtCanvas&) = delete;

    // The painter that drawing goes to; nullptr detaches. Not owned.
    void setPainter(QPainter* P);
    QPainter* painter() const { return FPainter; }
    // The PDF file that drawing goes to instead of a painter; nullptr
    // detaches. Not owned.
    void setPdf(TPdfWriter* W) { FPdf = W; }
    TPdfWriter* pdf() const { return FPdf; }

    // The current font as Qt builds it for measuring (hinting off).
    QFont qfont();

    int TextWidth(const std::string& S) override;
    int TextHeight(const std::string& S) override;
    void TextOut(int X, int Y, const std::string& S) override;
    void Rectangle(int L, int T, int R, int B) override;
    void FillRect(int L, int T, int R, int B) override;
    // PNG, JPEG (and whatever else Qt's image readers take) and SVG.
    std::shared_ptr<const TPicture> LoadPicture(const TPicture& Source) override;
    void DrawPicture(const TPicture& P, int L, int T, int R, int B) override;

private:
    // One font as measured: its Qt font and metrics, its height and ascent,
    // and the widths of the strings measured in it. Layout measures a
    // string several times (with the line before it, as a line, once more
    // when aligned), and a table repeats the same words on every row.
    struct TMeasuredFont {
        TMeasuredFont(const QFont& F, const QFontMetrics& Fm)
            : Font(F), Metrics(Fm), Height(Fm.height()), Ascent(Fm.ascent())
        {
        }
        QFont Font;
        QFontMetrics Metrics;
        int Height = 0;
        int Ascent = 0;
        TRecentTexts<int> Widths{MaxTexts};
        // The face the font resolves to for text its own characters show,
        // which measures such text without a text layout.
        QRawFont Face;
        // The texts drawn in it, shaped for the device of RunsDpi: those
        // drawn more than once keep their glyphs (a table repeats its
        // names and places on every row), the others are only noted.
        int RunsDpi = 0;
        std::unordered_map<std::string, QList<QGlyphRun>> Runs;
        std::unordered_set<std::string> DrawnOnce;
        // The texts as a PDF file's contents take them, for the file of
        // PdfSerial: every text is shaped for it, and kept.
        uint64_t PdfSerial = 0;
        TRecentTexts<TPdfText> PdfTexts{MaxTexts};
        // The face the font resolves to at the file's resolution, which
        // shapes the texts that need no other.
        std::optional<QRawFont> PdfFace;
    };
    // The most texts a font keeps measured, or shaped: a report of a million
    // rows holds as many distinct numbers.
    static constexpr size_t MaxTexts = 1 << 12;
    TMeasuredFont& Measured();
    const QFontMetrics& Metrics() { return Measured().Metrics; }
    // The font for the device that drawing goes to.
    const QFont& PaintFont();
    void PdfTextOut(int X, int Y, const std::string& S);
    // The glyphs of S in the paint font F with its baseline at y = 0, when
    // S was drawn before; nullptr when it is to be shaped as it is drawn.
    const QList<QGlyphRun>* ShapedRuns(TMeasuredFont& M, const QFont& F, const std::string& S);

    // The width of S as QFontMetrics gives it.
    int Measure(TMeasuredFont& M, const std::string& S);

    // A paint device at the font's resolution, for measuring only.
    QImage FMeasureDevice;
    TShaper FShaper;
    QFont FFontQ;
    // By name, size, style and resolution; the current one by the version of
    // the font it was looked up for.
    std::unordered_map<std::string, std::unique_ptr<TMeasuredFont>> FMeasured;
    TMeasuredFont* FCurMeasured = nullptr;
    std::optional<unsigned> FMetricsVersion;
    QFont FPaintFont;
    std::optional<unsigned> FPaintVersion;
    int FPaintDpi = 0;
    QPainter* FPainter = nullptr;
    bool FPainterHasFont = false;
    TPdfWriter* FPdf = nullptr;
    // The last picture that another kind of canvas read (the fixed metrics
    // do), read again here to be drawn: kept, so that every page draws the
    // same image.
    std::string FForeignKey;
    std::shared_ptr<const TPicture> FForeign;
};

// A white sheet of its own to draw on, with a canvas whose font resolution
// sets the size of text drawn on it directly; PNG pages are painted on its
// painter at the printer's resolution (PaintPage).
class TQtImageCanvas : public TQtCanvas {
public:
    TQtImageCanvas(int Width, int Height, int PixelsPerInch);
    ~TQtImageCanvas() override;

    // Ends the painting (later drawing is ignored) and gives the sheet.
    const QImage& image();

private:
    QImage FImage;
    QPainter FImagePainter;
};

// Why the file Path cannot be written, in the system's words ("No space
// left on device" said as a full disk), found by writing to its end.
QString WriteCause(const QString& Path);

// The system printer on QPrinter's page layout: A4, PrnBorders as page
// margins, a fixed resolution (600 dpi unless told otherwise), writing a PDF
// file through the PDF writer or sending the job to a CUPS queue through
// QPrinter.
class TQtPrinter : public TPrinter {
public:
    explicit TQtPrinter(int Dpi = 600);
    // A document still open is aborted.
    ~TQtPrinter() override;
    TQtPrinter(const TQtPrinter&) = delete;
    TQtPrinter& operator=(const TQtPrinter&) = delete;

    // The document goes to a PDF file (the default, with no file yet).
    void setPdfFile(const QString& FileName);
    QString pdfFile() const { return FPdfFile; }
    bool isPdf() const { return FPdf; }
    // The document goes to a CUPS queue; an empty name means the default
    // queue. Throws Exception when there is no such queue (or no CUPS).
    void setQueue(const QString& Name);
    QString queue() const { return FQueue; }
    // Copies and two-sided printing of a job on a queue (a PDF is one copy,
    // one-sided). Kept when the queue changes.
    void setCopies(int Copies);
    int copies() const { return FCopies; }
    void setDuplex(QPrinter::DuplexMode Mode);
    QPrinter::DuplexMode duplex() const { return FDuplex; }
    // Dots per inch of the device pixels; the canvas measures at it too.
    // Not while a document is open.
    int resolution() const;
    void setResolution(int Dpi);
    bool isActive() const;
    QPrinter& qprinter() { return *FPrinter; }
    // Moves what is drawn on the current page after it by (Dx, Dy) device
    // pixels (and no more than that: a second call replaces the first).
    void setPageOffset(qreal Dx, qreal Dy);

    TCanvas& Canvas() override { return FCanvas; }
    int PageWidth() override;
    int PageHeight() override;
    TPrinterOrientation Orientation() override;
    void SetOrientation(TPrinterOrientation O) override;
    // A sheet of the same size as one of the ISO or US papers is that paper;
    // a sheet wider than high stands in landscape.
    void SetPaperSize(int Width, int Height) override;
    void SetTitle(const std::string& Title) override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

private:
    void ApplyPageLayout();
    // Opens the next page of the PDF file on the paper and orientation set.
    void NewPdfPage();

    std::unique_ptr<QPrinter> FPrinter;
    QPainter FPainter;
    // A PDF file is written by our own writer; the painter serves queues.
    std::unique_ptr<TPdfWriter> FPdfWriter;
    TQtCanvas FCanvas;
    QString FPdfFile;
    QString FQueue;
    int FCopies = 1;
    QPrinter::DuplexMode FDuplex = QPrinter::DuplexNone;
    bool FPdf = true;
    QPageSize FPaper{QPageSize::A4};
    // From BeginDoc until EndDoc succeeds: what Abort has to undo.
    bool FDocOpen = false;
    // The file an open PDF document is written to; it takes the PDF file's
    // name only once it is whole, so a failed print leaves nothing behind
    // and an earlier file of that name as it was.
    QString FPartFile;
};

} // namespace quillet
