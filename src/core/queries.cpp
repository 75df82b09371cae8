// Queries and loops: the \Query declaration, whose SQL text goes to the
// database as written, the \For loop with its parameters, and the column
// reference \%name, found in the innermost enclosing loop that lists it.
#include "queries.h"

#include "diagnostics.h"
#include "handlers.h"
#include "parser.h"
#include "scanner.h"
#include "values.h"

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

// The SQL of a \Query: the text from From up to the word "into", where the
// word stands outside quotes ('...' with '' for a quote, "identifiers"), SQL
// comments (-- to the end of the line, /* ... */) and brackets. It goes to the
// database as written, blanks, line ends and comments included. The one
// thing taken out is a comment of the script: "#" outside quotes and SQL
// comments, up to the end of the line (the line end stays), as "#" is a
// comment everywhere else in a script; "\#" is the character itself.
struct TSqlText {
    std::string Text;
    // Where the scan stopped: after "into", or at the "}" or the end of the
    // script that came first.
    size_t End = 0;
    bool Into = false;
};

bool IsSqlWordChar(const char* P)
{
    return *P == '_' || *P == '$' || IsAlphaDigit(P) || static_cast<unsigned char>(*P) >= 0x80;
}

TSqlText ReadSqlText(const char* Text, size_t From)
{
    TSqlText R;
    size_t I = From;
    int Depth = 0;
    TSqlScan S;
    while (Text[I] != '\0') {
        if (const size_t N = SkipQuotedSql(S, Text + I)) {
            R.Text.append(Text + I, N);
            I += N;
            continue;
        }
        const char C = Text[I];
        const char Next = Text[I + 1];
        if (C == '#') {
            while (Text[I] != '\0' && Text[I] != '\r' && Text[I] != '\n') ++I;
            continue;
        } else if (C == '\\' && Next == '#') {
            R.Text += '#';
            I += 2;
            continue;
        } else if (C == '(' || C == '[') {
            ++Depth;
        } else if (C == ')' || C == ']') {
            if (Depth > 0) --Depth;
        } else if (C == '}' && Depth == 0) {
            break;
        } else if (Depth == 0 && (C == 'i' || C == 'I') && (I == From || !IsSqlWordChar(Text + I - 1)) &&
                   (Text[I + 1] == 'n' || Text[I + 1] == 'N') && (Text[I + 2] == 't' || Text[I + 2] == 'T') &&
                   (Text[I + 3] == 'o' || Text[I + 3] == 'O') && !IsSqlWordChar(Text + I + 4)) {
            R.Into = true;
            I += 4;
            break;
        }
        R.Text += C;
        ++I;
    }
    R.End = I;
    return R;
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

    // The SQL is the text up to "into", as written; the scan goes on after it.
    const size_t From = static_cast<size_t>(ScanPos);
    const TSqlText Sql = ReadSqlText(ScanText, From);
    ScanPos = static_cast<int>(Sql.End);
    if (!Sql.Into) ErrMsg(etExpected, "\"INTO\"");
    Q->SetSQLText(Sql.Text);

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
    // A loop's parameters are read before its query opens, so for them a
    // loop around it that lists the name comes first; the loop's own column
    // (which reads 0 then) only when none does.
    const TSQLFor* Own = nullptr;
    if (auto* P = dynamic_cast<TForParam*>(PrgBlockCur)) Own = dynamic_cast<TSQLFor*>(P->Parent);
    TSQLFor* Found = nullptr;
    int FoundIndex = -1;
    // The innermost enclosing loop whose query lists the name.
    std::string InScope; // the loops' queries and their fields, for the message
    for (TPrgElem* E = PrgBlockCur;;) {
        while (E && !dynamic_cast<TSQLFor*>(E)) E = E->Parent;
        if (!E) break;
        auto* F = static_cast<TSQLFor*>(E);
        const int I = F->Query ? F->Query->FieldIndex(Name) : -1;
        if (I >= 0 && (!Found || Found == Own)) {
            const bool Outer = Found != nullptr;
            Found = F;
            FoundIndex = I;
            if (Outer || F != Own) break;
        }
        if (F->Query) {
            std::string Fields;
            for (const std::string& N : F->Query->FieldNames) Fields += (Fields.empty() ? "" : ", ") + N;
            InScope += (InScope.empty() ? "" : "; ") + F->Query->Name + " (" + Fields + ")";
        }
        E = F->Parent;
    }
    if (Found) {
        auto V = new TSQLVar;
        V->Query = Found->Query;
        V->FieldIndex = FoundIndex;
        AddElem(V);
        return;
    }
    if (InScope.empty()) ErrMsg(etAllowedInForOnly, "\"%" + Name + "\": a field is read inside a \\For over its query");
    ErrMsg(etGeneral, "No field \"" + Name + "\" in the queries of the loops around it: " + InScope);
}

} // namespace quillet
