// The laid-out report: a flat list of image elements in printer pixels from
// the sheet's top-left corner, split into pages by TIENewPage markers, each
// element able to draw itself on DrawCanvas. Also the page output (preview
// and printing) and the list dump.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "canvas.h"
#include "genutils.h"

namespace quillet {

struct TRealPair {
    double X = 1.0;
    double Y = 1.0;
};

struct TPrnBorders {
    int Left, Right, Top, Bottom;
};

// Device pixels per millimetre of the layout; defined with the layout state.
extern TRealPair PxPerMm;
// Stored pixels to target pixels: the preview sets it from its scale,
// printing uses (1, 1).
extern TRealPair PxStretch;
// The sheet's unprintable borders in millimetres.
extern TPrnBorders PrnBorders;
// The canvas that Draw paints on.
extern TCanvas* DrawCanvas;

// What an element is, for the scans that pass over every element of a line
// or a page: a virtual call, where a type test compares the names of the
// types whenever they differ.
enum class TElemKind : unsigned char { Other, Text, Frame, Line, Image, NewPage, NewLine, Font, FontStep };

class TImgElem {
public:
    virtual ~TImgElem() = default;
    // The element's name in the dump; a function rather than a field, since
    // reports hold millions of elements.
    virtual const char* KindName() const { return "TImgElem"; }
    virtual TElemKind Kind() const { return TElemKind::Other; }
    virtual void Draw() {}
};

// An element's text in 16 bytes: up to 15 bytes in place, a longer text on
// the heap. Most texts of a report are words and numbers, and a report may
// hold millions of them.
class TPackedText {
public:
    explicit TPackedText(std::string_view S) { Set(S); }
    TPackedText(const TPackedText&) = delete;
    TPackedText& operator=(const TPackedText&) = delete;
    ~TPackedText() { Free(); }

    std::string_view View() const
    {
        if (!IsLong()) return {reinterpret_cast<const char*>(FBytes), FBytes[15]};
        const char* P;
        std::uint32_t N;
        std::memcpy(&P, FBytes, sizeof P);
        std::memcpy(&N, FBytes + 8, sizeof N);
        return {P, N};
    }
    std::string String() const { return std::string(View()); }
    void Assign(std::string_view S)
    {
        const std::string Copy(S); // S may lie in this text
        Free();
        Set(Copy);
    }

private:
    static constexpr unsigned char LongMark = 0xFF;
    bool IsLong() const { return FBytes[15] == LongMark; }
    void Set(std::string_view S);
    void Free();

