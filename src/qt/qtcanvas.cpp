// The canvas measures on a QImage whose resolution is its font's pixels per
// inch and paints with a font scaled to the painter's device, so that a text
// is as wide on the preview, on the printer and in the PDF as the layout
// measured it. The printer keeps one such canvas at its own resolution.
#include "qtcanvas.h"

#include <QCoreApplication>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "diagnostics.h"
#include "imgelems.h"
#include "qstrings.h"

namespace quillet {

namespace {

// Sizes outside this range make no readable text but can make Qt's font
// engines allocate without bound.
constexpr int MinPointSize = 1;
constexpr int MaxPointSize = 5000;

void SetDeviceDpi(QImage& Img, int Dpi)
{
    const int Dpm = qRound(Dpi / 0.0254);
    Img.setDotsPerMeterX(Dpm);
    Img.setDotsPerMeterY(Dpm);
}

[[noreturn]] void Fail(const QString& Msg) { throw Exception(ToEngine(Msg)); }

// The glyphs of Text in F on Device, with the baseline at y = 0: one line,
// left to right and unwrapped, as drawText lays a text out.
QList<QGlyphRun> ShapeLine(const QString& Text, const QFont& F, QPaintDevice* Device)
{
    QTextLayout Layout(Text, F, Device);
    QTextOption Option;
    Option.setWrapMode(QTextOption::NoWrap);
    Option.setTextDirection(Qt::LeftToRight);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    QTextLine Line = Layout.createLine();
    Layout.endLayout();
    // The line's top at -ascent puts its baseline where drawText puts it.
    if (Line.isValid()) Line.setPosition(QPointF(0, -Line.ascent()));
    return Layout.glyphRuns();
}

// The face a text layout takes for F on Device: the one of a lone space.
// Not valid when it gives none.
QRawFont PrimaryFace(const QFont& F, QPaintDevice* Device)
{
    const QList<QGlyphRun> Space = ShapeLine(QStringLiteral(" "), F, Device);
    return Space.isEmpty() ? QRawFont() : Space.front().rawFont();
}

} // namespace

// QSaveFile and the PDF writer learn that a write failed, not why, so the
// cause is found by trying. The file is opened for
// appending (made when missing, and removed again) and some blocks are
// written to its end; the file is given up by the caller anyway.
QString WriteCause(const QString& Path)
{
    const QByteArray Name = QFile::encodeName(Path);
    const bool Existed = ::access(Name.constData(), F_OK) == 0;
    int Err = 0;
    const int Fd = ::open(Name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (Fd < 0) {
        Err = errno;
    } else {
        static const char Block[16384] = {};
        for (int I = 0; I < 16 && Err == 0; ++I)
            if (::write(Fd, Block, sizeof Block) < 0) Err = errno;
        if (Err == 0 && ::fsync(Fd) != 0 && errno != EINVAL) Err = errno;
        ::close(Fd);
        if (!Existed) ::unlink(Name.constData());
    }
    if (Err == ENOSPC) return QStringLiteral("the disk is full (No space left on device)");
    if (Err != 0) return QString::fromLocal8Bit(std::strerror(Err));
    return QStringLiteral("the write failed");
}


// ---- TQtCanvas --------------------------------------------------------------

TQtCanvas::TQtCanvas(int PixelsPerInch) : FMeasureDevice(1, 1, QImage::Format_RGB32)
{
    FFont.SetPixelsPerInch(PixelsPerInch);
}

void TQtCanvas::setPainter(QPainter* P)
{
    FPainter = P;
    FPainterHasFont = false;
    if (FPainter) FPainter->setPen(Qt::black);
}

QFont TQtCanvas::qfont()
{
    Metrics();
    return FFontQ;
}

TQtCanvas::TMeasuredFont& TQtCanvas::Measured()
{
    if (FCurMeasured && FMetricsVersion == FFont.Version()) return *FCurMeasured;
    const TFontStyles St = FFont.Style();
    const int Size = std::clamp(FFont.Size(), MinPointSize, MaxPointSize);
    const int Ppi = std::max(1, FFont.PixelsPerInch());
    std::string Key = FFont.Name();
    Key += '\0';
    Key += std::to_string(Size) + '/' + std::to_string(St) + '/' + std::to_string(Ppi);
    std::unique_ptr<TMeasuredFont>& M = FMeasured[Key];
    if (!M) {
        SetDeviceDpi(FMeasureDevice, Ppi);
        QFont F(FromEngine(FFont.Name()));
        F.setPointSizeF(Size);
        F.setBold(St & fsBold);
        F.setItalic(St & fsItalic);
        F.setUnderline(St & fsUnderline);
        F.setStrikeOut(St & fsStrikeOut);
        // Hinted advances depend on the pixel grid of the device; unhinted
        // ones scale, so the same text measures the same on every target.
        F.setHintingPreference(QFont::PreferNoHinting);
        QFontMetrics Fm(F, &FMeasureDevice);
        M = std::make_unique<TMeasuredFont>(F, Fm);
        M->Face = PrimaryFace(F, &FMeasureDevice);
    }
    FCurMeasured = M.get();
    FFontQ = M->Font;
    FMetricsVersion = FFont.Version();
    return *M;
}

// The measuring font rescaled to the painter's device, whose resolution may
// differ from the font's pixels per inch.
const QFont& TQtCanvas::PaintFont()
{
    const int DeviceDpi = FPdf ? FPdf->dpi() : FPainter->device()->logicalDpiY();
    if (FPaintVersion == FFont.Version() && FPaintDpi == DeviceDpi) return FPaintFont;
    Metrics();
    FPaintFont = FFontQ;
    const int Ppi = std::max(1, FFont.PixelsPerInch());
    if (DeviceDpi > 0 && DeviceDpi != Ppi)
        FPaintFont.setPointSizeF(FFontQ.pointSizeF() * Ppi / DeviceDpi);
    FPaintVersion = FFont.Version();
    FPaintDpi = DeviceDpi;
    FPainterHasFont = false;
    return FPaintFont;
}

int TQtCanvas::TextWidth(const std::string& S)
{
    TMeasuredFont& M = Measured();
    return M.Widths.Get(S, [&] { return Measure(M, S); });
}

// QFontMetrics shapes through a text layout; a text that the font's own
// face shows in one script is shaped directly, to the same advance in the
// same 64ths of a pixel, rounded as QFontMetrics rounds it.
int TQtCanvas::Measure(TMeasuredFont& M, const std::string& S)
{
    const QString Q = FromEngine(S);
    int64_t Advance = 0;
    if (M.Face.isValid() && FShaper.advance(Q, M.Face, Advance)) return static_cast<int>((Advance + 32) >> 6);
    return M.Metrics.horizontalAdvance(Q);
}

int TQtCanvas::TextHeight(const std::string&)
{
    return Measured().Height;
}

void TQtCanvas::TextOut(int X, int Y, const std::string& S)
{
    if (FPdf) {
        PdfTextOut(X, Y, S);
        return;
    }
    if (!FPainter) return;
    TMeasuredFont& M = Measured();
    const QFont& F = PaintFont();
    if (!FPainterHasFont) {
        FPainter->setFont(F);
        FPainterHasFont = true;
    }
    // Qt places text by its baseline, the engine by the cell's top.
    const QPoint Baseline(X, Y + M.Ascent);
    if (const QList<QGlyphRun>* Runs = ShapedRuns(M, F, S)) {
        for (const QGlyphRun& R : *Runs) FPainter->drawGlyphRun(Baseline, R);
        return;
    }
    FPainter->drawText(Baseline, FromEngine(S));
}

// Shaping is most of the cost of drawing text, and drawText shapes again on
// every call; a text met a second time is shaped once more, the way drawText
// would, and its glyphs are kept. Texts met once (numbers, keys) are only
// noted, so that they cost no second shaping.
const QList<QGlyphRun>* TQtCanvas::ShapedRuns(TMeasuredFont& M, const QFont& F, const std::string& S)
{
    // Lines drawn under or through the text, and control characters, which
    // a text layout would read as breaks, are left to drawText.
    if (F.underline() || F.strikeOut()) return nullptr;
    for (unsigned char C : S)
        if (C < 0x20 || C == 0x7F) return nullptr;
    if (M.RunsDpi != FPaintDpi) {
        M.Runs.clear();
        M.DrawnOnce.clear();
        M.RunsDpi = FPaintDpi;
    }
    if (auto It = M.Runs.find(S); It != M.Runs.end()) return &It->second;
    if (M.DrawnOnce.size() >= MaxTexts) M.DrawnOnce.clear();
    if (M.DrawnOnce.insert(S).second) return nullptr;
    M.DrawnOnce.erase(S);
    if (M.Runs.size() >= MaxTexts) M.Runs.clear();

    return &M.Runs.emplace(S, ShapeLine(FromEngine(S), F, FPainter->device())).first->second;
}

// Text in a PDF file is always drawn from glyphs shaped here; each text is
// shaped once for the file and kept, written as the file takes it.
void TQtCanvas::PdfTextOut(int X, int Y, const std::string& S)
{
    TMeasuredFont& M = Measured();
    const QFont& F = PaintFont();
    if (M.PdfSerial != FPdf->serial()) {
        M.PdfTexts.Clear();
        M.PdfFace.reset();
        M.PdfSerial = FPdf->serial();
    }
    const TPdfText& T = M.PdfTexts.Get(S, [&] {
        // A text layout would break the line at a control character; it
        // stands as a space.
        QString Q = FromEngine(S);
        for (QChar& C : Q)
            if (C.unicode() < 0x20 || C.unicode() == 0x7F) C = QLatin1Char(' ');
        if (!M.PdfFace) M.PdfFace = PrimaryFace(F, FPdf->device());
        TPdfText Shaped;
        if (!M.PdfFace->isValid() || !FPdf->shapeText(Q, *M.PdfFace, F, Shaped))
            Shaped = FPdf->prepareText(ShapeLine(Q, F, FPdf->device()), Q, F);
        return Shaped;
    });
    const QPointF Baseline(X, Y + M.Ascent);
    FPdf->drawText(Baseline, T);
    // The bars where a painter puts them: the underline's middle half a
    // pixel below the whole pixel under the font's underline position, the
    // strike-out a third of the ascent above the baseline.
    if (F.underline() || F.strikeOut()) {
        const QFontMetricsF Fm(F, FPdf->device());
        const qreal Thick = Fm.lineWidth();
        if (F.underline())
            FPdf->fillRect(QRectF(X, Baseline.y() + std::ceil(Fm.underlinePos()) + 0.5 - Thick / 2, T.Width, Thick), 0);
        if (F.strikeOut()) FPdf->fillRect(QRectF(X, Baseline.y() - Fm.ascent() / 3 - Thick / 2, T.Width, Thick), 0);
    }
}

void TQtCanvas::Rectangle(int L, int T, int R, int B)
{
    FillRect(L, T, R, B);
}

void TQtCanvas::FillRect(int L, int T, int R, int B)
{
    if (!FPainter && !FPdf) return;
    if (R < L) std::swap(L, R);
    if (B < T) std::swap(T, B);
    if (R == L || B == T) return;
    if (FPdf) {
        FPdf->fillRect(QRectF(L, T, R - L, B - T), FBrushColor);
        return;
    }
    // A filled rectangle: in a PDF an outlined bar costs twice as much.
    const QColor Color = QColor::fromRgb(0xFF000000u | FBrushColor);
    const QRect Rect(L, T, R - L, B - T);
    // Scaled down for the screen, a thin bar would fall between the pixel
    // centres and vanish: it keeps at least one device pixel each way.
    const QTransform& M = FPainter->transform();
    if (M.type() <= QTransform::TxScale) {
        QRectF D = M.mapRect(QRectF(Rect));
        if (D.width() < 1 || D.height() < 1) {
            if (D.width() < 1) D.setWidth(1);
            if (D.height() < 1) D.setHeight(1);
            FPainter->save();
            FPainter->resetTransform();
            FPainter->fillRect(D, Color);
            FPainter->restore();
            return;
        }
    }
    FPainter->fillRect(Rect, Color);
}

// ---- pictures ------------------------------------------------------------------

namespace {

// A picture as Qt holds it: a raster image, or SVG markup that is turned
// into one at the size it is drawn at. Every element showing the picture
// draws this one QImage, and the PDF writer writes an image it has seen
// before (by QImage::cacheKey) only once.
class TQtPicture : public TPicture {
public:
    QImage Image;
    QByteArray Svg;

    // The image to draw over Size device pixels.
    const QImage& ImageFor(const QSize& Size) const
    {
        if (Svg.isEmpty()) return Image;
        // Long enough sides for print quality, but a giant rectangle must not
        // make a giant raster.
        QSize Px = Size;
        constexpr int MaxSide = 4000;
        if (Px.width() > MaxSide || Px.height() > MaxSide) Px.scale(MaxSide, MaxSide, Qt::KeepAspectRatio);
        Px = Px.expandedTo(QSize(1, 1));
        std::lock_guard<std::mutex> Guard(FLock);
        if (FRaster.size() != Px) {
            QImage R(Px, QImage::Format_ARGB32_Premultiplied);
            R.fill(Qt::transparent);
            QSvgRenderer Renderer(Svg);
            QPainter P(&R);
            P.setRenderHint(QPainter::Antialiasing);
            Renderer.render(&P, QRectF(QPointF(0, 0), QSizeF(Px)));
            P.end();
            FRaster = R;
        }
        return FRaster;
    }

private:
    mutable std::mutex FLock;
    mutable QImage FRaster;
};

bool IsSvg(const QByteArray& Bytes)
{
    const QByteArray Head = Bytes.left(4096).trimmed();
    return Head.startsWith('<') && (Head.contains("<svg") || Head.contains("<SVG"));
}

std::shared_ptr<const TQtPicture> ReadPicture(const TPicture& Source)
{
    QByteArray Bytes;
    if (!Source.Path.empty()) {
        QFile F(FromEngine(Source.Path));
        if (!F.exists()) PictureError(Source, "no such file", "нет такого файла");
        if (!F.open(QIODevice::ReadOnly))
            PictureError(Source, "the file cannot be read: " + ToEngine(F.errorString()), "файл не читается");
        Bytes = F.readAll();
    } else {
        Bytes = QByteArray(Source.Data.data(), static_cast<qsizetype>(Source.Data.size()));
    }
    auto P = std::make_shared<TQtPicture>();
    P->Name = Source.Name;
    P->Path = Source.Path;
    constexpr double MmPerInch = 25.4;
    if (IsSvg(Bytes)) {
        QSvgRenderer Renderer(Bytes);
        if (!Renderer.isValid()) PictureError(Source, "not a readable SVG picture", "SVG-картинка не читается");
        // SVG user units are CSS pixels: 96 to the inch.
        const QSizeF Size = Renderer.defaultSize();
        if (Size.width() <= 0 || Size.height() <= 0) PictureError(Source, "the SVG picture has no size", "у SVG-картинки нет размера");
        P->Svg = Bytes;
        P->WidthMm = Size.width() * MmPerInch / 96;
        P->HeightMm = Size.height() * MmPerInch / 96;
        return P;
    }
    if (!P->Image.loadFromData(Bytes) || P->Image.isNull())
        PictureError(Source, "not a PNG, JPEG or SVG picture", "это не картинка PNG, JPEG или SVG");
    // A picture that states no resolution is taken at 96 dots to the inch.
    const double DpmX = P->Image.dotsPerMeterX() > 0 ? P->Image.dotsPerMeterX() : 96 / 0.0254;
    const double DpmY = P->Image.dotsPerMeterY() > 0 ? P->Image.dotsPerMeterY() : 96 / 0.0254;
    P->WidthMm = P->Image.width() / DpmX * 1000;
    P->HeightMm = P->Image.height() / DpmY * 1000;
    return P;
}

} // namespace

std::shared_ptr<const TPicture> TQtCanvas::LoadPicture(const TPicture& Source)
{
    return ReadPicture(Source);
}

void TQtCanvas::DrawPicture(const TPicture& P, int L, int T, int R, int B)
{
    if (!FPainter && !FPdf) return;
    if (R < L) std::swap(L, R);
    if (B < T) std::swap(T, B);
    if (R == L || B == T) return;
    const auto* Q = dynamic_cast<const TQtPicture*>(&P);
    if (!Q) {
        const std::string Key = P.Path + '\0' + P.Data;
        if (!FForeign || Key != FForeignKey) {
            FForeign = ReadPicture(P);
            FForeignKey = Key;
        }
        Q = static_cast<const TQtPicture*>(FForeign.get());
    }
    const QRect Target(L, T, R - L, B - T);
    if (FPdf) {
        FPdf->drawImage(QRectF(Target), Q->ImageFor(Target.size()));
        return;
    }
    FPainter->save();
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    // An SVG picture is rasterised at the size it takes on the device (the
    // screen's own pixels on a high-density screen).
    FPainter->drawImage(Target, Q->ImageFor(FPainter->deviceTransform().mapRect(Target).size()));
    FPainter->restore();
}

// ---- TQtImageCanvas ---------------------------------------------------------

TQtImageCanvas::TQtImageCanvas(int Width, int Height, int PixelsPerInch)
    : TQtCanvas(PixelsPerInch), FImage(Width, Height, QImage::Format_RGB32)
{
    if (FImage.isNull())
        Fail(QStringLiteral("Cannot make a page image of %1 x %2 pixels").arg(Width).arg(Height));
    SetDeviceDpi(FImage, std::max(1, PixelsPerInch));
    FImage.fill(Qt::white);
    if (!FImagePainter.begin(&FImage)) Fail(QStringLiteral("Cannot paint on the page image"));
    setPainter(&FImagePainter);
}

TQtImageCanvas::~TQtImageCanvas()
{
    setPainter(nullptr);
}

const QImage& TQtImageCanvas::image()
{
    setPainter(nullptr);
    if (FImagePainter.isActive()) FImagePainter.end();
    return FImage;
}

// ---- TQtPrinter -------------------------------------------------------------

TQtPrinter::TQtPrinter(int Dpi) : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)), FCanvas(Dpi)
{
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    setResolution(Dpi);
}

