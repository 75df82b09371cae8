// Pages leave the engine by two roads: painted like the preview (on screen,
// PNG files), or sent to the printer (PDF file, CUPS queue).
#include "qtoutput.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "diagnostics.h"
#include "qstrings.h"
#include "qtcanvas.h"
#include "run.h"

namespace quillet {

namespace {

// Preview pixels per inch at 100 %.
constexpr int ScreenPpi = 96;

int CheckedScale(int Scale)
{
    if (Scale == 0) return 100;
    if (Scale < 0 || Scale > 1000) throw Exception("Scale must be within 1..1000 percent");
    return Scale;
}

int RoundEven(long double V) { return static_cast<int>(std::nearbyint(V)); }

// Restores a process-wide value when the scope ends.
template <class T>
struct TKeep {
    T& Ref;
    T Saved;
    explicit TKeep(T& R) : Ref(R), Saved(R) {}
    ~TKeep() { Ref = Saved; }
};

} // namespace

namespace {

// The sheet that Marker's page was laid out on (Prn's own paper without one).
QSizeF SheetOf(TPrinter& Prn, const TIENewPage* Marker)
{
    const int PrinterPpi = std::max(1, Prn.Canvas().Font().PixelsPerInch());
    // A page laid out on a sheet of its own shows that sheet.
    if (Marker && Marker->SheetWidth > 0 && Marker->SheetHeight > 0) return QSizeF(Marker->SheetWidth, Marker->SheetHeight);
    const long double PxPerMmP = PrinterPpi / 25.4L;
    // The printable area plus the unprintable borders, in the orientation
    // the page was laid out in.
    const TPrinterOrientation Was = Prn.Orientation();
    Prn.SetOrientation(Marker ? Marker->Orientation : Was);
    const long double SheetW = PxPerMmP * (PrnBorders.Left + PrnBorders.Right) + Prn.PageWidth();
    const long double SheetH = PxPerMmP * (PrnBorders.Top + PrnBorders.Bottom) + Prn.PageHeight();
    Prn.SetOrientation(Was);
    return QSizeF(static_cast<qreal>(SheetW), static_cast<qreal>(SheetH));
}

} // namespace

QSizeF SheetSize(TPrinter& Prn, int PageNo)
{
    return SheetOf(Prn, ImgList ? PageMarkerOf(*ImgList, PageNo) : nullptr);
}

std::vector<QSizeF> SheetSizes(TPrinter& Prn)
{
    std::vector<QSizeF> R;
    for (int i = 0; ImgList && i < ImgList->Count(); ++i)
        if (const auto* M = dynamic_cast<const TIENewPage*>((*ImgList)[i])) R.push_back(SheetOf(Prn, M));
    return R;
}

void PaintPage(QPainter& Painter, TPrinter& Prn, int PageNo, double Zoom)
{
    if (!(Zoom > 0)) return;
    // A canvas of the printer's resolution: the same fonts, the same
    // unhinted advances the layout measured with. Its font is the one the
    // page's replayed font changes give it (every layout opens with one);
    // the printer's own is the worker's while a run goes on.
    TQtCanvas Canvas(std::max(1, Prn.Canvas().Font().PixelsPerInch()));
    Painter.save();
    Painter.scale(Zoom, Zoom);
    Canvas.setPainter(&Painter);
    {
        TKeep<TRealPair> KeepStretch(PxStretch);
        TReportRun::DrawPage(PageNo, &Canvas, TRealPair{1.0, 1.0});
        // The canvas dies here; nothing may draw on it later.
        DrawCanvas = nullptr;
    }
    Canvas.setPainter(nullptr);
    Painter.restore();
}

QImage RenderPage(TPrinter& Prn, int PageNo, int Scale, qint64 MaxPixels)
{
    Scale = CheckedScale(Scale);
    const int PrinterPpi = std::max(1, Prn.Canvas().Font().PixelsPerInch());
    // Preview pixels per printer pixel.
    const long double Zoom = Scale * 0.01L * ScreenPpi / PrinterPpi;
    const QSizeF Sheet = SheetSize(Prn, PageNo);
    // Measured before anything is allocated, and before the sizes become
    // whole numbers, which a sheet of kilometres would overflow.
    const long double Wf = std::nearbyint(Sheet.width() * Zoom);
    const long double Hf = std::nearbyint(Sheet.height() * Zoom);
    if (!(Wf * Hf <= static_cast<long double>(MaxPixels)) || Wf > 1e9L || Hf > 1e9L) {
        auto Whole = [](long double V) { return std::to_string(static_cast<long long>(std::min(V, 1e18L))); };
        throw Exception("Page " + std::to_string(PageNo) + " at " + std::to_string(Scale) + " % would be an image of " +
                        Whole(Wf) + " x " + Whole(Hf) + " pixels, more than the " + std::to_string(MaxPixels) +
                        " pixels a page image may have");
    }
    const int W = static_cast<int>(Wf);
    const int H = static_cast<int>(Hf);

    TQtImageCanvas Image(W, H, RoundEven(ScreenPpi * Scale * 0.01L));
    PaintPage(*Image.painter(), Prn, PageNo, static_cast<double>(Zoom));
    return Image.image();
}

QString PngFileName(const QString& Pattern, int PageNo, bool SeveralPages)
{
    const QString N = QString::number(PageNo);
    if (Pattern.contains(QLatin1String("%d"))) {
        QString R = Pattern;
        return R.replace(QLatin1String("%d"), N);
    }
    if (!SeveralPages) return Pattern;
    const QFileInfo Fi(Pattern);
    const QString Suffix = Fi.suffix();
    if (Suffix.isEmpty()) return Pattern + QLatin1Char('-') + N;
    return Pattern.left(Pattern.size() - Suffix.size() - 1) + QLatin1Char('-') + N + QLatin1Char('.') + Suffix;
}

QStringList SavePagesAsPng(TPrinter& Prn, const QString& Pattern, const std::string& Range,
                           TPageRangeFilter Filter, int Scale, qint64 MaxPixels)
{
    Scale = CheckedScale(Scale);
    QStringList Written;
    if (!ImgList) return Written;
    const std::vector<int> Pages = SelectPages(Range, Filter, PageCountOf(*ImgList));
    for (int P : Pages) {
        const QString Name = PngFileName(Pattern, P, Pages.size() > 1);
        SavePageAsPng(Prn, Name, P, Scale, MaxPixels);
        Written << Name;
    }
    return Written;
}

void SavePageAsPng(TPrinter& Prn, const QString& Name, int PageNo, int Scale, qint64 MaxPixels)
{
    const QImage Img = RenderPage(Prn, PageNo, Scale, MaxPixels);
    // Encoded in memory first, so that a failed write is ours to tell
    // (libpng would report it on standard error in its own words), then
    // written aside and put in place whole: a failed write (a full disk)
    // leaves no cut-off picture, and an older file of the name as it was.
    QByteArray Png;
    {
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        if (!Img.save(&Buffer, "PNG"))
            throw Exception("Cannot write the PNG file \"" + ToEngine(Name) + "\": the page could not be encoded");
    }
    QSaveFile F(Name);
    if (!F.open(QIODevice::WriteOnly) || F.write(Png) != Png.size() || !F.commit()) {
        F.cancelWriting();
        const QString Cause = WriteCause(Name + QStringLiteral(".probe"));
        throw Exception("Cannot write the PNG file \"" + ToEngine(Name) + "\": " + ToEngine(Cause));
    }
}

void PrintReport(TPrinter& Prn, const std::string& Range, TPageRangeFilter Filter, const std::string& Title)
{
    // Stored coordinates count from the sheet's corner; the printer's from
    // its printable area, which XToPx allows for only on Printer's canvas.
    TKeep<TPrinter*> KeepPrinter(Printer);
    Printer = &Prn;
    TReportRun::PrintPages(&Prn, Range, Filter, Title);
}

} // namespace quillet
