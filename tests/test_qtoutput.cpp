// The Qt canvas and printer with real fonts: metrics at the printer's
// resolution, PDF files checked with pdfinfo and pdftotext (pages, order,
// Cyrillic, orientation, position on the sheet), PNG pages checked by their
// pixels, and the failures that must not pass for success.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "data_fixture.h"
#include "diagnostics.h"
#include "imgelems.h"
#include "pdfwriter.h"
#include "qtcanvas.h"
#include "qtoutput.h"
#include "recenttexts.h"
#include "shell.h"

using namespace quillet;

namespace {

std::string Shell(const std::string& Cmd) { return ShellOutput(Cmd + " 2>/dev/null"); }

// Page sizes in points as pdfinfo reports them, one pair per page.
std::vector<std::pair<double, double>> PdfPageSizes(const QString& File, int Pages)
{
    std::istringstream In(Shell("pdfinfo -f 1 -l " + std::to_string(Pages) + " '" + File.toStdString() + "'"));
    std::vector<std::pair<double, double>> R;
    for (std::string Line; std::getline(In, Line);) {
        double W, H;
        int N;
        if (std::sscanf(Line.c_str(), "Page %d size: %lf x %lf", &N, &W, &H) == 3) R.emplace_back(W, H);
    }
    return R;
}

std::string PdfInfoField(const QString& File, const std::string& Field)
{
    std::istringstream In(Shell("pdfinfo '" + File.toStdString() + "'"));
    for (std::string Line; std::getline(In, Line);)
        if (Line.rfind(Field + ":", 0) == 0) {
            size_t P = Line.find_first_not_of(' ', Field.size() + 1);
            return P == std::string::npos ? "" : Line.substr(P);
        }
    return "";
}

// Raises from inside a page, after the document was begun.
class TFailingElem : public TImgElem {
public:
    void Draw() override { throw Exception("broken element"); }
};

class QtOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ImgList = new TImgList;
        PxPerMm = {600 / 25.4, 600 / 25.4};
        PxStretch = {1.0, 1.0};
        Printer = nullptr;
        DlgLang = 0;
    }
    void TearDown() override
    {
        delete ImgList;
        ImgList = nullptr;
        Printer = nullptr;
        DrawCanvas = nullptr;
        PxPerMm = {1.0, 1.0};
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    static int Mm(double V) { return static_cast<int>(std::lround(V * 600 / 25.4)); }
    // Three pages as the layout would leave them: a font change opens each,
    // page 2 is landscape, a frame stands on page 1.
    static void ThreePages()
    {
        ImgList->Add<TIENewPage>(1);
        ImgList->Add<TIEChgFnt>("Arial", 12, 0);
        ImgList->Add<TIEImgStr>(Mm(20), Mm(20), "Первая страница");
        ImgList->Add<TIEFrame>(Mm(20), Mm(40), Mm(120), Mm(80), Mm(1));
        ImgList->Add<TIENewPage>(2, poLandscape);
        ImgList->Add<TIEChgFnt>("Times New Roman", 12, fsBold);
        ImgList->Add<TIEImgStr>(Mm(20), Mm(20), "Second page");
        ImgList->Add<TIENewPage>(3);
        ImgList->Add<TIEChgFnt>("Courier New", 12, 0);
        ImgList->Add<TIEImgStr>(Mm(20), Mm(20), "Third page");
    }
    QTemporaryDir Dir;
};

// ---- canvas ------------------------------------------------------------------

