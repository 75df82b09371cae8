// Writes PDF 1.4 as the pages come: each page's contents compressed once it
// ends, the fonts (subsets of their TrueType outlines, glyph numbers kept as
// they are) and the tables that tie the objects together at the end.
#include "pdfwriter.h"

#include <QDateTime>
#include <QFile>
#include <QPainterPath>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace quillet {

namespace {

// ---- numbers and strings in the file's syntax ---------------------------------

// Up to Decimals places, without trailing zeros: coordinates are mostly
// whole device pixels, and the contents of a long report are mostly numbers.
void Num(std::string& S, double V, int Decimals = 4)
{
    char Buf[64];
    const double Scale = std::pow(10.0, Decimals);
    const double R = std::round(V * Scale) / Scale;
    if (!std::isfinite(R) || std::fabs(R) > 1e12) {
        S += '0';
        return;
    }
    if (R == std::trunc(R)) {
        const auto End = std::to_chars(Buf, Buf + sizeof Buf, static_cast<long long>(R)).ptr;
        S.append(Buf, End);
        return;
    }
    char* End = std::to_chars(Buf, Buf + sizeof Buf, R, std::chars_format::fixed, Decimals).ptr;
    while (End[-1] == '0') --End;
    if (End[-1] == '.') --End;
    S.append(Buf, End);
}

// A number as Qt's PDF engine writes its page matrix: the whole part, then
// nine decimals less one for each digit of it, cut rather than rounded. A
// bar edge that falls on half a pixel of a rendering then falls the same
// way as it did in the files Qt wrote.
void PageNum(std::string& S, double V)
{
    if (!std::isfinite(V) || std::fabs(V) >= 4e9) {
        S += '0';
        return;
    }
    if (V < 0) {
        S += '-';
        V = -V;
    }
    unsigned Whole = static_cast<unsigned>(V);
    long long Frac = static_cast<long long>((V - Whole) * 1000000000);
    if (Frac == 1000000000) {
        ++Whole;
        Frac = 0;
    }
    const std::string Digits = Whole ? std::to_string(Whole) : std::string("0");
    S += Digits;
    long long Fact = 100000000;
    if (Whole)
        for (size_t i = 0; i < Digits.size(); ++i) {
            Fact /= 10;
            Frac /= 10;
        }
    if (!Frac) return;
    S += '.';
    for (; Fact; Fact /= 10) S += static_cast<char>('0' + (Frac / Fact) % 10);
}

void Hex4(std::string& S, unsigned V)
{
    static const char Digits[] = "0123456789ABCDEF";
    S += Digits[(V >> 12) & 15];
    S += Digits[(V >> 8) & 15];
    S += Digits[(V >> 4) & 15];
    S += Digits[V & 15];
}

// UTF-16BE in hex with its byte order mark: how a text string holds any
// character.
std::string HexText(const QString& T)
{
    std::string S = "FEFF";
    for (QChar C : T) Hex4(S, C.unicode());
    return S;
}

// A name may hold only printable characters other than its delimiters.
std::string PdfName(const QString& Name)
{
    std::string S;
    for (QChar C : Name) {
        const ushort U = C.unicode();
        if (U > 32 && U < 127 && !std::strchr("()<>[]{}/%#", U)) S += static_cast<char>(U);
    }
    return S.empty() ? std::string("Font") : S;
}

// A fast compression: the level decides much of the time of writing a long
// report, and the contents of a table compress well at any level.
std::string Deflate(const std::string& In)
{
    uLongf Size = compressBound(static_cast<uLong>(In.size()));
    std::string Out(Size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(In.data()),
                  static_cast<uLong>(In.size()), Z_BEST_SPEED) != Z_OK)
        return std::string();
    Out.resize(Size);
    return Out;
}

// ---- TrueType tables -------------------------------------------------------------

unsigned U16(const QByteArray& T, qsizetype At)
{
    if (At < 0 || At + 2 > T.size()) return 0;
    return (static_cast<unsigned char>(T[At]) << 8) | static_cast<unsigned char>(T[At + 1]);
}
int S16(const QByteArray& T, qsizetype At) { return static_cast<int16_t>(U16(T, At)); }
uint32_t U32(const QByteArray& T, qsizetype At) { return (uint32_t(U16(T, At)) << 16) | U16(T, At + 2); }

void Put16(std::string& S, unsigned V)
{
    S += static_cast<char>((V >> 8) & 0xFF);
    S += static_cast<char>(V & 0xFF);
}
void Put32(std::string& S, uint32_t V)
{
    Put16(S, V >> 16);
    Put16(S, V & 0xFFFF);
}
void Set32(std::string& S, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>((V >> (24 - 8 * i)) & 0xFF);
}

uint32_t CheckSum(const std::string& S, size_t From, size_t Size)
{
    uint32_t Sum = 0;
    for (size_t i = 0; i < Size; i += 4) {
        uint32_t W = 0;
        for (size_t k = 0; k < 4; ++k)
            W = (W << 8) | (i + k < Size ? static_cast<unsigned char>(S[From + i + k]) : 0u);
        Sum += W;
    }
    return Sum;
}

// The bytes of one component of a composite glyph, by its flags: the flags
// and glyph number, the offsets (words or bytes) and the scale, if any.
uint32_t ComponentSize(unsigned Flags)
{
    return 4 + ((Flags & 1) ? 4 : 2) + ((Flags & 8) ? 2 : (Flags & 0x40) ? 4 : (Flags & 0x80) ? 8 : 0);
}

