// Small helpers shared by the whole engine: an owning object list, decimal
// rounding with a process-wide precision, the character classes of scripts
// and expressions, and a few string helpers. Text is UTF-8.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillet {

// An ordered list that owns its items. Destroying the list, or deleting from
// it, destroys the items in index order. It never holds a null entry.
template <class T>
class TListX {
public:
    TListX() = default;
    TListX(const TListX&) = delete;
    TListX& operator=(const TListX&) = delete;
    ~TListX() { Clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    T* operator[](int Index) const { return FItems[static_cast<size_t>(Index)]; }
    T* Items(int Index) const { return FItems[static_cast<size_t>(Index)]; }

    // Takes ownership; returns the new item's index.
    int Add(T* Item) { FItems.push_back(Item); return Count() - 1; }
    void Insert(int Index, T* Item) { FItems.insert(FItems.begin() + Index, Item); }
    // Takes the item out without destroying it; its old index, or -1.
    int Remove(T* Item) {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i] == Item) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i)); return static_cast<int>(i); }
        return -1;
    }
    // Destroys the item at Index.
    void Delete(int Index) {
        T* Item = FItems[static_cast<size_t>(Index)];
        FItems.erase(FItems.begin() + Index);
        delete Item;
    }
    // Destroys the items from Index to the end, in index order.
    void DeleteFrom(int Index) {
        for (size_t i = static_cast<size_t>(Index); i < FItems.size(); ++i) delete FItems[i];
        FItems.resize(static_cast<size_t>(Index));
    }
    void Clear() { DeleteFrom(0); }

private:
    std::vector<T*> FItems;
};

// A callable handed to a function that calls it before returning. It refers
// to the caller's callable instead of copying it: std::function allocates for
// a lambda that captures more than two pointers, and the layout hands one to
// every table cell it runs.
template <class Signature>
class TCallRef;

template <class R, class... A>
class TCallRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TCallRef>)
    TCallRef(F&& Fn)
        : FObj(const_cast<void*>(static_cast<const void*>(std::addressof(Fn)))),
          FCall([](void* Obj, A... Args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(Obj))(std::forward<A>(Args)...);
          })
    {
    }
    R operator()(A... Args) const { return FCall(FObj, std::forward<A>(Args)...); }

private:
    void* FObj;
    R (*FCall)(void*, A...);
};

// Decimals to which evaluated expressions are rounded.
extern int Precision;

long double RoundFloat(long double X, int Digits);
std::string BoolToStr(bool B);
// Lower-case copy: ASCII letters and the Cyrillic А..Я; the argument is
// replaced by it too.
std::string tolower(std::string& S);
// The length in bytes of the identifier character that starts at S (ASCII
// letters and digits, "_", the Cyrillic letters А..я), or 0. S points into a
// NUL-terminated text, so a cut sequence at its end is simply no letter.
int AlphaDigitLen(const char* S);
inline bool IsAlphaDigit(const char* S) { return AlphaDigitLen(S) != 0; }
bool IsDigit(char C);

// UTF-8 text counted in characters. A byte that starts no well-formed
// sequence counts as one character of its own, so that any byte string has a
// length and no cut ever falls inside a well-formed character.
// The length in bytes of the character at S[I] (1 to 4; 0 at the end).
int CharLen(const std::string& S, size_t I);
size_t CharCount(const std::string& S);
size_t CharCount(const char* S, size_t Bytes);
// The first N characters of S.
std::string CharPrefix(const std::string& S, size_t N);
// What a message quotes of a text that may be as long as a whole script: its
// first MaxChars characters, and "..." when there is more.
std::string Excerpt(std::string_view S, size_t MaxChars = 200);
// Engine text as a terminal or a test shows it: CR LF turned to LF.
std::string TerminalText(const std::string& S);

// Pos is 1-based, as are the positions returned; they count bytes, and a
// word is a run of identifier characters.
std::string LeftOp(const std::string& S, int Pos);
std::string RightOp(const std::string& S, int Pos);
int RightOpEnd(const std::string& S, int Pos);
std::string CutSpaces(const std::string& S);

} // namespace quillet
