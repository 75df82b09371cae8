// The table elements and the \TABLE, \TH, \TR and \TD commands. Cells are
// boxes (so a row's cells stand side by side, each inset by the rule
// thickness); a row draws its rules after its cells, over them: one vertical
// rule at the left edge of every column and one closing the table's right
// edge, the rule under the row and, for the first row of a group, the rule
// over it.
#include "tables.h"

#include <memory>

#include "diagnostics.h"
#include "handlers.h"
#include "parser.h"
#include "scanner.h"

// ---------------------------------------------------------------------------
// Table

namespace quillet {

TPETable::~TPETable()
{
    delete Header;
}

int TPETable::TotalWidth() const
{
    long long W = Border;
    for (int C : ColWidths) W += C;
    return MovePx(0, W);
}

void TPETable::SetHeader(TPETH* H)
{
    if (Header) FReplaced.Add(Header);
    Header = H;
}

void TPETable::DropHeader(TPETH* H)
{
    if (Header == H)
        Header = nullptr;
    else
        FReplaced.Remove(H);
}

bool TPETable::Exec()
{
    const TTextArea Saved = TextArea;
    // The header wraps at the table's width.
    TextArea.Right = MovePx(TextArea.Left, TotalWidth());
    if (Header) Header->Exec();
    TextArea = Saved;
    const int Count = Items.Count();
    for (int i = 0; i < Count; ++i) {
        if (ThreadExcepted) throw TThreadException();
        // Every row written directly in the table closes its top; of the rows
        // a loop or a conditional makes, only the first does, the others
        // start on the rule under the row above.
        FirstRow = true;
        Items[i]->Exec();
    }
    // Below the last row's bottom rule.
    CurPos.Y = MovePx(CurPos.Y, Border);
    TextArea = Saved;
    return true;
}

// ---------------------------------------------------------------------------
// Header

bool TPETH::Exec()
{
    if (CurPos.X != TextArea.Left) DoNewLine();
    struct TRunning {
        bool& Flag;
        bool Was;
        explicit TRunning(bool& F) : Flag(F), Was(F) { Flag = true; }
        ~TRunning() { Flag = Was; }
    } Running(FRunning);
    // A header made of a row closes its own top, on every page.
    if (Table) Table->FirstRow = true;
    const bool Result = TBlock::Exec();
    DoNewLine();
    return Result;
}

// ---------------------------------------------------------------------------
// Row

bool TPETR::ExecTDs()
{
    size_t Column = 0;
    const int Count = Items.Count();
    if (FCells.size() != static_cast<size_t>(Count)) {
        FCells.clear();
        for (int i = 0; i < Count; ++i) FCells.push_back(dynamic_cast<TPETD*>(Items[i]));
    }
    for (int i = 0; i < Count; ++i) {
        if (ThreadExcepted) throw TThreadException();
        TPrgElem* E = Items[i];
        TPETD* D = FCells[static_cast<size_t>(i)];
        if (D && Column < Table->ColWidths.size()) {
            D->Width = Table->ColWidths[Column++];
            D->Border = Table->Border;
            D->Pad = Table->Pad;
            D->Framed = false;
        }
        E->Exec();
    }
    return true;
}

bool TPETR::Exec()
{
    const int X0 = CurPos.X;
    bool Moved = false;
    const bool Result = RunKeptTogether(this, [this] { return ExecTDs(); }, [&] {
        // The row moved to a fresh page: the header goes above it again (not
        // when this row is part of the header that is being printed), and
        // the row closes its top.
        TPETH* H = Table->Header;
        if (H && !H->IsRunning()) H->Exec();
        // The rules stand at X0; the cells must too, whatever the header or
        // the new page did with the position.
        CurPos.X = X0;
        Moved = true;
    });
    if (Moved) Table->FirstRow = true;

    // Each cell left CurPos.Y at its top; LineBottom is below the tallest.
    const int Y0 = CurPos.Y;
    const int B = Table->Border;
    int X = X0;
    for (int W : Table->ColWidths) {
        if (B > 0) ImgList->Add<TIELine>(X, Y0, X, LineBottom, B);
        X = MovePx(X, static_cast<long long>(W) - B);
    }
    // The rule closing the table's right edge, on the last column's right
    // bar, where the rule under the row ends.
    if (B > 0) ImgList->Add<TIELine>(X, Y0, X, LineBottom, B);
    // The next row begins on this row's bottom rule.
    CurPos.X = X0;
    CurPos.Y = MovePx(LineBottom, -static_cast<long long>(B));
    if (B > 0) ImgList->Add<TIELine>(X0, CurPos.Y, MovePx(X, B), CurPos.Y, B);
    if (Table->FirstRow) {
        if (B > 0) ImgList->Add<TIELine>(X0, Y0, X, Y0, B);
        Table->FirstRow = false;
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Parser handlers

namespace {

// The nearest table at or above Block, or nullptr.
TPETable* EnclosingTable(TBlock* Block)
{
    for (TPrgElem* E = Block; E; E = E->Parent)
        if (auto* T = dynamic_cast<TPETable*>(E)) return T;
    return nullptr;
}

// The nearest row at or above Block, or nullptr.
TPETR* EnclosingRow(TBlock* Block)
{
    for (TPrgElem* E = Block; E; E = E->Parent)
        if (auto* R = dynamic_cast<TPETR*>(E)) return R;
    return nullptr;
}

} // namespace

// TABLE := "TABLE" [ "cols" ["="] ] number { [","] number } frame "{" content "}"
void Table()
{
    auto T = std::make_unique<TPETable>();
    PreGet1();
    if (CurSy.Code == lxIdent) {
        Get1();
        std::string Word = CurSy.Text;
        if (tolower(Word) != "cols") ErrMsg(etExpected, "\"COLS\"");
        TestNext(lxEqual);
    }
    do {
        T->ColWidths.push_back(MmToPxX(ExpectNumber()));
        TestNext(lxComma);
        PreGet1();
    } while (CurSy.Code == lxNumber);
    ParseFrame(T->Border, T->Pad);
    AddBlockAndParse(T.release(), true, true);
}

// TH := "TH" "{" content "}"
void TableTH()
{
    TPETable* T = EnclosingTable(PrgBlockCur);
    if (!T) ErrMsg(etNotAllowed, "\"TH\"");
    auto* H = new TPETH;
    H->Table = T;
    H->Parent = T;
    T->SetHeader(H);
    try {
        ParseBlock(H, true, true);
    } catch (...) {
        T->DropHeader(H);
        delete H;
        throw;
    }
}

// TR := "TR" "{" content "}"
void TableTR()
{
    TPETable* T = EnclosingTable(PrgBlockCur);
    if (!T) ErrMsg(etNotAllowed, "\"TR\"");
    auto* R = new TPETR;
    R->Table = T;
    AddBlockAndParse(R, true, true);
}

// TD := "TD" "{" content "}"
void TableTD()
{
    TPETable* T = EnclosingTable(PrgBlockCur);
    if (!T || !EnclosingRow(PrgBlockCur)) ErrMsg(etNotAllowed, "\"TD\"");
    auto* D = new TPETD;
    D->Table = T;
    AddBlockAndParse(D, true, true);
}

} // namespace quillet