TQtPrinter::~TQtPrinter()
{
    try {
        if (FDocOpen || FPainter.isActive()) Abort();
    } catch (...) {
    }
}

int TQtPrinter::resolution() const
{
    return FPrinter->resolution();
}

bool TQtPrinter::isActive() const
{
    return FPainter.isActive() || FPdfWriter;
}

void TQtPrinter::setResolution(int Dpi)
{
    if (isActive()) Fail(QStringLiteral("The printer resolution cannot change while a document is open"));
    if (Dpi < 72 || Dpi > 4800) Fail(QStringLiteral("Printer resolution %1 dpi is outside 72..4800").arg(Dpi));
    FPrinter->setResolution(Dpi);
    FCanvas.Font().SetPixelsPerInch(FPrinter->resolution());
    ApplyPageLayout();
}

// The paper (A4 unless a page asked for another) with PrnBorders as margins:
// the painter's origin is then the corner of the printable area, as the
// coordinate conversion expects.
void TQtPrinter::ApplyPageLayout()
{
    const QPageLayout::Orientation O = FPrinter->pageLayout().orientation();
    FPrinter->setFullPage(false);
    FPrinter->setPageLayout(QPageLayout(FPaper, O,
                                        QMarginsF(PrnBorders.Left, PrnBorders.Top, PrnBorders.Right, PrnBorders.Bottom),
                                        QPageLayout::Millimeter));
}

