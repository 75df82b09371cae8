// The image list on a recording canvas and a recording printer: coordinate
// conversion, bars and frames, the dump, one page drawn with the fonts that
// lead up to it, and printing all or a selection of pages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "imgelems.h"
#include "scanner.h"

using namespace quillet;

namespace {

// Logs what is drawn: texts (optionally with the font in force) and
// rectangles with the brush they were filled with.
class TRecCanvas : public TCanvas {
public:
    explicit TRecCanvas(std::vector<std::string>& L) : Log(L) {}
    std::vector<std::string>& Log;
    bool WithFont = false;

    int TextWidth(const std::string& S) override { return static_cast<int>(S.size()) * 10; }
    int TextHeight(const std::string&) override { return 20; }
    void TextOut(int X, int Y, const std::string& S) override
    {
        std::string E = S;
        if (WithFont) {
            E += "{" + FFont.Name() + "," + std::to_string(FFont.Size());
            if (FFont.Style() & fsBold) E += ",B";
            if (FFont.Style() & fsItalic) E += ",I";
            E += "}";
        }
        if (WithPos) E += "@" + std::to_string(X) + "," + std::to_string(Y);
        Log.push_back(E);
    }
    void Rectangle(int L, int T, int R, int B) override
    {
        Log.push_back("R " + std::to_string(L) + "," + std::to_string(T) + "," + std::to_string(R) + "," +
                      std::to_string(B) + (FBrushColor == 0 ? "" : " brush!=black"));
    }
    void FillRect(int, int, int, int) override { Log.push_back("fill"); }
    bool WithPos = false;
};

// Logs the job: begin and new page with the orientation they start in,
// end and abort.
class TRecPrinter : public TPrinter {
public:
    std::vector<std::string> Log;
    TRecCanvas Cnv{Log};
    TPrinterOrientation O = poPortrait;
    std::string Title;
    bool FailOnNewPage = false;

    TCanvas& Canvas() override { return Cnv; }
    int PageWidth() override { return O == poPortrait ? 4724 : 6783; }
    int PageHeight() override { return O == poPortrait ? 6783 : 4724; }
    TPrinterOrientation Orientation() override { return O; }
    void SetOrientation(TPrinterOrientation A) override { O = A; }
    void SetTitle(const std::string& T) override { Title = T; }
    void BeginDoc() override { Log.push_back(O == poPortrait ? "begin:P" : "begin:L"); }
    void NewPage() override
    {
        if (FailOnNewPage) throw Exception("paper jam");
        Log.push_back(O == poPortrait ? "new:P" : "new:L");
    }
    void EndDoc() override { Log.push_back("end"); }
    void Abort() override { Log.push_back("abort"); }

    std::string Job() const
    {
        std::string S;
        for (const std::string& E : Log) S += (S.empty() ? "" : " ") + E;
        return S;
    }
};

class ImgElems : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImgList = new TImgList;
        PxStretch = {1.0, 1.0};
        PxPerMm = {1.0, 1.0};
        DrawCanvas = nullptr;
        Printer = nullptr;
        DlgLang = 0;
    }
    void TearDown() override
    {
        delete ImgList;
        ImgList = nullptr;
        DrawCanvas = nullptr;
        Printer = nullptr;
        PxStretch = {1.0, 1.0};
        PxPerMm = {1.0, 1.0};
    }
    template <class T, class... A>
    static void Add(A&&... Args)
    {
        ImgList->Add<T>(std::forward<A>(Args)...);
    }
    // Pages 1..N, each holding the text "p<n>"; Turn gives a page's
    // orientation by its letter (P or L), portrait where it is short.
    static void Pages(int N, const std::string& Turn = "")
    {
        for (int n = 1; n <= N; ++n) {
            const bool L = static_cast<size_t>(n) <= Turn.size() && Turn[static_cast<size_t>(n) - 1] == 'L';
            Add<TIENewPage>(n, L ? poLandscape : poPortrait);
            Add<TIEImgStr>(100, 200, "p" + std::to_string(n));
        }
    }
    std::vector<std::string> Log;
    TRecCanvas Cnv{Log};
};

std::string Joined(const std::vector<std::string>& V)
{
    std::string S;
    for (const std::string& E : V) S += (S.empty() ? "" : " ") + E;
    return S;
}

