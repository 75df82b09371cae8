// libFuzzer target: text through the canvas into a PDF file. The input's
// first bytes choose a face (among those with TrueType, PostScript and CJK
// outlines), a size and a style; the rest are lines of text, each measured
// and drawn with a bar under it, eight to a page, and the file is finished.
// The writer shapes, subsets fonts, maps glyphs back to text and writes Type 3
// fonts from what arbitrary text makes of it.
#include <QGuiApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "qtcanvas.h"

using namespace quillet;

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Lives as long as the process: every input draws with its fonts.
    static QGuiApplication App(*Argc, *Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 3) return 0;
    static const char* const Faces[] = {"Arial", "Times New Roman", "Courier New", "Nimbus Sans", "DejaVu Sans",
                                        "Droid Sans Fallback"};
    TQtCanvas Canvas(300);
    Canvas.Font().SetName(Faces[Data[0] % 6]);
    Canvas.Font().SetSize(1 + Data[1] % 72);
    Canvas.Font().SetStyle(Data[2] & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
    const std::string Text(reinterpret_cast<const char*>(Data) + 3, Size - 3);

    TPdfWriter Pdf(300);
    if (!Pdf.open(QStringLiteral("/dev/null"))) return 0;
    Pdf.setTitle(QString::fromUtf8(Text.data(), static_cast<qsizetype>(std::min<size_t>(Text.size(), 64))));
    Canvas.setPdf(&Pdf);
    int Line = 0;
    for (size_t From = 0; From <= Text.size();) {
        size_t To = Text.find('\n', From);
        if (To == std::string::npos) To = Text.size();
        const std::string S = Text.substr(From, To - From);
        if (Line % 8 == 0) Pdf.newPage(QSizeF(595, 842), QPointF(14, 14));
        const int Y = 100 + (Line % 8) * 300;
        const int W = Canvas.TextWidth(S);
        Canvas.TextOut(50, Y, S);
        Canvas.FillRect(50, Y + Canvas.TextHeight(S), 50 + (W > 0 ? W % 3000 : 1), Y + Canvas.TextHeight(S) + 3);
        ++Line;
        From = To + 1;
    }
    Canvas.setPdf(nullptr);
    Pdf.finish();
    return 0;
}
