// Pictures: where \Image places a picture and how big, the pictures that
// cannot be read, pictures from a BLOB field, and the PDF that shows one
// picture on 500 pages holding it once.
//
// Layouts run on the small page of the text tests (254 dpi, 10 pixels a
// millimetre; body x 100..300, y 100..500; a line of size 10 is 20 pixels).
// The fixed-metrics canvas reads no picture: it checks that the file can be
// read and takes every picture as 50 x 25 mm.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "layout_fixture.h"
#include "parser.h"
#include "qtcanvas.h"
#include "run.h"
#include "shell.h"

using namespace quillet;

using layout_fixture::RunLayout;
using Lines = std::vector<std::string>;

namespace {

const std::string SmallPage = "\\Page{\\PSize 60 40 \\LMargin 10 \\RMargin 10 \\TMargin 10 \\BMargin 10}";

// A folder of sample pictures for the whole file: a 30 x 90 pixel PNG (at
// 96 dpi, 7.9375 x 23.8125 mm), an SVG of 96 x 48 CSS pixels (25.4 x 12.7
// mm) and a text file that is no picture.
class Pictures : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        QImage Tall(30, 90, QImage::Format_RGB32);
        Tall.fill(QColor(200, 30, 30));
        Tall.setDotsPerMeterX(3780); // 96 dpi
        Tall.setDotsPerMeterY(3780);
        ASSERT_TRUE(Tall.save(Path("tall.png")));
        std::ofstream(Path("wide.svg").toStdString())
            << "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='48'><rect width='96' height='48' fill='navy'/></svg>";
        std::ofstream(Path("notes.txt").toStdString()) << "not a picture";
    }
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
    }
    static QString Path(const char* Name) { return Dir->filePath(QString::fromLatin1(Name)); }
    static std::string File(const char* Name) { return Path(Name).toStdString(); }

    static QTemporaryDir* Dir;
};

QTemporaryDir* Pictures::Dir = nullptr;

std::string Img(int X, int Y, int W, int H, const std::string& Name)
{
    return "TIEImage(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(W) + ", " +
           std::to_string(H) + ", '" + Name + "')";
}

std::string Str(int X, int Y, const std::string& S)
{
    return "TIEImgStr(x:" + std::to_string(X) + ", y:" + std::to_string(Y) + ", str: '" + S + "')";
}

// The dump after the default font and the first page start.
Lines BodyOf(const layout_fixture::TLayoutRun& R)
{
    return R.Images.size() < 2 ? R.Images : Lines(R.Images.begin() + 2, R.Images.end());
}

// A script run with a canvas of Qt, which reads the pictures themselves.
struct TQtRun {
    Lines Images;
    Lines Messages;
};

TQtRun RunOnQtCanvas(const std::string& ScriptUtf8, TReportHost* Host)
{
    TQtRun R;
    static TReportRun Run;
    static TQtCanvas Canvas(254);
    Run.SetScript(ScriptUtf8);
    TReportRun::Reset();
    TMessageSink Old = SetMessageSink([](const std::string&) {});
    const TRunResult Result = Run.Run(&Canvas, Host);
    SetMessageSink(Old);
    for (const std::string& M : Result.Messages) R.Messages.push_back(layout_fixture::ToUtf8(M));
    layout_fixture::TLineList List;
    TReportRun::DumpImages(&List);
    R.Images = Lines(List.Lines.begin() + std::min<size_t>(2, List.Lines.size()), List.Lines.end());
    return R;
}

} // namespace