// ---- coordinates -------------------------------------------------------------

TEST_F(ImgElems, CoordinatesCountFromPrintableAreaOnlyOnPrinter)
{
    TRecPrinter Prn;
    Printer = &Prn;
    struct Case {
        bool OnPrinter;
        double Mm, Stretch;
        int In, Out;
    } Cases[] = {
        {true, 23.622, 1.0, 1000, 882},   // 1000 - 5 mm * 23.622 = 881.89
        {false, 23.622, 1.0, 1000, 1000}, // the preview shows the whole sheet
        {true, 23.622, 0.16, 1000, 141},  // (1000 - 118.11) * 0.16 = 141.10
        {false, 1.0, 0.16, 1000, 160},
        {false, 1.0, 0.5, 5, 2},          // 2.5: halves go to the even neighbour
        {false, 1.0, 0.5, 7, 4},          // 3.5
        {false, 1.0, 0.5, -5, -2},
    };
    for (const Case& C : Cases) {
        DrawCanvas = C.OnPrinter ? &Prn.Canvas() : &Cnv;
        PxPerMm = {C.Mm, C.Mm};
        PxStretch = {C.Stretch, C.Stretch};
        EXPECT_EQ(XToPx(C.In), C.Out) << C.In << " on printer " << C.OnPrinter << " stretch " << C.Stretch;
        EXPECT_EQ(YToPx(C.In), C.Out) << C.In << " on printer " << C.OnPrinter << " stretch " << C.Stretch;
    }
}

// ---- bars and frames ---------------------------------------------------------

TEST_F(ImgElems, BarsAreFilledBlackAndAtLeastOnePixelThick)
{
    struct Case {
        const char* What;
        double Stretch;
        TImgElem* E;
        const char* Drawn;
    } Cases[] = {
        {"vertical, width 2", 1.0, new TIELine(100, 50, 100, 300, 2), "R 100,50,102,300"},
        {"horizontal: the top edge is Y1", 1.0, new TIELine(10, 40, 90, 40, 3), "R 10,40,90,43"},
        {"width 0 draws like 1", 1.0, new TIELine(10, 40, 90, 40, 0), "R 10,40,90,41"},
        {"width -1 draws nothing", 1.0, new TIELine(10, 40, 90, 40, -1), ""},
        // 100 * 0.16 = 16 and 103 * 0.16 = 16.48: both round to row 16.
        {"thin horizontal at 0.16", 0.16, new TIELine(0, 100, 100, 100, 3), "R 0,15,16,16"},
        {"thin vertical at 0.16", 0.16, new TIELine(100, 0, 100, 100, 1), "R 15,0,16,16"},
        // The bottom bar runs on past the right one to close the corner.
        {"frame", 1.0, new TIEFrame(10, 20, 110, 220, 2),
         "R 10,20,110,22 R 110,20,112,220 R 10,20,12,220 R 10,220,112,222"},
    };
    for (const Case& C : Cases) {
        std::unique_ptr<TImgElem> E(C.E);
        Log.clear();
        PxStretch = {C.Stretch, C.Stretch};
        DrawCanvas = &Cnv;
        Cnv.SetBrushColor(0x123456);
        E->Draw();
        EXPECT_EQ(Joined(Log), C.Drawn) << C.What;
        EXPECT_EQ(Cnv.BrushColor(), 0x123456u) << C.What << ": the brush colour comes back";
    }
}

TEST_F(ImgElems, BarOnPrinterIsShiftedByTheBorders)
{
    TRecPrinter Prn;
    Printer = &Prn;
    PxPerMm = {23.622, 23.622};
    DrawCanvas = &Prn.Canvas();
    TIELine(100, 50, 100, 300, 2).Draw();
    // XToPx(100) = round(-18.11), XToPx(102) = round(-16.11), YToPx(300) = round(181.89).
    EXPECT_EQ(Joined(Prn.Log), "R -18,-68,-16,182");
}

// ---- dump --------------------------------------------------------------------

class TLines : public TStrings {
public:
    std::vector<std::string> L;
    void Clear() override { L.clear(); }
    void Add(const std::string& S) override { L.push_back(S); }
};