void TQtPrinter::setPdfFile(const QString& FileName)
{
    if (isActive()) Fail(QStringLiteral("The output cannot change while a document is open"));
    const int Dpi = resolution();
    const QPageLayout::Orientation O = FPrinter->pageLayout().orientation();
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setOutputFileName(FileName);
    FPrinter->setPageOrientation(O);
    FPdf = true;
    FPdfFile = FileName;
    FQueue.clear();
    setResolution(Dpi);
}

void TQtPrinter::setQueue(const QString& Name)
{
    if (isActive()) Fail(QStringLiteral("The output cannot change while a document is open"));
    const QStringList Names = QPrinterInfo::availablePrinterNames();
    QString Q = Name;
    if (Q.isEmpty()) {
        Q = QPrinterInfo::defaultPrinterName();
        if (Q.isEmpty())
            Fail(Names.isEmpty() ? QStringLiteral("No printer queue: CUPS is not running or has no printer")
                                 : QStringLiteral("No default printer queue; name one of: ") + Names.join(QStringLiteral(", ")));
    } else if (!Names.contains(Q)) {
        Fail(QStringLiteral("No printer queue named \"%1\"").arg(Q)
             + (Names.isEmpty() ? QStringLiteral(" (CUPS is not running or has no printer)")
                                : QStringLiteral("; queues: ") + Names.join(QStringLiteral(", "))));
    }
    const int Dpi = resolution();
    const QPageLayout::Orientation O = FPrinter->pageLayout().orientation();
    FPrinter->setOutputFileName(QString());
    FPrinter->setOutputFormat(QPrinter::NativeFormat);
    FPrinter->setPrinterName(Q);
    if (FPrinter->outputFormat() != QPrinter::NativeFormat || !FPrinter->isValid()) {
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setOutputFileName(FPdfFile);
        FPrinter->setPageOrientation(O);
        setResolution(Dpi);
        Fail(QStringLiteral("Cannot print to the queue \"%1\"").arg(Q));
    }
    FPrinter->setPageOrientation(O);
    FPrinter->setCopyCount(FCopies);
    FPrinter->setDuplex(FDuplex);
    FPdf = false;
    FQueue = Q;
    setResolution(Dpi);
}

