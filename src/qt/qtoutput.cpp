// Pages leave the engine by two roads: drawn on a white sheet like the
// preview (PNG files), or sent to the printer (PDF file, CUPS queue).
#include "qtoutput.h"

#include <QBuffer>
#include <QFileInfo>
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

QImage RenderPage(TPrinter& Prn, int PageNo, int Scale)
{
    Scale = CheckedScale(Scale);
    const int PrinterPpi = std::max(1, Prn.Canvas().Font().PixelsPerInch());
    const long double PxPerMmP = PrinterPpi / 25.4L;
    // Printer pixels per preview pixel at 100 %.
    const long double Ratio = static_cast<long double>(PrinterPpi) / ScreenPpi;

    // The sheet is the printable area plus the unprintable borders, in the
    // orientation the page was laid out in.
    const TPrinterOrientation Was = Prn.Orientation();
    const TIENewPage* Marker = ImgList ? PageMarkerOf(*ImgList, PageNo) : nullptr;
    Prn.SetOrientation(Marker ? Marker->Orientation : Was);
    long double SheetW = PxPerMmP * (PrnBorders.Left + PrnBorders.Right) + Prn.PageWidth();
    long double SheetH = PxPerMmP * (PrnBorders.Top + PrnBorders.Bottom) + Prn.PageHeight();
    Prn.SetOrientation(Was);
    // A page laid out on a sheet of its own shows that sheet.
    if (Marker && Marker->SheetWidth > 0 && Marker->SheetHeight > 0) {
        SheetW = Marker->SheetWidth;
        SheetH = Marker->SheetHeight;
    }
    const int W = RoundEven(SheetW / Ratio * Scale * 0.01L);
    const int H = RoundEven(SheetH / Ratio * Scale * 0.01L);

    TQtImageCanvas Sheet(W, H, RoundEven(ScreenPpi * Scale * 0.01L));
    Sheet.Font().Assign(Prn.Canvas().Font());
    const TRealPair Stretch{static_cast<double>(Scale * 0.01L / Ratio), static_cast<double>(Scale * 0.01L / Ratio)};
    {
        TKeep<TRealPair> KeepStretch(PxStretch);
        TReportRun::DrawPage(PageNo, &Sheet, Stretch);
        // The sheet dies here; nothing may draw on it later.
        DrawCanvas = nullptr;
    }
    return Sheet.image();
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
                           TPageRangeFilter Filter, int Scale)
{
    Scale = CheckedScale(Scale);
    QStringList Written;
    if (!ImgList) return Written;
    const std::vector<int> Pages = SelectPages(Range, Filter, PageCountOf(*ImgList));
    for (int P : Pages) {
        const QString Name = PngFileName(Pattern, P, Pages.size() > 1);
        SavePageAsPng(Prn, Name, P, Scale);
        Written << Name;
    }
    return Written;
}

void SavePageAsPng(TPrinter& Prn, const QString& Name, int PageNo, int Scale)
{
    const QImage Img = RenderPage(Prn, PageNo, Scale);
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