// A picture stands on the line like a word: the line's bottom is that of its
// tallest item, a picture that does not fit after the line's content starts
// a new line, one that does not fit on the page starts a new page, and
// alignment moves it with the text.
TEST_F(Pictures, PlacesAPictureLikeAWord)
{
    const std::string P = File("tall.png");
    const std::string Q = "'" + P + "'";
    struct {
        const char* Name;
        std::string Script;
        Lines Expected;
    } Cases[] = {
        // 10 mm wide, the height from the stand-in's 2:1.
        {"width only", "\\Image " + Q + " 10 0", {Img(100, 100, 100, 50, P)}},
        {"height only", "\\Image " + Q + " 0 5", {Img(100, 100, 100, 50, P)}},
        {"both", "\\Image " + Q + " 3 7", {Img(100, 100, 30, 70, P)}},
        // Its natural size, 500 px wide: wider than the body, it stands
        // alone at the line's start rather than breaking before itself.
        {"natural size", "\\Image " + Q + " 0 0", {Img(100, 100, 500, 250, P)}},
        // The text before it moves down to the picture's bottom, 150.
        {"after text", "ab \\Image " + Q + " 10 0 cd",
         {Str(100, 130, "ab "), Img(130, 100, 100, 50, P), Str(230, 130, "cd")}},
        // 15 characters reach x 250: 100 more do not fit before 300.
        {"breaks the line", "abcdefghijklmno \\Image " + Q + " 10 0",
         {Str(100, 100, "abcdefghijklmno "), "TIENewLine", Img(100, 120, 100, 50, P)}},
        {"right", "\\RIGHT{\\Image " + Q + " 10 0}", {Img(200, 100, 100, 50, P)}},
        {"centre", "\\CENTER{ab\\Image " + Q + " 10 0}", {Str(140, 130, "ab"), Img(160, 100, 100, 50, P)}},
    };
    for (auto& C : Cases) {
        const auto R = RunLayout(SmallPage + C.Script, 254);
        EXPECT_TRUE(R.Messages.empty()) << C.Name << ": " << (R.Messages.empty() ? "" : R.Messages[0]);
        EXPECT_EQ(BodyOf(R), C.Expected) << C.Name;
    }
    // 19 lines end at y 480; 5 mm more would pass the foot at 500, so the
    // picture opens page 2.
    std::string Full;
    for (int i = 0; i < 19; ++i) Full += "x\\/ ";
    const Lines Body = BodyOf(RunLayout(SmallPage + Full + "\\Image " + Q + " 10 5", 254));
    ASSERT_GE(Body.size(), 3u);
    EXPECT_EQ(Lines(Body.end() - 3, Body.end()), (Lines{"TIENewPage(2)", "TIEChgFnt(Arial, 10)", Img(100, 100, 100, 50, P)}));
}

// A picture that cannot be read stops the run with a message naming it, with
// either canvas; so does a file that holds no picture, for a canvas that
// reads pictures.
TEST_F(Pictures, UnreadablePictureIsAnErrorNamingIt)
{
    const std::string Missing = File("missing.png");
    const auto R = RunLayout("a \\Image '" + Missing + "' 10 0 b", 254);
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0], "Cannot read the picture '" + Missing + "': no such file, or it cannot be read, or it is empty");

    layout_fixture::TNullHost Host;
    struct {
        std::string Name;
        std::string Reason;
    } Cases[] = {
        {Missing, "no such file"},
        {File("notes.txt"), "not a PNG, JPEG or SVG picture"},
        {Dir->path().toStdString(), "the file cannot be read: file to open is a directory"},
    };
    for (const auto& C : Cases) {
        const TQtRun Q = RunOnQtCanvas("a \\Image '" + C.Name + "' 10 0 b", &Host);
        ASSERT_EQ(Q.Messages.size(), 1u) << C.Name;
        EXPECT_EQ(Q.Messages[0].substr(0, Q.Messages[0].find(": ", 26)), "Cannot read the picture '" + C.Name + "'");
        EXPECT_NE(Q.Messages[0].find(C.Reason), std::string::npos) << Q.Messages[0];
        // What came before the picture is kept (on A4 with 20 mm margins).
        EXPECT_EQ(Q.Images.back(), Str(200, 200, "a ")) << C.Name;
    }
}