void TQtPrinter::setCopies(int Copies)
{
    if (isActive()) Fail(QStringLiteral("The copies cannot change while a document is open"));
    FCopies = std::max(1, Copies);
    if (!FPdf) FPrinter->setCopyCount(FCopies);
}

void TQtPrinter::setDuplex(QPrinter::DuplexMode Mode)
{
    if (isActive()) Fail(QStringLiteral("Two-sided printing cannot change while a document is open"));
    FDuplex = Mode;
    if (!FPdf) FPrinter->setDuplex(FDuplex);
}

int TQtPrinter::PageWidth()
{
    return FPrinter->pageLayout().paintRectPixels(resolution()).width();
}

int TQtPrinter::PageHeight()
{
    return FPrinter->pageLayout().paintRectPixels(resolution()).height();
}

TPrinterOrientation TQtPrinter::Orientation()
{
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TQtPrinter::SetOrientation(TPrinterOrientation O)
{
    // Taken up by the next BeginDoc or NewPage.
    FPrinter->setPageOrientation(O == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TQtPrinter::SetPaperSize(int Width, int Height)
{
    QPageSize Paper(QPageSize::A4);
    if (Width > 0 && Height > 0) {
        // QPageSize holds the portrait shape; the orientation turns it.
        const qreal MmPerPx = 25.4 / resolution();
        const QSizeF Mm(std::min(Width, Height) * MmPerPx, std::max(Width, Height) * MmPerPx);
        Paper = QPageSize(Mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        // The text was laid out on this shape, so the shape decides which
        // way the sheet stands, whatever orientation the page element named.
        if (Width != Height)
            FPrinter->setPageOrientation(Width > Height ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    if (Paper.isEquivalentTo(FPaper)) return;
    FPaper = Paper;
    // Taken up by the next BeginDoc or NewPage, like the orientation.
    ApplyPageLayout();
}

void TQtPrinter::SetTitle(const std::string& Title)
{
    FPrinter->setDocName(FromEngine(Title));
    if (FPdfWriter) FPdfWriter->setTitle(FPrinter->docName());
}

void TQtPrinter::setPageOffset(qreal Dx, qreal Dy)
{
    if (FPdfWriter)
        FPdfWriter->setOffset(Dx, Dy);
    else if (FPainter.isActive())
        FPainter.setTransform(QTransform::fromTranslate(Dx, Dy));
}

// The sheet and its printable area as Qt's page layout gives them, so that a
// page stands on the paper where printing on a queue puts it.
void TQtPrinter::NewPdfPage()
{
    const QPageLayout Layout = FPrinter->pageLayout();
    const QRect Paint = Layout.paintRectPixels(resolution());
    const qreal PtPerPx = 72.0 / resolution();
    FPdfWriter->newPage(QSizeF(Layout.fullRectPoints().size()), QPointF(Paint.left(), Paint.top()) * PtPerPx);
    if (FPdfWriter->failed())
        Fail(QStringLiteral("Cannot write the PDF file \"%1\": %2").arg(FPdfFile, WriteCause(FPartFile)));
}

void TQtPrinter::BeginDoc()
{
    if (isActive()) Fail(QStringLiteral("A document is already open on the printer"));
    if (FPdf && FPdfFile.isEmpty()) Fail(QStringLiteral("No PDF file to print to"));
    if (FPdf) {
        // Beside the PDF file, so that it can take its place in one step.
        FPartFile = FPdfFile + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
        FPdfWriter = std::make_unique<TPdfWriter>(resolution());
        if (!FPdfWriter->open(FPartFile)) {
            FPdfWriter.reset();
            const QString Cause = WriteCause(FPartFile);
            QFile::remove(FPartFile);
            Fail(QStringLiteral("Cannot write the PDF file \"%1\": %2").arg(FPdfFile, Cause));
        }
        FDocOpen = true;
        FPdfWriter->setTitle(FPrinter->docName());
        NewPdfPage();
        FCanvas.setPdf(FPdfWriter.get());
        return;
    }
    if (!FPainter.begin(FPrinter.get())) Fail(QStringLiteral("Cannot start a job on the queue \"%1\"").arg(FQueue));
    FDocOpen = true;
    FCanvas.setPainter(&FPainter);
}

void TQtPrinter::NewPage()
{
    if (!isActive()) Fail(QStringLiteral("No document is open on the printer"));
    if (FPdfWriter) {
        NewPdfPage();
        return;
    }
    if (!FPrinter->newPage())
        Fail(QStringLiteral("Cannot start a new page of the job on the queue \"%1\"").arg(FQueue));
}

void TQtPrinter::EndDoc()
{
    if (!isActive()) Fail(QStringLiteral("No document is open on the printer"));
    FCanvas.setPainter(nullptr);
    FCanvas.setPdf(nullptr);
    bool Ok = FPdfWriter ? FPdfWriter->finish() : FPainter.end() && FPrinter->printerState() != QPrinter::Error;
    FPdfWriter.reset();
    if (!FPdf && !Ok) Fail(QStringLiteral("Cannot send the job to the queue \"%1\"").arg(FQueue));
    if (FPdf) {
        // The writer checks every write, the flush and the close.
        if (!Ok)
            Fail(QStringLiteral("Cannot finish the PDF file \"%1\": %2").arg(FPdfFile, WriteCause(FPartFile)));
        // Replacing the file in one step leaves either the old file or the
        // new whole one, never a part of it.
        if (std::rename(QFile::encodeName(FPartFile).constData(), QFile::encodeName(FPdfFile).constData()) != 0)
            Fail(QStringLiteral("Cannot put the PDF file \"%1\" in place: %2")
                     .arg(FPdfFile, QString::fromLocal8Bit(std::strerror(errno))));
    }
    FDocOpen = false;
}

void TQtPrinter::Abort()
{
    FCanvas.setPainter(nullptr);
    FCanvas.setPdf(nullptr);
    FPdfWriter.reset();
    if (FPainter.isActive()) {
        // Qt's queue engine spools the whole job and cannot always withdraw
        // it; a PDF is simply removed below.
        if (!FPdf) FPrinter->abort();
        FPainter.end();
    }
    if (FDocOpen && FPdf && !FPartFile.isEmpty()) QFile::remove(FPartFile);
    FDocOpen = false;
}

} // namespace quillet
