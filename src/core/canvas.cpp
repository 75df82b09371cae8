// The process-wide printer, installed by the host (or by the command line),
// and the stand-in picture reader of canvases that draw nothing.
#include "canvas.h"

#include <fstream>

#include "diagnostics.h"

namespace quillet {

TPrinter* Printer = nullptr;

void PictureError(const TPicture& Source, const std::string& Reason, const char* ReasonRu)
{
    const bool Ru = DlgLang == 1;
    std::string S = Ru ? std::string("Не удаётся прочитать картинку '") : std::string("Cannot read the picture '");
    S += Source.Name + "'";
    if (!Source.Path.empty() && Source.Path != Source.Name) S += " (" + Source.Path + ")";
    S += ": " + (Ru && ReasonRu ? std::string(ReasonRu) : Reason);
    throw Exception(S);
}

std::shared_ptr<const TPicture> TCanvas::LoadPicture(const TPicture& Source)
{
    if (!Source.Path.empty()) {
        std::ifstream F(Source.Path, std::ios::binary);
        if (!F || F.peek() == std::ifstream::traits_type::eof())
            PictureError(Source, "no such file, or it cannot be read, or it is empty",
                         "нет такого файла, он не читается или пуст");
    } else if (Source.Data.empty()) {
        PictureError(Source, "no data", "нет данных");
    }
    auto P = std::make_shared<TPicture>(Source);
    P->WidthMm = 50;
    P->HeightMm = 25;
    return P;
}

} // namespace quillet