// Appends the glyph at From..To of Glyf without its hinting instructions:
// the subset leaves out the programs they call, and the text was laid out
// unhinted. Composite glyphs lose their instructions too.
void AppendUnhinted(std::string& Out, const QByteArray& Glyf, uint32_t From, uint32_t To)
{
    const char* G = Glyf.constData() + From;
    const uint32_t Size = To - From;
    if (Size < 10) {
        Out.append(G, Size);
        return;
    }
    const int Contours = S16(Glyf, From);
    if (Contours >= 0) {
        const uint32_t At = 10 + 2 * uint32_t(Contours);
        if (At + 2 > Size) {
            Out.append(G, Size);
            return;
        }
        const uint32_t Length = U16(Glyf, From + At);
        if (At + 2 + Length > Size) {
            Out.append(G, Size);
            return;
        }
        Out.append(G, At);
        Put16(Out, 0);
        Out.append(G + At + 2 + Length, Size - At - 2 - Length);
        return;
    }
    const size_t Start = Out.size();
    uint32_t At = 10;
    bool Instructions = false;
    for (;;) {
        if (At + 4 > Size) {
            Out.resize(Start);
            Out.append(G, Size);
            return;
        }
        const unsigned Flags = U16(Glyf, From + At);
        // Any component may announce them, as FreeType reads it.
        if (Flags & 0x100) Instructions = true;
        At += ComponentSize(Flags);
        if (!(Flags & 0x20)) break;
    }
    if (!Instructions || At > Size) {
        Out.append(G, Size);
        return;
    }
    Out.append(G, At);
    // The flag that announced them goes with them.
    for (uint32_t C = 10; C < At;) {
        const unsigned Flags = U16(Glyf, From + C);
        Out[Start + C] = static_cast<char>((Flags & ~0x100u) >> 8);
        C += ComponentSize(Flags);
    }
}

// The PostScript name from the name table, when it has one.
QString PostScriptName(const QByteArray& Name)
{
    const unsigned Count = U16(Name, 2);
    const unsigned Strings = U16(Name, 4);
    for (unsigned i = 0; i < Count; ++i) {
        const qsizetype R = 6 + 12 * qsizetype(i);
        const unsigned Platform = U16(Name, R), Id = U16(Name, R + 6);
        const unsigned Length = U16(Name, R + 8), Offset = U16(Name, R + 10);
        const qsizetype At = qsizetype(Strings) + Offset;
        if (Id != 6 || At + Length > Name.size()) continue;
        if (Platform == 3 || Platform == 0) {
            QString S;
            for (unsigned k = 0; k + 1 < Length; k += 2) S += QChar(static_cast<char16_t>(U16(Name, At + k)));
            return S;
        }
        if (Platform == 1) return QString::fromLatin1(Name.mid(At, Length));
    }
    return QString();
}

// A ToUnicode map: Entries are the codes (Digits hex digits each) with the
// characters they show, in blocks of at most a hundred, as the format asks.
std::string ToUnicodeMap(int Digits, const std::vector<std::pair<unsigned, QString>>& Entries)
{
    static const char Hex[] = "0123456789ABCDEF";
    auto Code = [&](std::string& S, unsigned V) {
        for (int d = Digits - 1; d >= 0; --d) S += Hex[(V >> (4 * d)) & 15];
    };
    std::string Map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<";
    Code(Map, 0);
    Map += "> <";
    Code(Map, ~0u);
    Map += ">\nendcodespacerange\n";
    for (size_t i = 0; i < Entries.size(); i += 100) {
        const size_t Count = std::min<size_t>(100, Entries.size() - i);
        Map += std::to_string(Count) + " beginbfchar\n";
        for (size_t k = i; k < i + Count; ++k) {
            Map += '<';
            Code(Map, Entries[k].first);
            Map += "> <";
            for (QChar C : Entries[k].second) Hex4(Map, C.unicode());
            Map += ">\n";
        }
        Map += "endbfchar\n";
    }
    Map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return Map;
}

std::atomic<uint64_t> NextSerial{1};

} // namespace

// One face: its metrics, the glyphs used of it and the characters they show.
struct TPdfWriter::TFont {
    QRawFont Raw;
    QByteArray Key;
    int Object = 0; // the Type0 font; 0 for a face written as Type 3 fonts
    int UnitsPerEm = 1000;
    unsigned GlyphCount = 0;
    // The styles the face has of its own (the font header's style bits).
    bool Bold = false, Italic = false;
    std::vector<uint16_t> Advances;
    std::vector<bool> Used;
    std::vector<QString> Unicode;
    // A face with no TrueType outlines (PostScript or CFF outlines) goes
    // into the file as Type 3 fonts of 256 glyphs each, drawn from its
    // outlines: the glyph's slice and code in it.
    bool Type3 = false;
    std::unordered_map<unsigned, std::pair<int, int>> Codes;
    struct TSlice {
        int Object = 0;
        std::vector<unsigned> Glyphs; // by code
    };
    std::vector<TSlice> Slices;
    std::unordered_map<unsigned, double> Type3Widths;

