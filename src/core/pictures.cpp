// Pictures in the flow of a report: the \Image element reads its picture
// through the layout canvas once per source, sizes it in pixels and places it
// on the current line the way a text fragment is placed.
#include "pictures.h"

#include <cmath>

#include "diagnostics.h"
#include "handlers.h"
#include "parser.h"
#include "queries.h"
#include "scanner.h"

namespace quillet {

namespace {

// Whether a field's bytes are a picture rather than the name of its file:
// PNG, JPEG and GIF data hold NUL bytes or open with their signatures, SVG
// with its markup.
bool LooksLikeData(const std::string& B)
{
    if (B.find('\0') != std::string::npos) return true;
    const size_t First = B.find_first_not_of(" \t\r\n");
    if (First != std::string::npos && B[First] == '<') return true;
    return B.rfind("\x89PNG", 0) == 0 || B.rfind("\xFF\xD8", 0) == 0 || B.rfind("GIF8", 0) == 0;
}

std::string Resolved(const std::string& Folder, const std::string& Name)
{
    if (Name.empty() || Name[0] == '/' || Folder.empty()) return Name;
    return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

int Rounded(long double Px)
{
    if (!(Px < 1e9L)) return 1000000000;
    return Px < 1 ? 1 : static_cast<int>(std::llround(Px));
}

} // namespace

bool TImage::Source(TPicture& P)
{
    if (!Value) {
        P.Name = FileName;
        P.Path = Resolved(Folder, FileName);
        return true;
    }
    TVariable* V = Value->Element();
    if (!V) return false;
    std::string Bytes;
    if (auto* F = dynamic_cast<TSQLVar*>(V)) {
        P.Name = "%" + (F->Query && F->FieldIndex < static_cast<int>(F->Query->FieldNames.size())
                            ? F->Query->FieldNames[static_cast<size_t>(F->FieldIndex)]
                            : std::string());
        if (F->Query && F->Query->Qry && F->Query->Qry->Active() && !F->Query->Qry->Eof())
            Bytes = F->Query->Qry->FieldBytes(F->FieldIndex);
    } else {
        bool More = false;
        V->GetData(More, Bytes);
        P.Name = Bytes;
    }
    if (Bytes.empty()) return false;
    if (LooksLikeData(Bytes)) {
        P.Data = std::move(Bytes);
    } else {
        P.Name = Bytes;
        P.Path = Resolved(Folder, Bytes);
    }
    return true;
}

bool TImage::Exec()
{
    TPicture Src;
    if (!Source(Src)) return true;
    const std::string Key = Src.Path.empty() ? "data:" + Src.Data : "file:" + Src.Path;
    std::shared_ptr<const TPicture>& Pic = FRead[Key];
    if (!Pic) Pic = LayoutCanvas->LoadPicture(Src);

    // The size in pixels; a side left 0 follows the picture's aspect ratio.
    int W = Width, H = Height;
    const long double Aspect = static_cast<long double>(Pic->HeightMm) / Pic->WidthMm;
    if (W == 0 && H == 0) {
        W = Rounded(Pic->WidthMm * static_cast<long double>(PxPerMm.X));
        H = Rounded(Pic->HeightMm * static_cast<long double>(PxPerMm.Y));
    } else if (H == 0) {
        H = Rounded(W * Aspect * PxPerMm.Y / PxPerMm.X);
    } else if (W == 0) {
        W = Rounded(H / Aspect * PxPerMm.X / PxPerMm.Y);
    }

    if (CurPos.X < TextArea.Left) CurPos.X = TextArea.Left;
    if (CurPos.Y < TextArea.Top) CurPos.Y = TextArea.Top;
    // Like a word: what does not fit after the line's content starts a line.
    if (CurPos.X > TextArea.Left && static_cast<long long>(CurPos.X) + W > TextArea.Right) DoNewLine();
    PlaceOnLine(H);
    ImgList->Add<TIEImage>(CurPos.X, CurPos.Y, W, H, Pic);
    CurPos.X = MovePx(CurPos.X, W);
    return true;
}

// Image := "Image" ( "'" file "'" | value ) width height     (whole millimetres)
void Image()
{
    auto E = std::make_unique<TImage>();
    E->Parent = PrgBlockCur;
    int Start = 0;
    if (TestQuoted(E->FileName, Start)) {
        if (E->FileName.empty()) ErrMsg(etExpected, DlgLang == 1 ? std::string("имя файла") : "a file name");
    } else {
        E->Value.reset(IkParser::Expr(PrgBlockCur));
    }
    E->Width = MmToPxX(ExpectNumber());
    E->Height = MmToPxY(ExpectNumber());
    if (RepComponent) E->Folder = RepComponent->BaseFolder();
    AddElem(E.release());
}

} // namespace quillet
