// Queries and loops: the \Query declaration, whose SQL text is rebuilt from
// the script's lexemes, the \For loop with its parameters, and the column
// reference \%name, found in the innermost enclosing loop that lists it.
#include "queries.h"

#include "diagnostics.h"
#include "handlers.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

namespace {

bool IsWord(const TRepLexem& L, const char* Lower)
{
    if (L.Code != lxIdent) return false;
    std::string S = L.Text;
    return tolower(S) == Lower;
}

// Parses the optional parameter clause of loop F, which stands in block B.
// params := ( "pars" | "params" ) "=" value { [ "," ] value }
void ParseForParams(TSQLFor* F, TBlock* B)
{
    PreGet1();
    if (CurSy.Code != lxIdent) return;
    Get1();
    if (!IsWord(CurSy, "pars") && !IsWord(CurSy, "params")) ErrMsg(etExpected, "\"PARAMS\"");
    TQuery* Qry = F->Query->Qry.get();
    if (Qry->ParamCount() == 0) {
        ShowWarningSync("(это всего лишь) Предупрежнеие: у запроса \"" + F->Query->Name + "\" нет параметров");
    }
    Expect(lxEqual, "\"=\"");
    // The values may refer to the loops around this one.
    F->Parent = B;
    int K = 0;
    for (;;) {
        PreGet1();
        if (CurSy.Code == lxLBrace) {
            if (K > 0) break;
            ErrMsg(etExpectedParamsList, "");
        }
        if (CurSy.Code == lxComma) {
            if (K == 0) ErrMsg(etNotAllowed, "\",\"");
            Get1();
        }
        TForParam* P = IkParser::Expr(F);
        P->ParamIndex = K;
        F->ParamsList.Add(P);
        ++K;
    }
    if (Qry->ParamCount() != K) ErrMsg(etWrongParamsNumber, std::to_string(Qry->ParamCount()) + ")");
}

} // namespace

int TQueryA::FieldIndex(const std::string& Name) const
{
    std::string Key = Name;
    tolower(Key);
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        std::string N = FieldNames[i];
        if (tolower(N) == Key) return static_cast<int>(i);
    }
    return -1;
}

TQueryA* FindQuery(const std::string& Name)
{
    if (!QueryList) return nullptr;
    for (int i = 0; i < QueryList->Count(); ++i)
        if ((*QueryList)[i]->Name == Name) return (*QueryList)[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Running a loop

bool TSQLFor::Exec()
{
    if (!Query || !Query->Qry) ErrMsg(etGeneral, "TSqlFor.Exec: Query is nil");
    const int N = ParamsList.Count();
    if (Query->Qry->ParamCount() < N) ShowMessageSync("TSqlFor.Exec: Query.Qry.Params.Count < ParamsList.Count");
    return IterateParams(N - 1);
}

// Parameter I is the loop around parameters I-1 .. 0: each new value of it
// runs them again from their first value, so the rows are read once per
// combination and the first parameter changes fastest.
bool TSQLFor::IterateParams(int I)
{
    const bool Valid = I >= 0 && I < ParamsList.Count();
    bool R = true;
    bool Stop;
    do {
        // A host that never stops answering "more" must not hold the run:
        // Stop is honoured before every pass.
        if (ThreadExcepted) throw TThreadException();
        if (Valid) ParamsList[I]->Exec();
        R = I <= 0 ? RunRows() : IterateParams(I - 1);
        Stop = !Valid || !ParamsList[I]->MoreValues;
    } while (!Stop);
    return R;
}

bool TSQLFor::RunRows()
{
    TQuery* Qry = Query->Qry.get();
    bool R = true;
    Qry->Open();
    while (!Qry->Eof()) {
        // Stop is honoured at every row, also when the body is empty and a
        // query without end would otherwise hold the run; the body, as a
        // block, honours it between any two of its elements.
        if (ThreadExcepted) throw TThreadException();
        R = TBlock::Exec();
        Qry->Next();
    }
    Qry->Close();
    return R;
}

void TSQLVar::GetData(bool& MoreValues, std::string& Value)
{
    MoreValues = false;
    if (Query && Query->Qry && Query->Qry->Active())
        Value = Query->Qry->Field(FieldIndex);
    else
        Value.assign(1, '0');
}

bool TSQLVar::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

// ---------------------------------------------------------------------------
// Handlers

// Query := "Query" name "{" sql "into" [ ":" ] name { [ "," ] [ ":" ] name } "}"
void Query()
{
    const std::string Name = ExpectIdent();
    if (!RepComponent) ErrMsg(etGeneral, "\\Query needs a database, and this report has no host to give one");
    if (!QueryList) ErrMsg(etGeneral, "\\Query: no parse in progress");
    auto Q = std::make_unique<TQueryA>(RepComponent->CreateQuery(RepComponent->DatabaseName()));
    if (!Q->Qry) ErrMsg(etGeneral, "\\Query: the host gave no query object");
    Q->Name = Name;
    Expect(lxLBrace, "\"{\"");

    // The SQL text is rebuilt from lexemes, one blank before each, so that
    // line breaks and comments of the script never reach the database.
    std::string Sql;
    for (;;) {
        Get1();
        if (CurSy.Code == lxColon) {
            Get1();
            if (CurSy.Code != lxIdent) ErrMsg(etExpectedIdent, " after \":\"");
            Sql += ":" + CurSy.Text;
            continue;
        }
        if (CurSy.Code == lxEnd || CurSy.Code == lxRBrace || IsWord(CurSy, "into")) break;
        if (CurSy.Code == lxQuote) {
            GetUnparsedText();
            Sql += " '" + CurSy.Text + "'";
            Get1();
            continue;
        }
        Sql += " " + CurSy.Text;
    }
    Q->SetSQLText(Sql);
    if (!IsWord(CurSy, "into")) ErrMsg(etExpected, "\"INTO\"");

    for (bool First = true;; First = false) {
        Get1();
        bool Comma = false;
        if (!First && CurSy.Code == lxComma) {
            Comma = true;
            Get1();
        }
        if (CurSy.Code == lxRBrace) {
            if (Comma) ErrMsg(etNotAllowed, "\",\"");
            break;
        }
        if (CurSy.Code == lxColon) Get1();
        if (CurSy.Code != lxIdent) ErrMsg(etExpectedIdent, "");
        Q->FieldNames.push_back(CurSy.Text);
    }
    QueryList->Add(Q.release());
}

// For := "For" name [ params ] "{" body "}"
void ForQry()
{
    auto F = std::make_unique<TSQLFor>();
    TBlock* B = PrgBlockCur;
    const std::string Name = ExpectIdent();
    F->Query = FindQuery(Name);
    if (!F->Query) ErrMsg(etNoSuchQuery, "\"" + Name + "\"");
    ParseForParams(F.get(), B);
    AddBlockAndParse(F.release(), true, true);
}

// % := "%" name
void Variable()
{
    const std::string Name = ExpectIdent();
    // The innermost enclosing loop whose query lists the name.
    for (TPrgElem* E = PrgBlockCur;;) {
        while (E && !dynamic_cast<TSQLFor*>(E)) E = E->Parent;
        if (!E) ErrMsg(etAllowedInForOnly, "\"%\"");
        auto* F = static_cast<TSQLFor*>(E);
        const int I = F->Query ? F->Query->FieldIndex(Name) : -1;
        if (I >= 0) {
            auto V = new TSQLVar;
            V->Query = F->Query;
            V->FieldIndex = I;
            AddElem(V);
            return;
        }
        E = F->Parent;
    }
}

} // namespace quillet