TEST_F(QtOutput, CanvasMeasuresAtTheFontResolution)
{
    // Liberation Sans, unhinted: ascent + descent of 10 pt at 600 dpi and the
    // advance of "Hello" (2.278 em of 83.3 px).
    TQtCanvas C(600);
    C.Font().SetName("Arial");
    C.Font().SetSize(10);
    EXPECT_NEAR(C.TextHeight("Hello"), 93, 1);
    EXPECT_NEAR(C.TextWidth("Hello"), 189, 2);
    // Twice the resolution, twice the pixels (within the rounding of the
    // font's pixel size); bold is wider.
    const int W = C.TextWidth("Hello");
    C.Font().SetPixelsPerInch(1200);
    EXPECT_NEAR(C.TextWidth("Hello"), 2 * W, 2 * W / 100);
    C.Font().SetPixelsPerInch(600);
    C.Font().SetStyle(fsBold);
    EXPECT_GT(C.TextWidth("Hello"), W);

    // The printer's canvas measures the same before any document is begun.
    TQtPrinter Prn;
    Prn.Canvas().Font().SetName("Arial");
    Prn.Canvas().Font().SetSize(10);
    EXPECT_EQ(Prn.Canvas().TextWidth("Hello"), W);
    EXPECT_EQ(Prn.Canvas().Font().PixelsPerInch(), 600);
}

// The canvas shapes text its font's face shows in one script itself, for
// speed; the widths must stay QFontMetrics' own to the pixel, or layouts
// would move: every size and style of the three faces reports use, at two
// resolutions, over words with kerning pairs, digits, punctuation,
// Cyrillic and accents, and over texts that go to QFontMetrics (a character
// the face lacks, two scripts).
TEST_F(QtOutput, CanvasMeasuresAsQFontMetrics)
{
    const char* Texts[] = {"AVATAR Wo. To Ty, Yes:", "1 234 567,89", "0.00 28.80 175.00", "office fly waffle",
                           "Кисть малярная", "Счёт № 12", "Müller & Söhne, café", "Łódź ½ × 東京", "per шт",
                           "  spaced  ", "Hello"};
    for (const char* Name : {"Arial", "Times New Roman", "Courier New"})
        for (int Dpi : {600, 300})
            for (int Size : {6, 7, 8, 9, 10, 11, 12, 14, 18, 24, 36})
                for (TFontStyles Style : {0u, unsigned(fsBold), unsigned(fsItalic), unsigned(fsBold | fsItalic)}) {
                    TQtCanvas C(Dpi);
                    C.Font().SetName(Name);
                    C.Font().SetSize(Size);
                    C.Font().SetStyle(Style);
                    QImage Device(1, 1, QImage::Format_RGB32);
                    Device.setDotsPerMeterX(qRound(Dpi / 0.0254));
                    Device.setDotsPerMeterY(qRound(Dpi / 0.0254));
                    const QFontMetrics Fm(C.qfont(), &Device);
                    for (const char* T : Texts)
                        EXPECT_EQ(C.TextWidth(T), Fm.horizontalAdvance(QString::fromUtf8(T)))
                            << Name << ' ' << Size << " pt " << Style << " at " << Dpi << " dpi: " << T;
                }
}

TEST_F(QtOutput, WindowsFontNamesResolveToLiberation)
{
    struct Case {
        const char *Name, *Family;
    } Cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    TQtCanvas C(600);
    for (const Case& K : Cases) {
        C.Font().SetName(K.Name);
        EXPECT_EQ(QFontInfo(C.qfont()).family().toStdString(), K.Family) << K.Name;
    }
}

TEST_F(QtOutput, PrintableAreaFollowsOrientation)
{
    // A4 less 5 mm on each side, at 600 dpi.
    TQtPrinter Prn;
    EXPECT_EQ(Prn.PageWidth(), 4724);
    EXPECT_EQ(Prn.PageHeight(), 6783);
    Prn.SetOrientation(poLandscape);
    EXPECT_EQ(Prn.Orientation(), poLandscape);
    EXPECT_EQ(Prn.PageWidth(), 6783);
    EXPECT_EQ(Prn.PageHeight(), 4724);
}

// ---- PDF -----------------------------------------------------------------------