    // In thousandths of the size, as the widths are written.
    double Width(unsigned G)
    {
        if (Type3) {
            auto [It, New] = Type3Widths.try_emplace(G, 0.0);
            if (New) {
                // The face's own advance, at a size of a thousand pixels.
                QRawFont Design = Raw;
                Design.setPixelSize(1000);
                const QList<QPointF> A = Design.advancesForGlyphIndexes(QList<quint32>{G}, QRawFont::UseDesignMetrics);
                It->second = A.isEmpty() ? 0 : std::round(A.front().x() * 1000.0) / 1000.0;
            }
            return It->second;
        }
        const unsigned A = Advances.empty() ? 0 : Advances[std::min<size_t>(G, Advances.size() - 1)];
        return std::round(A * 1000000.0 / UnitsPerEm) / 1000.0;
    }
    void Use(unsigned G)
    {
        if (G < Used.size()) Used[G] = true;
    }
    // Whether G has its characters already; a glyph out of the face's range
    // takes none.
    bool IsMapped(unsigned G) const
    {
        if (Type3) return Type3Unicode.count(G) != 0;
        return G >= Unicode.size() || !Unicode[G].isEmpty();
    }
    void Map(unsigned G, const QString& S)
    {
        if (Type3) {
            if (!Type3Unicode.count(G)) Type3Unicode.emplace(G, S);
            return;
        }
        if (G < Unicode.size() && Unicode[G].isEmpty()) Unicode[G] = S;
    }
    std::unordered_map<unsigned, QString> Type3Unicode;
};

TPdfWriter::TPdfWriter(int Dpi) : FDpi(std::max(1, Dpi)), FDevice(1, 1, QImage::Format_RGB32), FSerial(NextSerial++)
{
    const int Dpm = qRound(FDpi / 0.0254);
    FDevice.setDotsPerMeterX(Dpm);
    FDevice.setDotsPerMeterY(Dpm);
}

TPdfWriter::~TPdfWriter()
{
    abandon();
}