    alignas(8) unsigned char FBytes[16];
};

class TIEImgStr : public TImgElem {
public:
    const char* KindName() const override { return "TIEImgStr"; }
    TElemKind Kind() const override { return TElemKind::Text; }
    int X, Y;
    TPackedText Str;
    TIEImgStr(int AX, int AY, std::string_view S);
    void Draw() override;
};

class TIEFrame : public TImgElem {
public:
    const char* KindName() const override { return "TIEFrame"; }
    TElemKind Kind() const override { return TElemKind::Frame; }
    int Left, Top, Right, Bottom, LineWidth;
    TIEFrame(int L, int T, int R, int B, int W);
    void Draw() override;
};

// A rule along one axis, from (X1, Y1) to (X2(), Y2()), LineWidth() thick:
// a table's. Rules are seven of a table row's seventeen elements, so the end
// is kept as the one coordinate that differs: 24 bytes instead of 32.
class TIELine : public TImgElem {
public:
    const char* KindName() const override { return "TIELine"; }
    TElemKind Kind() const override { return TElemKind::Line; }
    int X1, Y1;
    // Throws std::invalid_argument for a line along neither axis.
    TIELine(int AX1, int AY1, int AX2, int AY2, int W);
    int X2() const { return FVertical ? X1 : FEnd; }
    int Y2() const { return FVertical ? FEnd : Y1; }
    int LineWidth() const { return FWidth; }
    void Draw() override;

private:
    int FEnd;
    int FWidth : 31;
    unsigned FVertical : 1;
};

// A picture stretched over W x H pixels from (X, Y). The elements that show
// one picture share it, so that the output can hold it once.
class TIEImage : public TImgElem {
public:
    const char* KindName() const override { return "TIEImage"; }
    TElemKind Kind() const override { return TElemKind::Image; }
    int X, Y, W, H;
    std::shared_ptr<const TPicture> Picture;
    TIEImage(int AX, int AY, int AW, int AH, std::shared_ptr<const TPicture> P);
    void Draw() override;
};

class TIENewPage : public TImgElem {
public:
    const char* KindName() const override { return "TIENewPage"; }
    TElemKind Kind() const override { return TElemKind::NewPage; }
    int PageNo;
    // The page's orientation and sheet as the layout gave them, so that
    // output can turn and size each sheet; not part of the dump. A sheet of
    // 0 x 0 is the printer's own paper.
    TPrinterOrientation Orientation;
    int SheetWidth, SheetHeight;
    explicit TIENewPage(int APageNo, TPrinterOrientation O = poPortrait, int W = 0, int H = 0);
};

class TIENewLine : public TImgElem {
public:
    const char* KindName() const override { return "TIENewLine"; }
    TElemKind Kind() const override { return TElemKind::NewLine; }
};

// Common parent of every font change; output recognises them by it. A
// change of one property (italic, bold, normal, size) is a step; the full
// change (TIEChgFnt) overrides the kind.
class TIEFnt : public TImgElem {
public:
    TElemKind Kind() const override { return TElemKind::FontStep; }

protected:
    TIEFnt() = default;
};

// Longest face name kept by a font element or a font-change image element.
constexpr std::size_t MaxFontName = 32;

class TIEChgFnt : public TIEFnt {
public:
    const char* KindName() const override { return "TIEChgFnt"; }
    TElemKind Kind() const override { return TElemKind::Font; }
    std::string FontName; // at most MaxFontName characters
    int FontSize;
    TFontStyles FontStyle;
    TIEChgFnt(const std::string& Name, int Size, TFontStyles Style);
    void Draw() override;
};

class TIEChgFntI : public TIEFnt {
public:
    const char* KindName() const override { return "TIEChgFntI"; }
    void Draw() override;
};
class TIEChgFntB : public TIEFnt {
public:
    const char* KindName() const override { return "TIEChgFntB"; }
    void Draw() override;
};
class TIEChgFntN : public TIEFnt {
public:
    const char* KindName() const override { return "TIEChgFntN"; }
    void Draw() override;
};

class TIEChgFntZ : public TIEFnt {
public:
    const char* KindName() const override { return "TIEChgFntZ"; }
    int FontSize;
    explicit TIEChgFntZ(int Size);
    void Draw() override;
};

// Storage for the image elements in the order they are made: large blocks
// handed out from the front, so that an element costs its own size and no
// allocation of its own. A place is named by a 32-bit handle (the block and
// the offset in it), half the size of a pointer. Layout takes elements back
// only from the end, so the arena is cut back to the place where the first
// withdrawn one began.
class TElemArena {
public:
    using THandle = std::uint32_t;
    static constexpr std::size_t Align = 8;
    static constexpr int OffsetBits = 13;
    static constexpr std::size_t BlockSize = Align << OffsetBits; // 64 KiB

    TElemArena() = default;
    TElemArena(const TElemArena&) = delete;
    TElemArena& operator=(const TElemArena&) = delete;