TEST_F(QtOutput, PdfHoldsThePagesInOrderWithTheirOrientation)
{
    ThreePages();
    TQtPrinter Prn;
    const QString File = Path("report.pdf");
    Prn.setPdfFile(File);
    PrintReport(Prn);
    ASSERT_TRUE(QFile::exists(File));
    EXPECT_EQ(PdfInfoField(File, "Pages"), "3");
    EXPECT_EQ(PdfInfoField(File, "Title"), "Database Report");

    const auto Sizes = PdfPageSizes(File, 3);
    ASSERT_EQ(Sizes.size(), 3u);
    EXPECT_LT(Sizes[0].first, Sizes[0].second);
    EXPECT_GT(Sizes[1].first, Sizes[1].second); // landscape
    EXPECT_NEAR(Sizes[1].first, 841.89, 1);
    EXPECT_LT(Sizes[2].first, Sizes[2].second);

    // Selectable text, Cyrillic included, one page after the other.
    const std::string Text = Shell("pdftotext '" + File.toStdString() + "' -");
    const size_t P1 = Text.find("Первая страница"), P2 = Text.find("Second page"), P3 = Text.find("Third page");
    ASSERT_NE(P1, std::string::npos) << Text;
    ASSERT_NE(P2, std::string::npos) << Text;
    ASSERT_NE(P3, std::string::npos) << Text;
    EXPECT_LT(P1, P2);
    EXPECT_LT(P2, P3);
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\f'), 3);

    // Stored coordinates count from the sheet's corner: text placed 20 mm in
    // lands 20 mm (56.7 pt) from the paper's edges, not 25.
    const std::string Box = Shell("pdftotext -bbox -f 3 -l 3 '" + File.toStdString() + "' -");
    const size_t W = Box.find(">Third<");
    ASSERT_NE(W, std::string::npos) << Box;
    const size_t Start = Box.rfind("<word", W);
    double XMin = 0, YMin = 0;
    ASSERT_EQ(std::sscanf(Box.c_str() + Start, "<word xMin=\"%lf\" yMin=\"%lf\"", &XMin, &YMin), 2);
    EXPECT_NEAR(XMin, 56.7, 1.5);
    EXPECT_NEAR(YMin, 56.7, 3);
}

TEST_F(QtOutput, PdfOfASelection)
{
    ThreePages();
    struct Case {
        const char* Range;
        TPageRangeFilter Filter;
        const char *Pages, *FirstText;
    } Cases[] = {
        {"3", prfAll, "1", "Third page"},
        {"", prfOdd, "2", "Первая страница"},
        {"2-3", prfAll, "2", "Second page"},
    };
    for (const Case& C : Cases) {
        TQtPrinter Prn;
        const QString File = Path("selection.pdf");
        Prn.setPdfFile(File);
        PrintReport(Prn, C.Range, C.Filter);
        EXPECT_EQ(PdfInfoField(File, "Pages"), C.Pages) << C.Range;
        const std::string Text = Shell("pdftotext '" + File.toStdString() + "' -");
        EXPECT_EQ(Text.find(C.FirstText), Text.find_first_not_of(" \n")) << C.Range << ": " << Text;
    }
}

