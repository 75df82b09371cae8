// HarfBuzz reads the face's tables through the raw font; glyph advances come
// from a function of ours that reproduces FreeType's unhinted linear advance
// cut to 64ths of a pixel, which is what Qt's font engine hands HarfBuzz for
// the unhinted fonts the canvas measures with. Kerning and the rest of the
// positioning are HarfBuzz's own at the same scale.
#include "shaper.h"

#include <QByteArray>
#include <QChar>
#include <algorithm>
#include <hb-ot.h>
#include <hb.h>
#include <unordered_map>

namespace quillet {

namespace {

unsigned U16(const QByteArray& T, qsizetype At)
{
    if (At < 0 || At + 2 > T.size()) return 0;
    return (static_cast<unsigned char>(T[At]) << 8) | static_cast<unsigned char>(T[At + 1]);
}

// The face's tables as HarfBuzz asks for them, each read once and kept.
struct TTables {
    QRawFont Raw;
    std::unordered_map<uint32_t, QByteArray> Data;
};

hb_blob_t* Table(hb_face_t*, hb_tag_t Tag, void* User)
{
    auto* T = static_cast<TTables*>(User);
    QByteArray& D = T->Data[Tag];
    if (D.isNull()) {
        const char Name[5] = {char(Tag >> 24), char(Tag >> 16), char(Tag >> 8), char(Tag), 0};
        D = T->Raw.fontTable(Name);
        if (D.isNull()) D = QByteArray("");
    }
    return hb_blob_create(D.constData(), static_cast<unsigned>(D.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

// Whether Text is one script (besides the characters every script shares)
// and runs left to right.
bool OneScriptLeftToRight(const QString& Text)
{
    QChar::Script Script = QChar::Script_Common;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        char32_t C = Text[i].unicode();
        if (Text[i].isHighSurrogate() && i + 1 < Text.size()) {
            C = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            ++i;
        }
        switch (QChar::direction(C)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirAN:
            return false;
        default:
            break;
        }
        const QChar::Script S = QChar::script(C);
        if (S == QChar::Script_Common || S == QChar::Script_Inherited) continue;
        if (Script != QChar::Script_Common && S != Script) return false;
        Script = S;
    }
    return true;
}

} // namespace

TDesignMetrics DesignMetrics(const QRawFont& Face)
{
    TDesignMetrics M;
    const QByteArray Head = Face.fontTable("head"), Hhea = Face.fontTable("hhea"), Hmtx = Face.fontTable("hmtx");
    M.UnitsPerEm = static_cast<int>(std::max(16u, U16(Head, 18)));
    const unsigned Count = std::min<unsigned>(U16(Hhea, 34), static_cast<unsigned>(Hmtx.size() / 4));
    M.Advances.reserve(Count);
    for (unsigned g = 0; g < Count; ++g) M.Advances.push_back(static_cast<uint16_t>(U16(Hmtx, 4 * qsizetype(g))));
    return M;
}

struct TShaper::TFace {
    TTables Tables;
    hb_face_t* Face = nullptr;
    hb_font_t* Base = nullptr;
    hb_font_t* Font = nullptr;
    hb_font_funcs_t* Funcs = nullptr;
    bool TrueType = false;
    TDesignMetrics Metrics;
    int Scale = 0;
    int64_t XScale = 0; // FreeType's 16.16 scale from design units to 64ths
    // The shaping plans by script: hb_shape looks its plan up in the face's
    // cache on every call, which costs a tenth of shaping a short text.
    std::vector<std::pair<hb_segment_properties_t, hb_shape_plan_t*>> Plans;

    hb_shape_plan_t* PlanFor(const hb_segment_properties_t& Props)
    {
        for (auto& [P, Plan] : Plans)
            if (hb_segment_properties_equal(&P, &Props)) return Plan;
        Plans.emplace_back(Props, hb_shape_plan_create_cached(Face, &Props, nullptr, 0, nullptr));
        return Plans.back().second;
    }

    explicit TFace(const QRawFont& Raw)
    {
        Tables.Raw = Raw;
        Metrics = DesignMetrics(Raw);
        TrueType = !Metrics.Advances.empty() && !Raw.fontTable("loca").isEmpty();
        Face = hb_face_create_for_tables(Table, &Tables, nullptr);
        Base = hb_font_create(Face);
        // Glyph advances as the layout's font engine gives them; the rest
        // (the glyphs of the characters, the kerning) as HarfBuzz reads it.
        Font = hb_font_create_sub_font(Base);
        Funcs = hb_font_funcs_create();
        hb_font_funcs_set_glyph_h_advance_func(Funcs, Advance, this, nullptr);
        hb_font_funcs_make_immutable(Funcs);
        hb_font_set_funcs(Font, Funcs, this, nullptr);
    }
    ~TFace()
    {
        for (auto& P : Plans) hb_shape_plan_destroy(P.second);
        hb_font_destroy(Font);
        hb_font_funcs_destroy(Funcs);
        hb_font_destroy(Base);
        hb_face_destroy(Face);
    }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;

    void SetScale(int Size64)
    {
        Scale = Size64;
        hb_font_set_scale(Base, Scale, Scale);
        hb_font_set_scale(Font, Scale, Scale);
        XScale = (int64_t(Scale) * 65536 + Metrics.UnitsPerEm / 2) / Metrics.UnitsPerEm;
    }
    // FreeType's unhinted linear advance, in 16.16 pixels, cut to 64ths of a
    // pixel: what the text layout adds up.
    static hb_position_t Advance(hb_font_t*, void* Data, hb_codepoint_t Glyph, void*)
    {
        const auto* F = static_cast<const TFace*>(Data);
        const auto& A = F->Metrics.Advances;
        const int64_t Units = A.empty() ? 0 : A[std::min<size_t>(Glyph, A.size() - 1)];
        const int64_t Linear = (Units * F->XScale + 32) / 64;
        return static_cast<hb_position_t>(Linear >> 10);
    }
};

void TShaper::TBufferFree::operator()(hb_buffer_t* B) const
{
    hb_buffer_destroy(B);
}

TShaper::TShaper() = default;
TShaper::~TShaper() = default;

TShaper::TFace* TShaper::FaceOf(const QRawFont& Face)
{
    // A raw font compares by its font engine: one face at one size.
    for (auto& [Raw, F] : FFaces)
        if (Raw == Face) return F.get();
    FFaces.emplace_back(Face, std::make_unique<TFace>(Face));
    return FFaces.back().second.get();
}

int TShaper::Run(const QString& Text, const QRawFont& Face)
{
    const double Size = Face.pixelSize();
    if (Text.isEmpty() || Size <= 0 || !Face.isValid() || !OneScriptLeftToRight(Text)) return -1;
    TFace* F = FaceOf(Face);
    if (!F->TrueType) return -1;
    const int Scale = static_cast<int>(std::lround(Size * 64));
    if (Scale != F->Scale) F->SetScale(Scale);
    if (!FBuffer) FBuffer.reset(hb_buffer_create());
    hb_buffer_t* B = FBuffer.get();
    hb_buffer_clear_contents(B);
    hb_buffer_add_utf16(B, reinterpret_cast<const uint16_t*>(Text.utf16()), int(Text.size()), 0, int(Text.size()));
    hb_buffer_set_direction(B, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(B);
    hb_segment_properties_t Props;
    hb_buffer_get_segment_properties(B, &Props);
    hb_shape_plan_execute(F->PlanFor(Props), F->Font, B, nullptr, 0);
    unsigned Count = 0;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(B, &Count);
    // A character the face lacks takes another font: the layout's work.
    for (unsigned i = 0; i < Count; ++i)
        if (Info[i].codepoint == 0) return -1;
    return static_cast<int>(Count);
}

bool TShaper::shape(const QString& Text, const QRawFont& Face, QList<quint32>& Glyphs, QList<QPointF>& Pos,
                    int64_t& Advance)
{
    const int Count = Run(Text, Face);
    if (Count < 0) return false;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(FBuffer.get(), nullptr);
    const hb_glyph_position_t* Place = hb_buffer_get_glyph_positions(FBuffer.get(), nullptr);
    Glyphs.clear();
    Pos.clear();
    Glyphs.reserve(Count);
    Pos.reserve(Count);
    // The shaper's y grows upwards.
    int64_t Pen = 0;
    for (int i = 0; i < Count; ++i) {
        Glyphs << Info[i].codepoint;
        Pos << QPointF((Pen + Place[i].x_offset) / 64.0, -Place[i].y_offset / 64.0);
        Pen += Place[i].x_advance;
    }
    Advance = Pen;
    return true;
}

bool TShaper::advance(const QString& Text, const QRawFont& Face, int64_t& Advance)
{
    const int Count = Run(Text, Face);
    if (Count < 0) return false;
    const hb_glyph_position_t* Place = hb_buffer_get_glyph_positions(FBuffer.get(), nullptr);
    int64_t Pen = 0;
    for (int i = 0; i < Count; ++i) Pen += Place[i].x_advance;
    Advance = Pen;
    return true;
}

} // namespace quillet