TEST_F(ImgElems, DumpHasOneLinePerElement)
{
    Add<TIENewPage>(1);
    Add<TIEChgFnt>("Arial", 10, fsBold);
    Add<TIEImgStr>(567, 850, "Total");
    Add<TIEFrame>(100, 200, 300, 400, 2);
    Add<TIELine>(1, 2, 1, 4, 5);
    Add<TIEChgFntZ>(14);
    Add<TIEChgFntI>();
    Add<TIEChgFntB>();
    Add<TIEChgFntN>();
    Add<TIENewLine>();
    Add<TIEChgFnt>(std::string(32, 'a') + "bbbbbbbb", 12, 0); // 40 characters: 32 are kept
    TLines Lines;
    Lines.L = {"old"};
    CheckImgList(&Lines);
    const std::vector<std::string> Expected = {
        "TIENewPage(1)", "TIEChgFnt(Arial, 10)", "TIEImgStr(x:567, y:850, str: 'Total')",
        "TIEFrame(100,200:300,400;2)", "TIELine(1,2:1,4;5)", "TIEChgFntZ(14)", "TIEChgFntI", "TIEChgFntB",
        "TIEChgFntN", "TIENewLine", "TIEChgFnt(" + std::string(32, 'a') + ", 12)",
    };
    EXPECT_EQ(Lines.L, Expected);

    // Without a list the diagnostic is raised inside and swallowed: the
    // control keeps its lines.
    delete ImgList;
    ImgList = nullptr;
    CheckImgList(&Lines);
    EXPECT_EQ(Lines.L, Expected);
    CheckImgList(nullptr); // no control: nothing happens
}

// Layout takes elements back from the end and lays out again in their
// place. The list keeps its elements in large blocks and reuses the room of
// the withdrawn ones: a cut inside the first block, near a block's end and
// at the very start must leave the kept elements untouched by the new ones,
// and every withdrawn element must be destroyed (its picture let go).
TEST_F(ImgElems, WithdrawnElementsAreDestroyedAndTheirRoomReused)
{
    // 20,000 elements fill several blocks: a picture at 0, then lines, and a
    // line end (which takes no room) at every index divisible by 3, so that
    // some cuts start with one.
    const int N = 20000;
    const auto Make = [](int i, int Sign) {
        if (i % 3 == 0)
            ImgList->Add<TIENewLine>();
        else
            ImgList->Add<TIELine>(Sign * i, Sign * i, Sign * i, Sign * i, Sign > 0 ? 1 : 2);
    };
    for (int Cut : {1, 2, 3, 2000, 2047, 2048, 2049, 19998, 19999, 0}) {
        delete ImgList;
        ImgList = new TImgList;
        const auto Pic = std::make_shared<TPicture>();
        Add<TIEImage>(0, 0, 1, 1, Pic);
        for (int i = 1; i < N; ++i) Make(i, 1);
        ImgList->DeleteFrom(Cut);
        EXPECT_EQ(ImgList->Count(), Cut);
        EXPECT_EQ(Pic.use_count(), Cut > 0 ? 2 : 1) << Cut;
        for (int i = Cut; i < N; ++i) Make(i, -1);
        ASSERT_EQ(ImgList->Count(), N);
        int Wrong = 0;
        for (int i = 1; i < N; ++i) {
            const TImgElem* E = (*ImgList)[i];
            const auto* L = dynamic_cast<const TIELine*>(E);
            const int Want = i < Cut ? i : -i;
            if (i % 3 == 0 ? !dynamic_cast<const TIENewLine*>(E)
                           : !L || L->X1 != Want || L->Y2() != Want || L->LineWidth() != (i < Cut ? 1 : 2))
                ++Wrong;
        }
        EXPECT_EQ(Wrong, 0) << "cut at " << Cut;
    }
}

// A text of up to 15 bytes is kept in place and a longer one on the heap;
// each length on either side of that limit, and a change from one kind to
// the other (an aligned line loses its trailing blanks), must give back the
// same bytes.
TEST(PackedText, KeepsEveryLengthAcrossTheInPlaceLimit)
{
    const std::string Texts[] = {"", "a", std::string(15, 'b'), std::string(16, 'c'), "Привет, мир", std::string(300, 'd')};
    for (const std::string& A : Texts) {
        TPackedText T(A);
        EXPECT_EQ(T.View(), A);
        for (const std::string& B : Texts) {
            T.Assign(B);
            EXPECT_EQ(T.String(), B) << A.size() << " -> " << B.size();
        }
        T.Assign(T.View().substr(0, T.View().size() / 2)); // from its own bytes
        EXPECT_EQ(T.View(), std::string(150, 'd'));
    }
}