// The PDF file the printer writes looks as Qt's own PDF engine draws the
// same page, both rendered back by pdftoppm: text in several faces (kerning
// pairs, Cyrillic, fallback fonts for CJK and Hebrew, which a reader puts
// back in its order, underline and strike-out, a face with no TrueType
// outlines), a
// frame, and pictures with and without transparency. The printer's writer
// places a run of glyphs once where Qt places each glyph, so edges may fall
// a pixel the other way (a bar edge on a half pixel, a picture's edge, the
// shading of a Type 3 glyph's edge); what differs beyond that is a fault.
// The text reads back the same.
TEST_F(QtOutput, PdfLooksAsQtsPdfEngineDrawsIt)
{
    if (Shell("command -v pdftoppm").empty()) GTEST_SKIP() << "pdftoppm is needed";
    QImage Png(60, 30, QImage::Format_ARGB32);
    for (int y = 0; y < Png.height(); ++y)
        for (int x = 0; x < Png.width(); ++x)
            Png.setPixel(x, y, qRgba(x * 4, y * 8, 128, x < 30 ? 255 : 96));
    ASSERT_TRUE(Png.save(Path("pic.png")));
    {
        QFile Svg(Path("pic.svg"));
        ASSERT_TRUE(Svg.open(QIODevice::WriteOnly));
        Svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='80' height='40'>"
                  "<circle cx='20' cy='20' r='18' fill='#c33'/><rect x='44' y='4' width='32' height='32' fill='#36c'/></svg>");
    }
    TQtCanvas Loader(600);
    TPicture Source;
    Source.Name = "pic.png";
    Source.Path = Path("pic.png").toStdString();
    const auto PngPicture = Loader.LoadPicture(Source);
    Source.Name = "pic.svg";
    Source.Path = Path("pic.svg").toStdString();
    const auto SvgPicture = Loader.LoadPicture(Source);

    ImgList->Add<TIENewPage>(1);
    ImgList->Add<TIEChgFnt>("Arial", 14, 0);
    ImgList->Add<TIEImgStr>(Mm(20), Mm(20), "AVATAR Wo. To Ty, Yes: 1 234,50");
    ImgList->Add<TIEChgFnt>("Times New Roman", 12, fsBold | fsUnderline);
    ImgList->Add<TIEImgStr>(Mm(20), Mm(30), "Счёт № 12 — Müller & Söhne");
    ImgList->Add<TIEChgFnt>("Courier New", 10, fsItalic | fsStrikeOut);
    ImgList->Add<TIEImgStr>(Mm(20), Mm(40), "Łódź 東京 ½ × שלום");
    // A face of PostScript outlines (tools/deps.sh installs it), which the
    // file holds as Type 3 fonts.
    ImgList->Add<TIEChgFnt>("Nimbus Sans", 12, 0);
    ImgList->Add<TIEImgStr>(Mm(20), Mm(45), "Nimbus Sans: AVATAR, Счёт 12");
    ImgList->Add<TIEFrame>(Mm(20), Mm(50), Mm(120), Mm(80), Mm(1));
    ImgList->Add<TIEImage>(Mm(20), Mm(90), Mm(40), Mm(20), PngPicture);
    ImgList->Add<TIEImage>(Mm(70), Mm(90), Mm(40), Mm(20), SvgPicture);

    TQtPrinter Prn;
    const QString Own = Path("own.pdf"), Qt = Path("qt.pdf");
    {
        // On the printer's page layout, moved by the borders' whole pixels,
        // as a page is printed.
        QPdfWriter Ref(Qt);
        Ref.setResolution(600);
        Ref.setPageLayout(Prn.qprinter().pageLayout());
        QPainter P(&Ref);
        P.translate(-Mm(PrnBorders.Left), -Mm(PrnBorders.Top));
        PaintPage(P, Prn, 1, 1.0);
    }
    Prn.setPdfFile(Own);
    PrintReport(Prn);

    auto Render = [&](const QString& Pdf) {
        const std::string Out = Pdf.toStdString() + "-page";
        EXPECT_EQ(Shell("pdftoppm -r 100 -gray -png -singlefile '" + Pdf.toStdString() + "' '" + Out + "' && echo ok"), "ok\n");
        return QImage(QString::fromStdString(Out + ".png")).convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage A = Render(Own), B = Render(Qt);
    ASSERT_FALSE(A.isNull());
    ASSERT_EQ(A.size(), B.size());
    // A pixel differs when no pixel next to it in the other picture is
    // near its shade: edges may fall a pixel either way.
    auto Unmatched = [](const QImage& P, const QImage& Q, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int X = std::clamp(x + dx, 0, Q.width() - 1), Y = std::clamp(y + dy, 0, Q.height() - 1);
                if (std::abs(P.constScanLine(y)[x] - Q.constScanLine(Y)[X]) <= 64) return false;
            }
        return true;
    };
    int Ink = 0, Differ = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            if (B.constScanLine(y)[x] < 128) ++Ink;
            if (Unmatched(A, B, x, y) || Unmatched(B, A, x, y)) ++Differ;
        }
    EXPECT_GT(Ink, 5000);
    EXPECT_LT(Differ, Ink / 100) << Differ << " of " << Ink << " inked pixels differ";
    EXPECT_EQ(Shell("pdftotext '" + Own.toStdString() + "' -"), Shell("pdftotext '" + Qt.toStdString() + "' -"));
    if (!Shell("fc-list 'Nimbus Sans' file").empty()) {
        EXPECT_NE(Shell("pdffonts '" + Own.toStdString() + "'").find("Type 3"), std::string::npos);
    }
}