// Read by Qt, a picture keeps its own aspect ratio (the PNG is three times as
// tall as wide, the SVG twice as wide as tall) and its natural size.
TEST_F(Pictures, QtReadsSizesOfPngAndSvg)
{
    layout_fixture::TNullHost Host;
    const std::string Png = File("tall.png"), Svg = File("wide.svg");
    const TQtRun R = RunOnQtCanvas("\\Image '" + Png + "' 10 0 \\Image '" + Svg + "' 0 10 \\/ \\Image '" + Svg + "' 0 0", &Host);
    EXPECT_TRUE(R.Messages.empty()) << (R.Messages.empty() ? "" : R.Messages[0]);
    // On A4 with 20 mm margins: 10 mm is 100 px; the SVG's 25.4 x 12.7 mm
    // are 254 x 127 px; the second picture sits on the first one's bottom.
    EXPECT_EQ(R.Images, (Lines{Img(200, 200, 100, 300, Png), Img(300, 400, 200, 100, Svg), "TIENewLine",
                               Img(200, 500, 254, 127, Svg)}));
}

// \Image \%photo takes the picture from a BLOB field, byte for byte; an
// empty field shows nothing; a row that holds the same picture as an
// earlier one shows the same picture object.
TEST_F(Pictures, PictureFromABlobField)
{
    const QString DbFile = Path("photos.db");
    {
        const QString Conn = QUuid::createUuid().toString();
        {
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
            Db.setDatabaseName(DbFile);
            ASSERT_TRUE(Db.open());
            QSqlQuery Q(Db);
            ASSERT_TRUE(Q.exec("create table photos (id integer, photo blob)"));
            QFile F(Path("tall.png"));
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            const QByteArray Png = F.readAll();
            for (int Id : {1, 2, 3}) {
                ASSERT_TRUE(Q.prepare("insert into photos values (?, ?)"));
                Q.addBindValue(Id);
                Q.addBindValue(Id == 2 ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(Png));
                ASSERT_TRUE(Q.exec());
            }
        }
        QSqlDatabase::removeDatabase(Conn);
    }
    data_fixture::TDataHost Host;
    Host.Database = DbFile.toStdString();
    const TQtRun R = RunOnQtCanvas("\\Query q {select id, photo from photos order by id into id, photo}"
                                   "\\For q {\\%id: \\Image \\%photo 10 0 \\/}",
                                   &Host);
    EXPECT_TRUE(R.Messages.empty()) << (R.Messages.empty() ? "" : R.Messages[0]);
    // Pictures 100 x 300 px for rows 1 and 3, the same picture object for
    // both; none for row 2.
    std::vector<const TIEImage*> Shown;
    for (int i = 0; i < ImgList->Count(); ++i)
        if (auto* I = dynamic_cast<const TIEImage*>((*ImgList)[i])) Shown.push_back(I);
    ASSERT_EQ(Shown.size(), 2u);
    for (const TIEImage* I : Shown) EXPECT_EQ(Img(0, 0, I->W, I->H, I->Picture->Name), Img(0, 0, 100, 300, "%photo"));
    EXPECT_EQ(Shown[0]->Picture, Shown[1]->Picture);
}

// The command line reads a picture beside the script, whatever the working
// folder; a PDF showing it on each of 500 pages holds one image object.
TEST_F(Pictures, PdfHoldsAPictureShownOn500PagesOnce)
{
    const std::string Script = File("many.qrs");
    {
        std::ofstream F(Script);
        F << "\\Page{\\PageTop{\\Image 'tall.png' 5 0}}page\n";
        for (int P = 2; P <= 500; ++P) F << "\\NewPage page\n";
    }
    const std::string Pdf = File("many.pdf");
    ShellOutput("cd / && " + std::string(QUILLET_CLI) + " '" + Script + "' --pdf '" + Pdf + "' 2>&1");
    EXPECT_EQ(ShellOutput("pdfinfo '" + Pdf + "' | awk '/^Pages:/ {print $2}'"), "500\n");
    // pdfimages -list: a line for each use of an image, with the number of
    // the object that holds it.
    const std::string List = ShellOutput("pdfimages -list '" + Pdf + "' | tail -n +3 | awk '{print $3, $11}' | sort | uniq -c");
    EXPECT_EQ(List.substr(List.find_first_not_of(' ')), "500 image " + List.substr(List.rfind(' ') + 1)) << List;
    EXPECT_EQ(std::count(List.begin(), List.end(), '\n'), 1) << List;
}