    // The last block a handle could name is never handed out, so that the
    // handle ~0 is free for a name of the list's own.
    THandle Alloc(std::size_t Size);
    void* At(THandle H) const
    {
        return FBlocks[H >> OffsetBits].get() + (H & ((THandle(1) << OffsetBits) - 1)) * Align;
    }
    // Everything handed out at or after H is free again; the blocks stay for
    // what comes next.
    void CutTo(THandle H);
    void Clear();
    // The blocks before Block are given back; nothing in them is used again.
    void FreeBefore(std::size_t Block);
    // The block that H names.
    static std::size_t BlockOf(THandle H) { return H >> OffsetBits; }
    // The block being filled.
    std::size_t Current() const { return FBlock; }

private:
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    std::size_t FBlock = 0; // the block being filled
    std::size_t FFreed = 0; // the blocks before it are given back
    std::size_t FUsed = 0;  // bytes of it handed out
};

// The handles of the image list in order, in chunks of fixed size: a list of
// millions of elements grows without copying itself, where a vector would
// hold its old and its new copy at once, at the report's peak.
class THandleChunks {
public:
    using THandle = TElemArena::THandle;
    static constexpr std::size_t ChunkBits = 14; // 64 KiB of handles
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;

    std::size_t Size() const { return FSize; }
    THandle operator[](std::size_t I) const { return FChunks[I >> ChunkBits][I & (ChunkSize - 1)]; }
    void PushBack(THandle H)
    {
        if ((FSize >> ChunkBits) == FChunks.size()) FChunks.push_back(std::make_unique<THandle[]>(ChunkSize));
        FChunks[FSize >> ChunkBits][FSize & (ChunkSize - 1)] = H;
        ++FSize;
    }
    // Keeps the chunks, for what a retry lays out again.
    void Truncate(std::size_t N) { FSize = std::min(FSize, N); }
    // The chunks that hold only handles before N are given back, from where
    // the last call stopped.
    void FreeBefore(std::size_t N)
    {
        for (; FFreed < N >> ChunkBits && FFreed < FChunks.size(); ++FFreed) FChunks[FFreed].reset();
    }
    void Clear()
    {
        FChunks.clear();
        FSize = FFreed = 0;
    }

private:
    std::vector<std::unique_ptr<THandle[]>> FChunks;
    std::size_t FSize = 0;
    std::size_t FFreed = 0; // the chunks before it are given back
};

// The image list's lock. The layout takes it for every element it adds, a
// few hundred thousand times a second, and another thread holds it only to
// collect a page's elements, to give back the room of drawn pages, or to
// draw a page that is not final yet: a flag costs a tenth of a mutex's lock
// and unlock, and a waiter yields, then sleeps, rather than spin.
class TListLock {
public:
    void lock()
    {
        int Tries = 0;
        while (FHeld.exchange(true, std::memory_order_acquire))
            while (FHeld.load(std::memory_order_relaxed)) {
                if (++Tries < 64)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
    }
    bool try_lock() { return !FHeld.exchange(true, std::memory_order_acquire); }
    void unlock() { FHeld.store(false, std::memory_order_release); }

private:
    std::atomic<bool> FHeld{false};
};

// The laid-out report: the elements in order, with an index of its pages,
// so that page N is drawn without a scan from the start, and what the
// layout still holds open. Layout may take back or move the elements from
// the start of a keep-together group or an aligned block on until that
// block is done; a page wholly before the earliest such start can no longer
// change and is final. While one thread lays out, another may draw a final
// page: the list changes and is drawn from only under Lock().
class TImgList {
public:
    // Where page N (from 1) starts: its marker's index, and the index of the
    // last full font change before it (-1 when there is none), from which
    // the font in force at the page's start is replayed.
    struct TPageStart {
        int Marker;
        int Font;
    };

    TImgList() = default;
    TImgList(const TImgList&) = delete;
    TImgList& operator=(const TImgList&) = delete;
    ~TImgList() { DeleteFrom(0); }

    int Count() const { return static_cast<int>(FItems.Size()); }
    TImgElem* operator[](int Index) const
    {
        const TElemArena::THandle H = FItems[static_cast<std::size_t>(Index)];
        return H == NewLineHandle ? &FNewLine : static_cast<TImgElem*>(FArena.At(H));
    }