// A text that the PDF writer shapes with HarfBuzz itself comes out as the
// text layout shapes it: the same glyphs with the same spacing (kerning
// pairs, ligature candidates, Cyrillic, a composed and a decomposed accent,
// digits) in the faces the reports use. Texts that need the layout's own
// work are left to it: a character the face lacks, two scripts (which the
// layout shapes apart), right to left.
TEST_F(QtOutput, PdfWriterShapesAsTheTextLayoutDoes)
{
    TPdfWriter W(600);
    QImage Device(1, 1, QImage::Format_RGB32);
    Device.setDotsPerMeterX(qRound(600 / 0.0254));
    Device.setDotsPerMeterY(qRound(600 / 0.0254));
    auto Layout = [&](const QString& Text, const QFont& F) {
        QTextLayout L(Text, F, &Device);
        L.beginLayout();
        QTextLine Line = L.createLine();
        L.endLayout();
        Line.setPosition(QPointF(0, -Line.ascent()));
        return L.glyphRuns();
    };
    const QStringList Texts = {QStringLiteral("AVATAR Wo. To Ty, Yes: 1 234 567,89"), QStringLiteral("office fly waffle"),
                               QStringLiteral("Счёт 12 — итого"), QStringLiteral("Müller & Söhne, cafe\u0301 café"),
                               QStringLiteral("Łódź, ½ × 3")};
    struct Face {
        const char* Name;
        int Size;
        bool Bold, Italic;
    } Faces[] = {{"Arial", 10, false, false}, {"Times New Roman", 12, true, false}, {"Courier New", 8, false, true}};
    for (const Face& Fc : Faces) {
        QFont F(QString::fromLatin1(Fc.Name));
        F.setPointSize(Fc.Size);
        F.setBold(Fc.Bold);
        F.setItalic(Fc.Italic);
        F.setHintingPreference(QFont::PreferNoHinting);
        const QRawFont Raw = Layout(QStringLiteral(" "), F).front().rawFont();
        for (const QString& Text : Texts) {
            SCOPED_TRACE(std::string(Fc.Name) + ": " + Text.toStdString());
            const TPdfText Ref = W.prepareText(Layout(Text, F), Text, F);
            TPdfText Own;
            ASSERT_TRUE(W.shapeText(Text, Raw, F, Own));
            ASSERT_EQ(Own.Runs.size(), Ref.Runs.size());
            for (size_t i = 0; i < Own.Runs.size(); ++i) {
                EXPECT_EQ(Own.Runs[i].Show, Ref.Runs[i].Show);
                EXPECT_NEAR(Own.Runs[i].Offset.x(), Ref.Runs[i].Offset.x(), 0.02);
                EXPECT_NEAR(Own.Runs[i].Offset.y(), Ref.Runs[i].Offset.y(), 0.02);
            }
            EXPECT_NEAR(Own.Width, Ref.Width, 0.05);
            EXPECT_EQ(Own.ActualText, Ref.ActualText);
        }
        for (const QString& Text : {QStringLiteral("Tokyo 東京"), QStringLiteral("abc אבג"), QStringLiteral("per шт")}) {
            TPdfText Own;
            EXPECT_FALSE(W.shapeText(Text, Raw, F, Own)) << Text.toStdString();
        }
        // A Syriac letter, which no installed font has: Qt gives it a run in
        // a font with no name and no tables, which is written with the rest.
        const TPdfText Syriac = W.prepareText(Layout(QStringLiteral("ܝ abc"), F), QStringLiteral("ܝ abc"), F);
        EXPECT_FALSE(Syriac.Runs.empty());
    }
}