bool TPdfWriter::open(const QString& FileName)
{
    abandon();
    FFile = std::fopen(QFile::encodeName(FileName).constData(), "wb");
    if (!FFile) return false;
    FFailed = false;
    FOffset = 0;
    // Catalog, page tree and resources are written last but named first.
    Write(std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    NewObject(); // 1: the catalog
    FPagesObject = NewObject();
    FResourcesObject = NewObject();
    return !FFailed;
}

void TPdfWriter::abandon()
{
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
}

int TPdfWriter::NewObject()
{
    FOffsets.push_back(0);
    return static_cast<int>(FOffsets.size());
}

void TPdfWriter::BeginObject(int Number)
{
    FOffsets[Number - 1] = FOffset;
    Write(std::to_string(Number) + " 0 obj\n");
}

void TPdfWriter::Write(const char* Data, size_t Size)
{
    if (!FFile || FFailed) return;
    if (std::fwrite(Data, 1, Size, FFile) != Size) FFailed = true;
    FOffset += Size;
}

void TPdfWriter::WriteStream(int Number, const std::string& Dict, const std::string& Data, bool Compress)
{
    const std::string Packed = Compress ? Deflate(Data) : std::string();
    const bool Packs = Compress && !Packed.empty();
    const std::string& Body = Packs ? Packed : Data;
    BeginObject(Number);
    Write("<<" + Dict + (Packs ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(Body.size()) +
          ">>\nstream\n");
    Write(Body);
    Write(std::string("\nendstream\nendobj\n"));
}

// ---- pages --------------------------------------------------------------------------

void TPdfWriter::newPage(const QSizeF& SizePt, const QPointF& OriginPt)
{
    EndPage();
    FPageOpen = true;
    FPageSize = SizePt;
    FPageOffset = QPointF();
    FContent.clear();
    FCurFont = -1;
    FCurSize = 0;
    FFillSet = false;
    // Device pixels, y downwards from the origin, to points, y upwards from
    // the page's lower-left corner.
    const double S = 72.0 / FDpi;
    FContent += "q ";
    PageNum(FContent, S);
    FContent += " 0 0 ";
    PageNum(FContent, -S);
    FContent += ' ';
    PageNum(FContent, OriginPt.x());
    FContent += ' ';
    PageNum(FContent, SizePt.height() - OriginPt.y());
    FContent += " cm\n";
}

void TPdfWriter::setOffset(qreal Dx, qreal Dy)
{
    const QPointF By = QPointF(Dx, Dy) - FPageOffset;
    if (!FPageOpen || By.isNull()) return;
    FContent += "1 0 0 1 ";
    Num(FContent, By.x());
    FContent += ' ';
    Num(FContent, By.y());
    FContent += " cm\n";
    FPageOffset = QPointF(Dx, Dy);
}

void TPdfWriter::EndPage()
{
    if (!FPageOpen || !FFile) return;
    FPageOpen = false;
    FContent += "Q\n";
    const int Contents = NewObject();
    WriteStream(Contents, std::string(), FContent, true);
    const int Page = NewObject();
    BeginObject(Page);
    std::string D = "<</Type /Page /Parent " + std::to_string(FPagesObject) + " 0 R /MediaBox [0 0 ";
    Num(D, FPageSize.width());
    D += ' ';
    Num(D, FPageSize.height());
    D += "] /Resources " + std::to_string(FResourcesObject) + " 0 R /Contents " + std::to_string(Contents) +
         " 0 R>>\nendobj\n";
    Write(D);
    FPages.push_back(Page);
    FContent.clear();
    // A long report's contents would otherwise keep the largest page's room.
    if (FContent.capacity() > (1u << 20)) FContent.shrink_to_fit();
}

void TPdfWriter::fillRect(const QRectF& R, QRgb Color)
{
    if (!FPageOpen || R.isEmpty()) return;
    Color &= 0xFFFFFF;
    if (!FFillSet || FCurFill != Color) {
        Num(FContent, qRed(Color) / 255.0, 3);
        FContent += ' ';
        Num(FContent, qGreen(Color) / 255.0, 3);
        FContent += ' ';
        Num(FContent, qBlue(Color) / 255.0, 3);
        FContent += " rg\n";
        FCurFill = Color;
        FFillSet = true;
    }
    Num(FContent, R.x());
    FContent += ' ';
    Num(FContent, R.y());
    FContent += ' ';
    Num(FContent, R.width());
    FContent += ' ';
    Num(FContent, R.height());
    FContent += " re f\n";
}

// ---- text ----------------------------------------------------------------------------

int TPdfWriter::FontOf(const QRawFont& F)
{
    for (const auto& [Raw, Index] : FRawFonts)
        if (Raw == F) return Index;
    // The sizes of one face share its font in the file: the face is told by
    // its header and name tables. A face without tables (PostScript
    // outlines, or the boxes Qt draws where no font has a character, whose
    // raw font has not even a family name) gets a font for each size.
    QByteArray Key = F.fontTable("head");
    if (!Key.isEmpty()) Key += F.fontTable("name");
    int Index = -1;
    for (size_t i = 0; i < FFonts.size() && !Key.isEmpty(); ++i)
        if (FFonts[i]->Key == Key) Index = static_cast<int>(i);
    if (Index < 0) {
        auto T = std::make_unique<TFont>();
        T->Raw = F;
        T->Key = Key;
        const QByteArray Head = F.fontTable("head");
        TDesignMetrics Metrics = DesignMetrics(F);
        T->UnitsPerEm = Metrics.UnitsPerEm;
        T->Advances = std::move(Metrics.Advances);
        T->Bold = U16(Head, 44) & 1;
        T->Italic = U16(Head, 44) & 2;
        T->GlyphCount = U16(F.fontTable("maxp"), 4);
        T->Used.assign(T->GlyphCount, false);
        T->Unicode.resize(T->GlyphCount);
        // Only TrueType outlines are embedded; another face goes in as Type 3
        // fonts drawn from its outlines.
        if (T->GlyphCount > 0 && !T->Advances.empty() && !F.fontTable("loca").isEmpty()) T->Object = NewObject();
        else T->Type3 = true;
        Index = static_cast<int>(FFonts.size());
        FFonts.push_back(std::move(T));
    }
    FRawFonts.emplace_back(F, Index);
    return Index;
}

// Adds the glyphs of one face to T: the runs of its TJ arrays, the glyphs
// used and the characters they show. Positions are pixels from the
// baseline origin.
void TPdfWriter::AddGlyphs(TPdfText& T, int FontIndex, double Size, const QList<quint32>& Glyphs,
                           const QList<QPointF>& Pos, const QString& Text, const QFont& Font, bool& Readable)
{
    TFont& F = *FFonts[FontIndex];
    const bool Slanted = Font.italic() && !F.Italic;
    const bool Thickened = Font.weight() >= QFont::Bold && !F.Bold;
    // The characters that the font's own table gives each glyph: the way
    // back from glyphs to text when shaping kept one glyph a character.
    const QList<quint32> Plain = F.Raw.glyphIndexesForString(Text);
    // Where each character starts in Text (a surrogate pair is one); the
    // character itself is made only for a glyph that has none yet.
    std::vector<qsizetype> Starts;
    Starts.reserve(static_cast<size_t>(Text.size()) + 1);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        Starts.push_back(i);
        if (Text[i].isHighSurrogate() && i + 1 < Text.size()) ++i;
    }
    const qsizetype Chars = static_cast<qsizetype>(Starts.size());
    Starts.push_back(Text.size());
    auto MapTo = [&](unsigned G, qsizetype K) {
        if (!F.IsMapped(G)) F.Map(G, Text.mid(Starts[size_t(K)], Starts[size_t(K) + 1] - Starts[size_t(K)]));
    };
    if (Plain == Glyphs && Chars == Glyphs.size()) {
        for (qsizetype i = 0; i < Glyphs.size(); ++i) MapTo(Glyphs[i], i);
    } else if (Plain.size() == Chars && Text.size() <= 1024) {
        // Part of the text in another font, or reordered (right to left):
        // each glyph that the table gives a character of the text stands for
        // it, and a reader puts them in order as it does any text. A glyph
        // that stands for none (a ligature) needs the text spelled out.
        for (quint32 G : Glyphs) {
            const qsizetype At = Plain.indexOf(G);
            if (At < 0) {
                Readable = false;
                continue;
            }
            MapTo(G, At);
        }
    } else {
        Readable = false;
    }

    TPdfText::TRun* Run = nullptr;
    double Pen = 0; // where the glyphs written so far end, in pixels
    for (qsizetype i = 0; i < Glyphs.size(); ++i) {
        const unsigned G = Glyphs[i];
        int Slice = -1, Code = 0;
        if (F.Type3) {
            auto [It, New] = F.Codes.try_emplace(G);
            if (New) {
                if (F.Slices.empty() || F.Slices.back().Glyphs.size() >= 256) F.Slices.push_back({NewObject(), {}});
                It->second = {static_cast<int>(F.Slices.size()) - 1, static_cast<int>(F.Slices.back().Glyphs.size())};
                F.Slices.back().Glyphs.push_back(G);
            }
            std::tie(Slice, Code) = It->second;
        }
        if (!Run || std::fabs(Pos[i].y() - Run->Offset.y()) > 1e-3 || Run->Slice != Slice) {
            // A glyph off the line (a raised mark) starts a run of its own,
            // as does one of another slice of a Type 3 face.
            if (Run) Run->Show += ">]";
            T.Runs.emplace_back();
            Run = &T.Runs.back();
            Run->Font = FontIndex;
            Run->Slice = Slice;
            Run->Size = Size;
            Run->Slanted = Slanted;
            Run->Thickened = Thickened;
            Run->Offset = Pos[i];
            Run->Show = "[<";
            Pen = Pos[i].x();
        } else {
            // Kerning, and the shaper's rounding, as a shift in thousandths
            // of the size; shifts too small to see are kept back until they
            // add up.
            const double Adj = std::round((Pen - Pos[i].x()) * 1000.0 / Size * 100.0) / 100.0;
            if (std::fabs(Adj) >= 0.5) {
                Run->Show += '>';
                Num(Run->Show, Adj, 2);
                Run->Show += '<';
                Pen -= Adj * Size / 1000.0;
            }
        }
        if (F.Type3) {
            static const char Digits[] = "0123456789ABCDEF";
            Run->Show += Digits[(Code >> 4) & 15];
            Run->Show += Digits[Code & 15];
        } else {
            Hex4(Run->Show, G);
        }
        F.Use(G);
        Pen += F.Width(G) * Size / 1000.0;
        T.Width = std::max(T.Width, Pen);
    }
    if (Run) Run->Show += ">]";
}

TPdfText TPdfWriter::prepareText(const QList<QGlyphRun>& Runs, const QString& Text, const QFont& Font)
{
    TPdfText T;
    bool Readable = true;
    // The layout hands its runs over in the order of a hash of their fonts,
    // which changes from process to process; taken from left to right, the
    // same report makes the same file.
    std::vector<const QGlyphRun*> Ordered;
    for (const QGlyphRun& R : Runs)
        if (!R.positions().isEmpty()) Ordered.push_back(&R);
    std::stable_sort(Ordered.begin(), Ordered.end(), [](const QGlyphRun* A, const QGlyphRun* B) {
        return A->positions().front().x() < B->positions().front().x();
    });
    for (const QGlyphRun* Each : Ordered) {
        const QGlyphRun& R = *Each;
        const QList<quint32> Glyphs = R.glyphIndexes();
        const QList<QPointF> Pos = R.positions();
        if (Glyphs.isEmpty() || Pos.size() != Glyphs.size()) continue;
        // A run with no font behind it (Qt gives one for some characters
        // no installed font has) draws nothing.
        const QRawFont Raw = R.rawFont();
        if (!Raw.isValid()) continue;
        const int FontIndex = FontOf(Raw);
        const double Size = Raw.pixelSize();
        if (Size <= 0) continue;
        AddGlyphs(T, FontIndex, Size, Glyphs, Pos, Text, Font, Readable);
    }
    if (!Readable) T.ActualText = HexText(Text);
    return T;
}

bool TPdfWriter::shapeText(const QString& Text, const QRawFont& Raw, const QFont& Font, TPdfText& T)
{
    QList<quint32> Glyphs;
    QList<QPointF> Pos;
    int64_t Advance = 0;
    if (!FShaper.shape(Text, Raw, Glyphs, Pos, Advance)) return false;
    T = TPdfText();
    bool Readable = true;
    AddGlyphs(T, FontOf(Raw), Raw.pixelSize(), Glyphs, Pos, Text, Font, Readable);
    if (!Readable) T.ActualText = HexText(Text);
    return true;
}

void TPdfWriter::drawText(const QPointF& Baseline, const TPdfText& T)
{
    if (!FPageOpen || T.Runs.empty()) return;
    if (!FFillSet || FCurFill != 0) {
        FContent += "0 g\n";
        FCurFill = 0;
        FFillSet = true;
    }
    if (!T.ActualText.empty()) FContent += "/Span <</ActualText <" + T.ActualText + ">>> BDC\n";
    for (const TPdfText::TRun& R : T.Runs) {
        FContent += "BT ";
        // Type 3 slices are told from the faces by their object numbers.
        const int Key = R.Slice < 0 ? R.Font : -FFonts[R.Font]->Slices[R.Slice].Object;
        if (Key != FCurFont || R.Size != FCurSize) {
            FContent += R.Slice < 0 ? "/F" + std::to_string(R.Font + 1) + ' ' : "/T" + std::to_string(-Key) + ' ';
            Num(FContent, R.Size);
            FContent += " Tf ";
            FCurFont = Key;
            FCurSize = R.Size;
        }
        // The slant Qt gives a face drawn for an italic it lacks, and a
        // thickening outline for a bold it lacks.
        if (R.Thickened) {
            FContent += "2 Tr 0 G ";
            Num(FContent, R.Size / 30);
            FContent += " w ";
        }
        FContent += R.Slanted ? "1 0 0.3 -1 " : "1 0 0 -1 ";
        Num(FContent, Baseline.x() + R.Offset.x());
        FContent += ' ';
        Num(FContent, Baseline.y() + R.Offset.y());
        FContent += " Tm ";
        FContent += R.Show;
        FContent += R.Thickened ? " TJ 0 Tr ET\n" : " TJ ET\n";
    }
    if (!T.ActualText.empty()) FContent += "EMC\n";
}

// ---- images ----------------------------------------------------------------------------

void TPdfWriter::drawImage(const QRectF& Target, const QImage& Image)
{
    if (!FPageOpen || Image.isNull() || Target.isEmpty()) return;
    int& Object = FImages[Image.cacheKey()];
    if (!Object) {
        const bool Alpha = Image.hasAlphaChannel();
        const QImage Rgb = Image.convertToFormat(Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const int W = Rgb.width(), H = Rgb.height();
        std::string Colors, Mask;
        Colors.reserve(size_t(W) * H * 3);
        if (Alpha) Mask.reserve(size_t(W) * H);
        for (int y = 0; y < H; ++y) {
            const QRgb* Line = reinterpret_cast<const QRgb*>(Rgb.constScanLine(y));
            for (int x = 0; x < W; ++x) {
                Colors += static_cast<char>(qRed(Line[x]));
                Colors += static_cast<char>(qGreen(Line[x]));
                Colors += static_cast<char>(qBlue(Line[x]));
                if (Alpha) Mask += static_cast<char>(qAlpha(Line[x]));
            }
        }
        const std::string Size = " /Width " + std::to_string(W) + " /Height " + std::to_string(H);
        int MaskObject = 0;
        if (Alpha) {
            MaskObject = NewObject();
            WriteStream(MaskObject, "/Type /XObject /Subtype /Image" + Size + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                        Mask, true);
        }
        Object = NewObject();
        WriteStream(Object,
                    "/Type /XObject /Subtype /Image" + Size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true" +
                        (MaskObject ? " /SMask " + std::to_string(MaskObject) + " 0 R" : std::string()),
                    Colors, true);
    }
    // The image's unit square, its first row on top.
    FContent += "q ";
    Num(FContent, Target.width());
    FContent += " 0 0 ";
    Num(FContent, -Target.height());
    FContent += ' ';
    Num(FContent, Target.left());
    FContent += ' ';
    Num(FContent, Target.top() + Target.height());
    FContent += " cm /Im" + std::to_string(Object) + " Do Q\n";
}

// ---- the end of the file --------------------------------------------------------------

void TPdfWriter::WriteFont(TFont& F)
{
    const QByteArray Head = F.Raw.fontTable("head"), Loca = F.Raw.fontTable("loca"), Glyf = F.Raw.fontTable("glyf");
    const bool LongLoca = S16(Head, 50) == 1;
    auto GlyphAt = [&](unsigned G, uint32_t& From, uint32_t& To) {
        From = LongLoca ? U32(Loca, 4 * qsizetype(G)) : 2 * U16(Loca, 2 * qsizetype(G));
        To = LongLoca ? U32(Loca, 4 * qsizetype(G) + 4) : 2 * U16(Loca, 2 * qsizetype(G) + 2);
        if (To > Glyf.size() || From > To) From = To = 0;
    };
    // The glyphs a used composite glyph is made of are used too.
    std::vector<unsigned> Work;
    if (!F.Used.empty()) F.Used[0] = true;
    for (unsigned g = 0; g < F.Used.size(); ++g)
        if (F.Used[g]) Work.push_back(g);
    while (!Work.empty()) {
        const unsigned G = Work.back();
        Work.pop_back();
        uint32_t From, To;
        GlyphAt(G, From, To);
        if (To - From < 10 || S16(Glyf, From) >= 0) continue;
        for (qsizetype At = From + 10; At + 4 <= To;) {
            const unsigned Flags = U16(Glyf, At), Part = U16(Glyf, At + 2);
            if (Part < F.Used.size() && !F.Used[Part]) {
                F.Used[Part] = true;
                Work.push_back(Part);
            }
            At += ComponentSize(Flags);
            if (!(Flags & 0x20)) break;
        }
    }
    // The subset keeps every glyph number; the glyphs not used are empty.
    std::string NewGlyf, NewLoca;
    for (unsigned g = 0; g < F.GlyphCount; ++g) {
        Put32(NewLoca, static_cast<uint32_t>(NewGlyf.size()));
        if (!F.Used[g]) continue;
        uint32_t From, To;
        GlyphAt(g, From, To);
        AppendUnhinted(NewGlyf, Glyf, From, To);
        while (NewGlyf.size() % 4) NewGlyf += '\0';
    }
    Put32(NewLoca, static_cast<uint32_t>(NewGlyf.size()));
    std::string NewHead(Head.constData(), size_t(Head.size()));
    if (NewHead.size() >= 54) {
        Set32(NewHead, 8, 0);
        NewHead[50] = 0;
        NewHead[51] = 1;
    }
    struct TTable {
        const char* Tag;
        std::string Data;
    };
    std::vector<TTable> Tables;
    auto Take = [&](const char* Tag) {
        const QByteArray T = F.Raw.fontTable(Tag);
        if (!T.isEmpty()) Tables.push_back({Tag, std::string(T.constData(), size_t(T.size()))});
    };
    Tables.push_back({"glyf", std::move(NewGlyf)});
    Tables.push_back({"head", std::move(NewHead)});
    Take("hhea");
    Take("hmtx");
    Tables.push_back({"loca", std::move(NewLoca)});
    Take("maxp");
    std::string File;
    const unsigned N = static_cast<unsigned>(Tables.size());
    unsigned Pow = 1, Log = 0;
    while (Pow * 2 <= N) Pow *= 2, ++Log;
    Put32(File, 0x00010000);
    Put16(File, N);
    Put16(File, Pow * 16);
    Put16(File, Log);
    Put16(File, N * 16 - Pow * 16);
    size_t At = 12 + 16 * N, HeadAt = 0;
    for (const TTable& T : Tables) {
        File.append(T.Tag, 4);
        Put32(File, 0);
        Put32(File, static_cast<uint32_t>(At));
        Put32(File, static_cast<uint32_t>(T.Data.size()));
        At += (T.Data.size() + 3) / 4 * 4;
    }
    for (unsigned i = 0; i < N; ++i) {
        const size_t From = File.size();
        if (std::strcmp(Tables[i].Tag, "head") == 0) HeadAt = From;
        File += Tables[i].Data;
        while (File.size() % 4) File += '\0';
        Set32(File, 12 + 16 * i + 4, CheckSum(File, From, Tables[i].Data.size()));
    }
    if (HeadAt) Set32(File, HeadAt + 8, 0xB1B0AFBAu - CheckSum(File, 0, File.size()));

    // A subset's name starts with a tag of six capitals of its own.
    std::string Tag;
    for (int v = F.Object, k = 0; k < 6; ++k, v /= 26) Tag += static_cast<char>('A' + v % 26);
    QString Ps = PostScriptName(F.Raw.fontTable("name"));
    if (Ps.isEmpty()) Ps = QStringLiteral("Font");
    const std::string Name = Tag + '+' + PdfName(Ps);

    const double Em = 1000.0 / F.UnitsPerEm;
    const QByteArray Hhea = F.Raw.fontTable("hhea"), Post = F.Raw.fontTable("post"), Os2 = F.Raw.fontTable("OS/2");
    const double Ascent = S16(Hhea, 4) * Em, Descent = S16(Hhea, 6) * Em;
    const double CapHeight = (U16(Os2, 0) >= 2 && Os2.size() >= 90) ? S16(Os2, 88) * Em : Ascent;
    const double Italic = static_cast<int32_t>(U32(Post, 4)) / 65536.0;

    const int FontFile = NewObject(), Descriptor = NewObject(), CidFont = NewObject(), ToUnicode = NewObject();
    WriteStream(FontFile, " /Length1 " + std::to_string(File.size()), File, true);

    std::string D = "<</Type /FontDescriptor /FontName /" + Name + " /Flags 4 /FontBBox [";
    for (int k = 0; k < 4; ++k) {
        Num(D, S16(Head, 36 + 2 * k) * Em, 0);
        D += k < 3 ? " " : "]";
    }
    D += " /ItalicAngle ";
    Num(D, Italic, 2);
    D += " /Ascent ";
    Num(D, Ascent, 0);
    D += " /Descent ";
    Num(D, Descent, 0);
    D += " /CapHeight ";
    Num(D, CapHeight, 0);
    D += " /StemV 80 /FontFile2 " + std::to_string(FontFile) + " 0 R>>\nendobj\n";
    BeginObject(Descriptor);
    Write(D);

    // Widths of the glyphs used, in runs of consecutive numbers.
    std::string W = "[";
    for (unsigned g = 0; g < F.GlyphCount;) {
        if (!F.Used[g]) {
            ++g;
            continue;
        }
        W += std::to_string(g) + " [";
        for (; g < F.GlyphCount && F.Used[g]; ++g) {
            Num(W, F.Width(g), 3);
            W += ' ';
        }
        W.back() = ']';
        W += '\n';
    }
    W += ']';
    BeginObject(CidFont);
    Write("<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + Name +
          " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor " +
          std::to_string(Descriptor) + " 0 R /CIDToGIDMap /Identity /W " + W + ">>\nendobj\n");

    std::vector<std::pair<unsigned, QString>> Mapped;
    for (unsigned g = 0; g < F.GlyphCount; ++g)
        if (F.Used[g] && !F.Unicode[g].isEmpty()) Mapped.emplace_back(g, F.Unicode[g]);
    WriteStream(ToUnicode, std::string(), ToUnicodeMap(4, Mapped), true);

    BeginObject(F.Object);
    Write("<</Type /Font /Subtype /Type0 /BaseFont /" + Name + " /Encoding /Identity-H /DescendantFonts [" +
          std::to_string(CidFont) + " 0 R] /ToUnicode " + std::to_string(ToUnicode) + " 0 R>>\nendobj\n");
}

// Each slice of a face without TrueType outlines: a Type 3 font whose glyphs
// are the face's outlines at a thousand units to the em, filled in the
// colour of the text, with the characters they show.
void TPdfWriter::WriteType3(TFont& F)
{
    QRawFont Design = F.Raw;
    Design.setPixelSize(1000);
    for (const TFont::TSlice& Slice : F.Slices) {
        std::string Procs = "<<", Widths = "[", Names = "[0";
        QRectF Box;
        std::vector<std::pair<unsigned, QString>> Mapped;
        for (size_t Code = 0; Code < Slice.Glyphs.size(); ++Code) {
            const unsigned G = Slice.Glyphs[Code];
            // Glyph space has y upwards; the outline's grows downwards.
            const QPainterPath Path = Design.pathForGlyph(G);
            const QRectF B = Path.boundingRect();
            Box |= QRectF(B.left(), -B.bottom(), B.width(), B.height());
            std::string Proc;
            Num(Proc, F.Width(G), 3);
            Proc += " 0 ";
            Num(Proc, B.left(), 1);
            Proc += ' ';
            Num(Proc, -B.bottom(), 1);
            Proc += ' ';
            Num(Proc, B.right(), 1);
            Proc += ' ';
            Num(Proc, -B.top(), 1);
            Proc += " d1\n";
            for (int e = 0; e < Path.elementCount(); ++e) {
                const QPainterPath::Element El = Path.elementAt(e);
                Num(Proc, El.x, 1);
                Proc += ' ';
                Num(Proc, -El.y, 1);
                if (El.isMoveTo()) {
                    Proc += " m\n";
                } else if (El.isLineTo()) {
                    Proc += " l\n";
                } else {
                    for (int k = 1; k <= 2 && e + k < Path.elementCount(); ++k) {
                        const QPainterPath::Element C = Path.elementAt(e + k);
                        Proc += ' ';
                        Num(Proc, C.x, 1);
                        Proc += ' ';
                        Num(Proc, -C.y, 1);
                    }
                    e += 2;
                    Proc += " c\n";
                }
            }
            if (!Path.isEmpty()) Proc += "f\n";
            const int Object = NewObject();
            WriteStream(Object, std::string(), Proc, true);
            Procs += "/g" + std::to_string(Code) + ' ' + std::to_string(Object) + " 0 R ";
            Names += " /g" + std::to_string(Code);
            Num(Widths, F.Width(G), 3);
            Widths += ' ';
            if (auto It = F.Type3Unicode.find(G); It != F.Type3Unicode.end())
                Mapped.emplace_back(static_cast<unsigned>(Code), It->second);
        }
        const int ToUnicode = NewObject();
        WriteStream(ToUnicode, std::string(), ToUnicodeMap(2, Mapped), true);
        std::string D = "<</Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [";
        Num(D, Box.left(), 0);
        D += ' ';
        Num(D, Box.top(), 0);
        D += ' ';
        Num(D, Box.right(), 0);
        D += ' ';
        Num(D, Box.bottom(), 0);
        D += "] /Resources <<>> /CharProcs " + Procs + ">> /Encoding <</Type /Encoding /Differences " + Names +
             "]>> /FirstChar 0 /LastChar " + std::to_string(Slice.Glyphs.size() - 1) + " /Widths " + Widths +
             "] /ToUnicode " + std::to_string(ToUnicode) + " 0 R>>\nendobj\n";
        BeginObject(Slice.Object);
        Write(D);
    }
}

bool TPdfWriter::finish()
{
    if (!FFile) return false;
    EndPage();
    for (auto& F : FFonts) {
        if (F->Object) WriteFont(*F);
        if (F->Type3) WriteType3(*F);
    }

    BeginObject(FResourcesObject);
    std::string R = "<</ProcSet [/PDF /Text /ImageB /ImageC] /Font <<";
    for (size_t i = 0; i < FFonts.size(); ++i)
    {
        if (FFonts[i]->Object) R += "/F" + std::to_string(i + 1) + ' ' + std::to_string(FFonts[i]->Object) + " 0 R ";
        for (const auto& Slice : FFonts[i]->Slices)
            R += "/T" + std::to_string(Slice.Object) + ' ' + std::to_string(Slice.Object) + " 0 R ";
    }
    R += ">> /XObject <<";
    for (const auto& [Key, Object] : FImages) R += "/Im" + std::to_string(Object) + ' ' + std::to_string(Object) + " 0 R ";
    R += ">>>>\nendobj\n";
    Write(R);

    BeginObject(FPagesObject);
    std::string P = "<</Type /Pages /Count " + std::to_string(FPages.size()) + " /Kids [";
    for (size_t i = 0; i < FPages.size(); ++i) {
        P += std::to_string(FPages[i]) + " 0 R";
        P += (i % 10 == 9) ? '\n' : ' ';
    }
    P += "]>>\nendobj\n";
    Write(P);

    BeginObject(1);
    Write("<</Type /Catalog /Pages " + std::to_string(FPagesObject) + " 0 R>>\nendobj\n");

    // The date of a reproducible build when one is set.
    QDateTime When = QDateTime::currentDateTimeUtc();
    if (const char* Epoch = std::getenv("SOURCE_DATE_EPOCH"); Epoch && *Epoch)
        When = QDateTime::fromSecsSinceEpoch(std::strtoll(Epoch, nullptr, 10), QTimeZone::utc());
    const int Info = NewObject();
    BeginObject(Info);
    Write("<</Title <" + HexText(FTitle) + "> /Producer <" + HexText(QStringLiteral("Quillet")) +
          "> /CreationDate (D:" + When.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + "Z)>>\nendobj\n");

    const uint64_t Xref = FOffset;
    std::string X = "xref\n0 " + std::to_string(FOffsets.size() + 1) + "\n0000000000 65535 f \n";
    char Line[32];
    for (uint64_t Off : FOffsets) {
        std::snprintf(Line, sizeof Line, "%010llu 00000 n \n", static_cast<unsigned long long>(Off));
        X += Line;
    }
    X += "trailer\n<</Size " + std::to_string(FOffsets.size() + 1) + " /Root 1 0 R /Info " + std::to_string(Info) +
         " 0 R>>\nstartxref\n" + std::to_string(Xref) + "\n%%EOF\n";
    Write(X);
    const bool Ok = !FFailed && std::fflush(FFile) == 0 && !std::ferror(FFile);
    const bool Closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    return Ok && Closed;
}

} // namespace quillet