    // Makes a T from Args at the end of the list, in the list's own
    // storage; returns its index.
    template <class T, class... A>
    int Add(A&&... Args)
    {
        static_assert(std::is_base_of_v<TImgElem, T> && alignof(T) <= TElemArena::Align &&
                      sizeof(T) <= TElemArena::BlockSize);
        std::lock_guard<TListLock> Guard(FLock);
        // A line end holds nothing: every one of them is the same element.
        if constexpr (std::is_same_v<T, TIENewLine>) return Append(NewLineHandle, false, false);
        const TElemArena::THandle H = FArena.Alloc(sizeof(T));
        try {
            new (FArena.At(H)) T(std::forward<A>(Args)...);
        } catch (...) {
            FArena.CutTo(H);
            throw;
        }
        return Append(H, std::is_same_v<T, TIENewPage>, std::is_same_v<T, TIEChgFnt>);
    }
    // Destroys the items from Index to the end, in index order.
    void DeleteFrom(int Index);
    // Pages 1 to PageNo have been drawn for the last time (a PDF written
    // beside the layout): the room of their elements goes back, as far as
    // whole blocks allow and nothing after them needs it (the next page
    // replays the font changes from its last full one). Their places stay
    // counted; nothing may read them any more, nor dump the list.
    void ReleasePages(int PageNo);

    const std::vector<TPageStart>& Pages() const { return FPages; }
    // The index of the last full font change, or -1.
    int LastFullFont() const { return FLastFont; }
    TListLock& Lock() const { return FLock; }

    // The starts of the blocks that are laid out and may still change what
    // they made, outermost (earliest) first.
    std::vector<int> Held;
    // The pages of this pass that are final, from the first; read from any
    // thread.
    std::atomic<int> FinalPages{0};
    // The pages the host has been told of in this run: a later pass (for
    // the page count) lays them out again the same way and tells no more.
    int Told = 0;

private:
    int Append(TElemArena::THandle Item, bool Page, bool FullFont);

    // The handle of the one line end, which the arena never hands out.
    static constexpr TElemArena::THandle NewLineHandle = ~TElemArena::THandle(0);

    TElemArena FArena;
    mutable TIENewLine FNewLine;
    THandleChunks FItems;
    // The items before this index are released (ReleasePages).
    int FReleased = 0;
    std::vector<TPageStart> FPages;
    int FLastFont = -1;
    mutable TListLock FLock;
};

// The image list of the last run; owned here, replaced by every run.
extern TImgList* ImgList;

int XToPx(int X);
int YToPx(int Y);
void DrawLine(int X1, int Y1, int X2, int Y2, int LineWidth);

// The lines of a list control.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& S) = 0;
};

void CheckImgList(TStrings* List);

enum TPageRangeFilter { prfAll, prfOdd, prfEven };

// The title of a printed document that was given none.
extern const char* const DocTitle;

// Turns and sizes the printer's next sheet the way page P was laid out.
void TurnSheet(TPrinter& APrinter, const TIENewPage& P);

// Draws page PageNo on Canvas. A page that is final is drawn outside the
// list's lock, while another thread may go on laying the report out.
void ShowPage(int PageNo, TCanvas* Canvas);
void PrintAll(TPrinter* APrinter, const std::string& Title = std::string());
void Print(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter);

// Print, except that an error reaches the caller (after a begun document was
// aborted): for callers that must tell a failed print from a done one.
void PrintPages(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter,
                const std::string& Title = std::string());

// The number of pages of List: its TIENewPage markers.
int PageCountOf(const TImgList& List);
// The marker that opens page PageNo (1-based) of List, or nullptr.
const TIENewPage* PageMarkerOf(const TImgList& List, int PageNo);
// The pages of a report of PageCount pages that Range lists (every page when
// it is empty) and that pass Filter, ascending and each once, as Print would
// print them. A bad range text raises "Number expected".
std::vector<int> SelectPages(const std::string& Range, TPageRangeFilter Filter, int PageCount);

} // namespace quillet