TEST_F(QtOutput, FailedPrintLeavesNoPdf)
{
    ThreePages();
    const QString File = Path("failed.pdf");

    // A bad range: nothing begun, nothing written.
    TQtPrinter A;
    A.setPdfFile(File);
    try {
        PrintReport(A, "1,x", prfAll);
        ADD_FAILURE() << "a bad range must raise";
    } catch (const Exception& E) {
        EXPECT_NE(std::string(E.what()).find("Number expected"), std::string::npos) << E.what();
    }
    EXPECT_FALSE(QFile::exists(File));

    // An error on page 3, after two pages were written: nothing is left of
    // the job, and an older file of the name stays as it was.
    ImgList->Add<TFailingElem>();
    for (bool Older : {false, true}) {
        if (Older) {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write("older");
        }
        for (bool All : {true, false}) {
            TQtPrinter B;
            B.setPdfFile(File);
            EXPECT_THROW(PrintReport(B, All ? "" : "1-3", prfAll), Exception);
            EXPECT_EQ(QFile::exists(File), Older) << "all pages " << All;
            EXPECT_FALSE(B.isActive());
        }
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), Older ? 1 : 0);
    }
    QFile Kept(File);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), QByteArray("older"));
    Kept.close();
    QFile::remove(File);

    // A file that cannot be written is an error, not a silent success.
    TQtPrinter C;
    C.setPdfFile(Path("no-such-dir/x.pdf"));
    EXPECT_THROW(PrintReport(C), Exception);
}

TEST_F(QtOutput, MissingQueueIsAnError)
{
    TQtPrinter Prn;
    EXPECT_THROW(Prn.setQueue("quillet-no-such-queue"), Exception);
    EXPECT_TRUE(Prn.isPdf()); // left as it was
    if (QPrinterInfo::defaultPrinterName().isEmpty()) {
        EXPECT_THROW(Prn.setQueue(QString()), Exception);
    }
}

// ---- PNG -----------------------------------------------------------------------

// Share of dark pixels in a rectangle of the image.
double Dark(const QImage& Img, QRect R)
{
    int N = 0;
    R = R.intersected(Img.rect());
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x)
            if (qGray(Img.pixel(x, y)) < 128) ++N;
    return R.isEmpty() ? 0 : double(N) / (R.width() * R.height());
}

TEST_F(QtOutput, PngPageIsTheWholeSheetAsThePreviewDrawsIt)
{
    ThreePages();
    TQtPrinter Prn;
    // 96 px per inch at 100 %: A4 is 794 x 1123 pixels; page 2 lies on its side.
    const QImage P1 = RenderPage(Prn, 1, 100);
    EXPECT_EQ(P1.size(), QSize(794, 1123));
    EXPECT_EQ(RenderPage(Prn, 2, 100).size(), QSize(1123, 794));
    EXPECT_EQ(RenderPage(Prn, 1, 50).size(), QSize(397, 562));
    EXPECT_EQ(Prn.Orientation(), poPortrait); // the printer is left as it was

    const double Px = 96 / 25.4; // preview pixels per mm
    // A rectangle given in mm on the sheet, at least one pixel each way.
    auto At = [&](double X, double Y, double W, double H) {
        return QRect(qRound(X * Px), qRound(Y * Px), std::max(1, qRound(W * Px)), std::max(1, qRound(H * Px)));
    };
    EXPECT_EQ(Dark(P1, At(0, 0, 210, 18)), 0.0);         // white above the text
    EXPECT_EQ(Dark(P1, At(50, 50, 60, 20)), 0.0);        // white inside the frame
    EXPECT_GT(Dark(P1, At(20, 20, 40, 5)), 0.05);        // the text
    EXPECT_GT(Dark(P1, At(30, 40.5, 80, 0)), 0.9);       // the middle of the frame's top bar, 1 mm thick
    EXPECT_GT(Dark(P1, At(20.5, 50, 0, 20)), 0.9);       // of its left bar

    // Empty pages and pages that do not exist are blank sheets.
    EXPECT_EQ(Dark(RenderPage(Prn, 4, 100), QRect(0, 0, 794, 1123)), 0.0);
}