// ---- one page ----------------------------------------------------------------

// The rules of consecutive table rows (each row's bar starts on the row
// rule where the last one ends) are drawn as one bar with the same pixels;
// rules that do not continue one another, differ in thickness or share the
// page with a picture are drawn each as it stands.
TEST_F(ImgElems, ContinuingVerticalRulesOfAPageAreDrawnAsOneBar)
{
    // Each entry of a page adds one element to it.
    using TMake = std::function<void()>;
    struct Case {
        const char* What;
        std::vector<TMake> Page;
        const char* Drawn;
    };
    const auto Line = [](int X1, int Y1, int X2, int Y2, int W) -> TMake {
        return [=] { Add<TIELine>(X1, Y1, X2, Y2, W); };
    };
    const auto Row = [&](int Y0, int Y1) { return Line(100, Y0, 100, Y1, 6); };
    const TMake Text = [] { Add<TIEImgStr>(0, 0, "a"); };
    const TMake Picture = [] { Add<TIEImage>(0, 0, 10, 10, std::make_shared<TPicture>()); };
    const Case Cases[] = {
        {"three rows, text between", {Row(0, 50), Text, Row(44, 90), Row(84, 130)}, "R 100,0,106,130 a"},
        {"two columns", {Row(0, 50), Line(200, 0, 200, 50, 6), Row(44, 90), Line(200, 44, 200, 90, 6)},
         "R 100,0,106,90 R 200,0,206,90"},
        {"a gap", {Row(0, 50), Row(60, 90)}, "R 100,0,106,50 R 100,60,106,90"},
        {"another thickness", {Row(0, 50), Line(100, 44, 100, 90, 2)}, "R 100,0,106,50 R 100,44,102,90"},
        {"horizontal rules stay", {Line(0, 50, 100, 50, 6), Line(0, 90, 100, 90, 6)},
         "R 0,50,100,56 R 0,90,100,96"},
        {"a picture on the page", {Row(0, 50), Picture, Row(44, 90)}, "R 100,0,106,50 R 100,44,106,90"},
    };
    for (const Case& C : Cases) {
        delete ImgList;
        ImgList = new TImgList;
        Add<TIENewPage>(1);
        for (const TMake& Make : C.Page) Make();
        Add<TIENewPage>(2);
        Row(0, 50)();
        Log.clear();
        ShowPage(1, &Cnv);
        EXPECT_EQ(Joined(Log), C.Drawn) << C.What;
    }
}

TEST_F(ImgElems, ShowPageReplaysEarlierFontsAndDrawsOnlyItsPage)
{
    Add<TIEChgFnt>("Arial", 10, 0); // before the first marker
    Add<TIENewPage>(1);
    Add<TIEImgStr>(0, 0, "a1");
    Add<TIEChgFntB>();
    Add<TIEImgStr>(0, 0, "a2");
    Add<TIENewPage>(2);
    Add<TIEChgFntZ>(14);
    Add<TIEImgStr>(0, 0, "b1");
    Add<TIENewPage>(3);
    Add<TIEChgFntI>();
    Add<TIEImgStr>(0, 0, "c1");
    Add<TIEChgFnt>("Courier New", 8, 0);
    Cnv.WithFont = true;
    struct Case {
        int Page;
        const char* Drawn;
    } Cases[] = {
        {1, "a1{Arial,10} a2{Arial,10,B}"},
        {2, "b1{Arial,14,B}"}, // bold from page 1 carries over
        {3, "c1{Arial,14,B,I}"},
        {0, ""},
        {4, ""},
        {-1, ""},
    };
    for (const Case& C : Cases) {
        Log.clear();
        Cnv.Font().SetName("Times New Roman");
        Cnv.Font().SetStyle(0);
        ShowPage(C.Page, &Cnv);
        EXPECT_EQ(Joined(Log), C.Drawn) << "page " << C.Page;
        EXPECT_EQ(DrawCanvas, &Cnv);
    }
    // A page that does not exist leaves every font change of the list applied.
    EXPECT_EQ(Cnv.Font().Name(), "Courier New");
    EXPECT_EQ(Cnv.Font().Size(), 8);
}

