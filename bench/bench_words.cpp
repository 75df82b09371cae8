// The floor under the layout: reads an image list dump (quillet
// --dump-images) and measures each distinct text in its font once with the
// printer's font metrics, as the layout measures text. Run under callgrind
// with --toggle-collect=MeasureEach to count the instructions of the measuring
// alone, and the layout with --toggle-collect='quillet::TReportRun::Run*',
// to compare the two. With --canvas it measures as the layout does, through
// the canvas (which shapes most texts itself and keeps their widths), rather
// than through QFontMetrics.
//
//   quillet REPORT --db DB --dump-images | bench_words [--dpi 600] [--canvas]
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "canvas.h"
#include "qstrings.h"
#include "qtcanvas.h"

using namespace quillet;

namespace {

struct TFontKey {
    std::string Name;
    int Size = 10;
    TFontStyles Style = 0;
    auto Tie() const { return std::tie(Name, Size, Style); }
    bool operator<(const TFontKey& O) const { return Tie() < O.Tie(); }
};

// The texts of the dump by the font they were set in, each once.
std::set<std::pair<TFontKey, std::string>> ReadTexts(std::istream& In)
{
    std::set<std::pair<TFontKey, std::string>> Texts;
    TFontKey Font;
    std::string L;
    while (std::getline(In, L)) {
        if (L.rfind("TIEChgFnt(", 0) == 0) {
            const size_t Comma = L.rfind(", ");
            Font.Name = L.substr(10, Comma - 10);
            Font.Size = std::atoi(L.c_str() + Comma + 2);
            Font.Style = 0;
        } else if (L == "TIEChgFntB") {
            Font.Style |= fsBold;
        } else if (L == "TIEChgFntI") {
            Font.Style |= fsItalic;
        } else if (L == "TIEChgFntN") {
            Font.Style = 0;
        } else if (L.rfind("TIEImgStr(", 0) == 0) {
            const size_t From = L.find("str: '");
            if (From != std::string::npos && L.size() >= From + 8)
                Texts.insert({Font, L.substr(From + 6, L.size() - From - 8)});
        }
    }
    return Texts;
}

// Kept out of line, so that callgrind can count it alone.
__attribute__((noinline)) long long MeasureEach(const std::set<std::pair<TFontKey, std::string>>& Texts, int Dpi,
                                                bool Canvas)
{
    if (Canvas) {
        TQtCanvas C(Dpi);
        long long Sum = 0;
        for (const auto& [Key, Text] : Texts) {
            C.Font().SetName(Key.Name);
            C.Font().SetSize(Key.Size);
            C.Font().SetStyle(Key.Style);
            Sum += C.TextWidth(Text);
        }
        return Sum;
    }
    QImage Device(1, 1, QImage::Format_RGB32);
    const int DotsPerMetre = static_cast<int>(Dpi / 0.0254 + 0.5);
    Device.setDotsPerMeterX(DotsPerMetre);
    Device.setDotsPerMeterY(DotsPerMetre);
    long long Sum = 0;
    const TFontKey* Last = nullptr;
    std::optional<QFontMetrics> Metrics;
    for (const auto& [Key, Text] : Texts) {
        if (!Last || Key < *Last || *Last < Key) {
            QFont F(FromEngine(Key.Name));
            F.setPointSize(Key.Size);
            F.setBold(Key.Style & fsBold);
            F.setItalic(Key.Style & fsItalic);
            F.setHintingPreference(QFont::PreferNoHinting);
            Metrics.emplace(F, &Device);
            Last = &Key;
        }
        Sum += Metrics->horizontalAdvance(FromEngine(Text));
    }
    return Sum;
}

} // namespace

int main(int argc, char** argv)
{
    int Dpi = 600;
    bool Canvas = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dpi") && i + 1 < argc) {
            Dpi = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--canvas")) {
            Canvas = true;
        } else {
            std::fprintf(stderr, "usage: quillet REPORT --dump-images | bench_words [--dpi 600] [--canvas]\n");
            return 1;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication App(argc, argv);
    const auto Texts = ReadTexts(std::cin);
    const auto Start = std::chrono::steady_clock::now();
    const long long Sum = MeasureEach(Texts, Dpi, Canvas);
    const double Secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%zu distinct texts measured once in %.3f s (widths add up to %lld px)\n", Texts.size(), Secs, Sum);
    return 0;
}