TEST_F(QtOutput, PngFilesOnePerSelectedPage)
{
    ThreePages();
    TQtPrinter Prn;
    const QStringList Files = SavePagesAsPng(Prn, Path("page.png"), "1,3-9", prfAll, 100);
    EXPECT_EQ(Files, QStringList({Path("page-1.png"), Path("page-3.png")}));
    for (const QString& F : Files) EXPECT_EQ(QImage(F).size(), QSize(794, 1123)) << F.toStdString();
    EXPECT_THROW(SavePagesAsPng(Prn, Path("x.png"), "1,x", prfAll, 100), Exception);
    EXPECT_THROW(SavePagesAsPng(Prn, Path("x.png"), "", prfAll, -5), Exception);
    EXPECT_THROW(SavePagesAsPng(Prn, Path("no-such-dir/x.png"), "1", prfAll, 100), Exception);

    struct Case {
        const char* Pattern;
        int Page;
        bool Several;
        const char* Name;
    } Names[] = {
        {"out.png", 3, true, "out-3.png"},
        {"out.png", 3, false, "out.png"},
        {"out-%d.png", 3, false, "out-3.png"},
        {"dir.v2/out", 12, true, "dir.v2/out-12"},
    };
    for (const Case& C : Names)
        EXPECT_EQ(PngFileName(C.Pattern, C.Page, C.Several).toStdString(), C.Name) << C.Pattern;
}

} // namespace

// The cause of a failed write is the system's, found by writing: a full disk
// (/dev/full refuses every write with ENOSPC) is said as one, a missing
// folder as such; a file that takes the writes has no fault to tell.
TEST(WriteCause, NamesTheSystemsReason)
{
    QTemporaryDir Dir;
    EXPECT_EQ(WriteCause("/dev/full"), "the disk is full (No space left on device)");
    EXPECT_EQ(WriteCause(Dir.filePath("no/such/folder/x.pdf")), "No such file or directory");
    EXPECT_EQ(WriteCause(Dir.filePath("fine.pdf")), "the write failed");
    // Trying leaves nothing behind.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
}

// ---- the canvas's caches -------------------------------------------------------

// The widths and shapes a font keeps: a text met again is not made again,
// however many distinct ones (a million rows' numbers) pass in between, as
// long as it keeps coming back; one that stops coming back is made again
// once two generations have passed it by. A text that comes back from the
// older generation as it is retired keeps its value (it was moved from
// storage being dropped).
TEST(RecentTexts, KeepTheTextsThatComeBack)
{
    TRecentTexts<std::string> Cache(8);
    int Made = 0;
    const auto Get = [&](const std::string& S) {
        return Cache.Get(S, [&] {
            ++Made;
            return "value of " + S;
        });
    };
    EXPECT_EQ(Get("name"), "value of name");
    EXPECT_EQ(Get("gone"), "value of gone");
    for (int I = 0; I < 1000; ++I) {
        EXPECT_EQ(Get("number " + std::to_string(I)), "value of number " + std::to_string(I));
        if (I % 4 == 0) {
            EXPECT_EQ(Get("name"), "value of name");
        }
    }
    // Every number once, "name" and "gone" once each.
    EXPECT_EQ(Made, 1002);
    EXPECT_EQ(Get("gone"), "value of gone");
    EXPECT_EQ(Made, 1003);
    // The empty text is a text like any other.
    EXPECT_EQ(Get(""), "value of ");
    EXPECT_EQ(Get(""), "value of ");
    EXPECT_EQ(Made, 1004);
}