TEST_F(ImgElems, ShowPageScalesToTheCanvas)
{
    Pages(1);
    Cnv.WithPos = true;
    PxStretch = {0.16, 0.16};
    ShowPage(1, &Cnv);
    EXPECT_EQ(Joined(Log), "p1@16,32");
    delete ImgList;
    ImgList = nullptr;
    Log.clear();
    ShowPage(1, &Cnv); // no list: nothing
    EXPECT_TRUE(Log.empty());
}

// ---- printing ----------------------------------------------------------------

TEST_F(ImgElems, PrintAllBreaksBeforeEveryLaterPageAndTurnsEachSheet)
{
    Add<TIEChgFnt>("Arial", 10, 0);
    Pages(3, "LPL");
    TRecPrinter Prn;
    Printer = &Prn;
    PrintAll(&Prn);
    EXPECT_EQ(Prn.Job(), "begin:L p1 new:P p2 new:L p3 end");
    EXPECT_EQ(Prn.Title, "Database Report");
}

TEST_F(ImgElems, PrintSelectsSortsAndFiltersPages)
{
    struct Case {
        const char* Range;
        TPageRangeFilter Filter;
        int PageCount;
        const char* Job; // "" : nothing begun
    } Cases[] = {
        {"1,3", prfAll, 4, "begin:P p1 new:P p3 end"},
        {"2-4", prfOdd, 4, "begin:P p3 end"},
        {"2-4", prfEven, 4, "begin:P p2 new:P p4 end"},
        {"3 1", prfAll, 4, "begin:P p1 new:P p3 end"},      // printed in ascending order
        {"1,1", prfAll, 4, "begin:P p1 end"},               // once
        {"1,1,3", prfAll, 4, "begin:P p1 new:P p3 end"},    // a repeat does not hide page 3
        {"3,2-4", prfAll, 4, "begin:P p2 new:P p3 new:P p4 end"},
        {"0,2", prfAll, 4, "begin:P p2 end"},               // no page 0 to wait for
        {"5-3", prfAll, 6, "begin:P p5 end"},               // a backward range is its first page
        // overlapping and unordered ranges: each page once, ascending
        {"4-6,1-2,2-4", prfEven, 6, "begin:P p2 new:P p4 new:P p6 end"},
        {"3-5,1-4,5", prfAll, 5, "begin:P p1 new:P p2 new:P p3 new:P p4 new:P p5 end"},
        {"1 3-5, 9", prfAll, 6, "begin:P p1 new:P p3 new:P p4 new:P p5 end"},
        {"", prfEven, 5, "begin:P p2 new:P p4 end"},        // no sheet after the last page
        {"", prfOdd, 5, "begin:P p1 new:P p3 new:P p5 end"},
        {"", prfAll, 2, "begin:P p1 new:P p2 end"},
        {"9", prfAll, 3, "begin:P end"},                    // an empty document
        {"2", prfOdd, 3, "begin:P end"},
        {"1-2000000000", prfAll, 3, "begin:P p1 new:P p2 new:P p3 end"}, // cut at the last page
        {"1,x", prfAll, 3, ""},
        {"1-", prfAll, 3, ""},
        {"1,,2", prfAll, 3, ""},
        {"-1", prfAll, 3, ""},
        {"99999999999", prfAll, 3, ""}, // too large for a number
    };
    for (const Case& C : Cases) {
        delete ImgList;
        ImgList = new TImgList;
        Pages(C.PageCount);
        TRecPrinter Prn;
        Printer = &Prn;
        Print(&Prn, C.Range, C.Filter);
        EXPECT_EQ(Prn.Job(), C.Job) << "range \"" << C.Range << "\" filter " << C.Filter;

        // The selection helper agrees with what was printed.
        std::string Selected;
        try {
            for (int P : SelectPages(C.Range, C.Filter, C.PageCount))
                Selected += (Selected.empty() ? "" : " ") + ("p" + std::to_string(P));
        } catch (const Exception& E) {
            Selected = E.what();
        }
        std::string Printed;
        for (const std::string& E : Prn.Log)
            if (E[0] == 'p') Printed += (Printed.empty() ? "" : " ") + E;
        if (*C.Job)
            EXPECT_EQ(Selected, Printed) << "range \"" << C.Range << "\"";
        else
            EXPECT_NE(Selected.find("Number expected"), std::string::npos) << Selected;
    }
}

