// A value for each of the texts met most recently: the widths the canvas
// measured, the shapes it drew. A report of a million rows holds as many
// distinct numbers, so a generation holds at most a fixed number of texts;
// a full one becomes the older one, and a text found there comes back, so
// that the texts that repeat (a table's names and places) stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

template <class V>
class TRecentTexts {
public:
    explicit TRecentTexts(size_t MaxTexts) : FMax(MaxTexts) {}

    // The value of S: kept, brought back from the older generation, or made
    // by Make() and kept; valid until the next call. The text is hashed once
    // for all of it, and the slots are open-addressed in one array, where a
    // node-based map hashed again at every step and allocated a node for
    // every text.
    template <class F>
    V& Get(std::string_view S, F&& Make)
    {
        const uint32_t H = Hash(S);
        if (TSlot* Slot = Find(FCur, H, S)) return Slot->Value;
        if (TSlot* Slot = Find(FOld, H, S)) {
            // Taken out first: putting it may retire the older generation.
            V Value = std::move(Slot->Value);
            return Put(H, S, std::move(Value));
        }
        return Put(H, S, Make());
    }

    void Clear()
    {
        FCur = TTable();
        FOld = TTable();
        FCount = 0;
    }

private:
    struct TSlot {
        uint32_t Hash = 0; // 0: empty
        V Value{};
        std::string Text;
    };
    using TTable = std::vector<TSlot>;

    // Never 0, which marks an empty slot.
    static uint32_t Hash(std::string_view S)
    {
        const size_t H = std::hash<std::string_view>()(S);
        return static_cast<uint32_t>(H ^ (H >> 32)) | 1u;
    }
    static TSlot* Find(TTable& T, uint32_t H, std::string_view S)
    {
        if (T.empty()) return nullptr;
        const size_t Mask = T.size() - 1;
        for (size_t I = H & Mask;; I = (I + 1) & Mask) {
            TSlot& Slot = T[I];
            if (Slot.Hash == 0) return nullptr;
            if (Slot.Hash == H && Slot.Text == S) return &Slot;
        }
    }
    static void Place(TTable& T, TSlot&& Slot)
    {
        const size_t Mask = T.size() - 1;
        size_t I = Slot.Hash & Mask;
        while (T[I].Hash != 0) I = (I + 1) & Mask;
        T[I] = std::move(Slot);
    }
    V& Put(uint32_t H, std::string_view S, V&& Value)
    {
        if (FCount >= FMax) {
            // The next generation will fill as this one did: it starts at
            // its size rather than growing to it again.
            FOld = std::move(FCur);
            FCur = TTable(FOld.size());
            FCount = 0;
        }
        // At most half full, so that a search ends soon at an empty slot.
        if (2 * (FCount + 1) > FCur.size()) {
            TTable Bigger(FCur.empty() ? 64 : 2 * FCur.size());
            for (TSlot& Slot : FCur)
                if (Slot.Hash != 0) Place(Bigger, std::move(Slot));
            FCur = std::move(Bigger);
        }
        const size_t Mask = FCur.size() - 1;
        size_t I = H & Mask;
        while (FCur[I].Hash != 0) I = (I + 1) & Mask;
        TSlot& Slot = FCur[I];
        Slot.Hash = H;
        Slot.Text.assign(S);
        Slot.Value = std::move(Value);
        ++FCount;
        return Slot.Value;
    }

    size_t FMax;
    size_t FCount = 0; // in FCur
    TTable FCur, FOld;
};

} // namespace quillet