// ---- the preview's text placement --------------------------------------------

namespace {

// A paint device that keeps, for every run of text painted on it, the box
// its advance takes on the device (from the top of the ascent to the bottom
// of the descent), as the painter's transform puts it there.
class TTextBoxDevice : public QPaintDevice {
public:
    struct TBox {
        QRectF Rect;
        QString Text;
    };
    std::vector<TBox> Boxes;

    QPaintEngine* paintEngine() const override { return &FEngine; }

protected:
    int metric(PaintDeviceMetric M) const override
    {
        switch (M) {
        case PdmWidth: case PdmHeight: return 4000;
        case PdmWidthMM: case PdmHeightMM: return 1058;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        explicit TEngine(TTextBoxDevice& D) : QPaintEngine(AllFeatures), FDevice(D) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawTextItem(const QPointF& P, const QTextItem& Item) override
        {
            const QRectF Box(P.x(), P.y() - Item.ascent(), Item.width(), Item.ascent() + Item.descent());
            FDevice.Boxes.push_back({painter()->combinedTransform().mapRect(Box), Item.text()});
        }
        Type type() const override { return User; }

    private:
        TTextBoxDevice& FDevice;
    };
    mutable TEngine FEngine{*this};
};

std::string ReadText(const std::string& Path)
{
    std::ifstream F(Path, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

} // namespace

TEST_F(QtOutput, PreviewDrawsNoTextFragmentOverAnother)
{
    // Each fragment is drawn where the layout put it, at the printer's
    // resolution, and the layout puts the next fragment of a line where the
    // advance of this one ends: their boxes may touch but never overlap.
    // Advances are rounded to whole printer pixels when measured, so a box
    // may reach a few hundredths of a screen pixel into its neighbour; text
    // measured again at the screen's size runs a pixel and more into it.
    constexpr double Slack = 0.2;
    data_fixture::TDataHost Host;
    Host.Ext["company"] = {"ООО «Инструмент», Ltd."};
    Host.Ext["from"] = {"2026-03-01"};
    Host.Ext["to"] = {"2026-03-31"};
    Host.Folder = std::string(QUILLET_SOURCE_DIR) + "/examples";
    for (const char* Name : {"hello.qrs", "invoice.qrs", "table.qrs"}) {
        const std::string Script = ReadText(std::string(QUILLET_SOURCE_DIR) + "/examples/" + Name);
        ASSERT_FALSE(Script.empty()) << Name;
        TQtPrinter Prn;
        const data_fixture::TDataRun Run = data_fixture::RunData(Script, &Host, &Prn.Canvas());
        EXPECT_TRUE(Run.Messages.empty()) << Name << ": " << Run.Messages.front();
        const int Pages = TReportRun::PageCount();
        ASSERT_GT(Pages, 0) << Name;
        int Fragments = 0;
        for (int Scale : {100, 75})
            for (int Page = 1; Page <= Pages; ++Page) {
                TTextBoxDevice Device;
                {
                    QPainter P(&Device);
                    PaintPage(P, Prn, Page, Scale * 0.01 * 96 / 600);
                }
                const auto& B = Device.Boxes;
                Fragments += static_cast<int>(B.size());
                for (size_t i = 0; i < B.size(); ++i)
                    for (size_t j = i + 1; j < B.size(); ++j) {
                        const QRectF X = B[i].Rect.intersected(B[j].Rect);
                        EXPECT_FALSE(X.width() > Slack && X.height() > Slack)
                            << Name << " page " << Page << " at " << Scale << " %: \"" << B[i].Text.toStdString()
                            << "\" and \"" << B[j].Text.toStdString() << "\" share " << X.width() << " x "
                            << X.height() << " px";
                    }
            }
        EXPECT_GT(Fragments, 20) << Name;
    }
}