TEST_F(ImgElems, SkippedPagesStillChangeTheFont)
{
    Add<TIEChgFnt>("Arial", 10, 0);
    Add<TIENewPage>(1);
    Add<TIEImgStr>(0, 0, "p1");
    Add<TIENewPage>(2);
    Add<TIEChgFnt>("Times New Roman", 12, fsItalic);
    Add<TIEImgStr>(0, 0, "p2");
    Add<TIENewPage>(3);
    Add<TIEImgStr>(0, 0, "p3");
    TRecPrinter Prn;
    Printer = &Prn;
    Prn.Cnv.WithFont = true;
    Print(&Prn, "3", prfAll);
    EXPECT_EQ(Prn.Job(), "begin:P p3{Times New Roman,12,I} end");
}

TEST_F(ImgElems, SelectionTurnsEachPrintedSheet)
{
    Pages(4, "PLLP");
    TRecPrinter Prn;
    Printer = &Prn;
    Print(&Prn, "2,4", prfAll);
    EXPECT_EQ(Prn.Job(), "begin:L p2 new:P p4 end");
}

TEST_F(ImgElems, SelectionGoesPastPage255)
{
    Pages(300);
    struct Case {
        const char* Range;
        size_t Sheets;
        const char *First, *Last;
    } Cases[] = {{"256-300", 45, "p256", "p300"}, {"300", 1, "p300", "p300"}, {"", 300, "p1", "p300"}};
    for (const Case& C : Cases) {
        TRecPrinter Prn;
        Printer = &Prn;
        Print(&Prn, C.Range, prfAll);
        std::vector<std::string> Texts;
        for (const std::string& E : Prn.Log)
            if (E[0] == 'p') Texts.push_back(E);
        ASSERT_EQ(Texts.size(), C.Sheets) << C.Range;
        EXPECT_EQ(Texts.front(), C.First);
        EXPECT_EQ(Texts.back(), C.Last);
        EXPECT_EQ(Prn.Log.back(), "end");
    }
}

TEST_F(ImgElems, ErrorAfterBeginAbortsTheJob)
{
    Pages(3);
    TRecPrinter A;
    A.FailOnNewPage = true;
    Printer = &A;
    EXPECT_THROW(PrintAll(&A), Exception); // PrintAll lets the error through
    EXPECT_EQ(A.Job(), "begin:P p1 abort");

    TRecPrinter B;
    B.FailOnNewPage = true;
    Printer = &B;
    Print(&B, "1-3", prfAll); // Print swallows it
    EXPECT_EQ(B.Job(), "begin:P p1 abort");

    TRecPrinter C;
    C.FailOnNewPage = true;
    EXPECT_THROW(PrintPages(&C, "", prfOdd), Exception);
    EXPECT_EQ(C.Job(), "begin:P p1 abort");
}

TEST_F(ImgElems, RangeTextLeavesTheReportScanAsItWas)
{
    const std::string Script = "\\b Hello";
    ScanInit(Script.c_str());
    ScanPos = 3;
    Pages(2);
    TRecPrinter Prn;
    for (const char* Range : {"1,x", "2"}) {
        Print(&Prn, Range, prfAll);
        EXPECT_EQ(ScanText, Script.c_str()) << Range;
        EXPECT_EQ(ScanPos, 3) << Range;
    }
    ScanInit(nullptr);
}

TEST_F(ImgElems, NothingToPrintWithoutListOrPrinter)
{
    TRecPrinter Prn;
    Print(nullptr, "1", prfAll);
    PrintAll(nullptr);
    delete ImgList;
    ImgList = nullptr;
    Print(&Prn, "", prfAll);
    PrintAll(&Prn);
    EXPECT_EQ(Prn.Job(), "");
}

} // namespace
