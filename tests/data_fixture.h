// Runs report scripts against the sample shop database with a host whose
// external values come from a table, and hands back what was printed, the
// messages shown and what the queries were asked, all in UTF-8.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layout_fixture.h"
#include "qtdatabase.h"

using namespace quillet;

namespace data_fixture {

using layout_fixture::FirstLines;
using layout_fixture::ToUtf8;

inline const std::string ShopDb = std::string(QUILLET_BINARY_DIR) + "/examples/shop.db";

class TDataHost;

// A query that tells its host what SQL it was given and what values were
// bound each time it was opened.
class TRecordingQuery : public TQuery {
public:
    TRecordingQuery(std::unique_ptr<TQuery> Q, std::vector<std::string>& Sql, std::vector<std::string>& Opens)
        : FQ(std::move(Q)), FSql(Sql), FOpens(Opens) {}
    void SetSQL(const std::string& Text) override
    {
        FSql.push_back(ToUtf8(Text));
        FValues.assign(static_cast<size_t>(SqlPositionalParams(Text).Count), std::string());
        FQ->SetSQL(Text);
    }
    int ParamCount() const override { return FQ->ParamCount(); }
    void SetParam(int Index, const std::string& Value) override
    {
        if (Index >= 0 && Index < static_cast<int>(FValues.size())) FValues[static_cast<size_t>(Index)] = ToUtf8(Value);
        FQ->SetParam(Index, Value);
    }
    void Open() override
    {
        std::string S;
        for (const std::string& V : FValues) S += (S.empty() ? "" : ",") + V;
        FOpens.push_back(S);
        FQ->Open();
    }
    void Close() override { FQ->Close(); }
    void Next() override { FQ->Next(); }
    bool Eof() const override { return FQ->Eof(); }
    bool Active() const override { return FQ->Active(); }
    std::string Field(int Index) const override { return FQ->Field(Index); }
    std::string FieldBytes(int Index) const override { return FQ->FieldBytes(Index); }

private:
    std::unique_ptr<TQuery> FQ;
    // The host's logs; only touched while the host runs the report.
    std::vector<std::string>& FSql;
    std::vector<std::string>& FOpens;
    std::vector<std::string> FValues;
};

// External values from a table: a name with several values answers them in
// turn, with MoreValues true until the last, then starts again. An unknown
// name leaves Data as it came.
class TDataHost : public TReportHost {
public:
    std::string Database = ShopDb;
    std::string Folder; // where pictures are read from; empty: the working folder
    std::map<std::string, std::vector<std::string>> Ext; // UTF-8
    std::vector<std::string> Asked;                      // name(data in)
    std::vector<std::string> Sql;
    std::vector<std::string> Opens;

    bool ExtFunction(const std::string& ExtName, std::string& Data, bool& MoreValues) override
    {
        const std::string Name = ToUtf8(ExtName);
        Asked.push_back(Name + "(" + ToUtf8(Data) + ")");
        auto It = Ext.find(Name);
        MoreValues = false;
        if (It == Ext.end() || It->second.empty()) return false;
        size_t& I = FNext[Name];
        Data = It->second[I];
        I = (I + 1) % It->second.size();
        MoreValues = I != 0;
        return true;
    }
    std::string DatabaseName() const override { return Database; }
    std::unique_ptr<TQuery> CreateQuery(const std::string& Name) override
    {
        return std::make_unique<TRecordingQuery>(FSession->CreateQuery(Name), Sql, Opens);
    }
    std::string BaseFolder() const override { return Folder; }

private:
    std::map<std::string, size_t> FNext;
    std::unique_ptr<TQtDatabaseSession> FSession = std::make_unique<TQtDatabaseSession>();
};

struct TDataRun {
    // The printed fragments in order; a line break is "\n", a new page "\f".
    std::string Text;
    std::vector<std::string> Messages;
    std::vector<std::string> Images; // the image list dump
};

// Parses and runs the UTF-8 script with Host (which may be nullptr) on the
// fixed-metrics canvas at 300 dpi, where no test line wraps, or on Canvas at
// its own resolution.
inline TDataRun RunData(const std::string& ScriptUtf8, TReportHost* Host, TCanvas* Canvas = nullptr)
{
    TDataRun R;
    static TReportRun Run;
    static TFixedCanvas Fixed;
    Run.SetScript(ScriptUtf8);
    if (!Canvas) {
        Canvas = &Fixed;
        Fixed.Font().SetPixelsPerInch(300);
    }
    TReportRun::Reset();
    TMessageSink Old = SetMessageSink([](const std::string&) {});
    const TRunResult Result = Run.Run(Canvas, Host);
    SetMessageSink(Old);
    for (const std::string& M : Result.Messages) R.Messages.push_back(ToUtf8(M));
    // A stopped run reads as the message of the cancel, last.
    if (Result.Cancelled) R.Messages.push_back(ToUtf8(TThreadException().what()));
    if (ImgList) {
        for (int i = 0; i < ImgList->Count(); ++i) {
            const TImgElem* E = (*ImgList)[i];
            if (auto* S = dynamic_cast<const TIEImgStr*>(E)) R.Text += ToUtf8(S->Str.String());
            else if (dynamic_cast<const TIENewLine*>(E)) R.Text += "\n";
            else if (auto* P = dynamic_cast<const TIENewPage*>(E); P && P->PageNo > 1) R.Text += "\f";
        }
    }
    layout_fixture::TLineList List;
    TReportRun::DumpImages(&List);
    R.Images = List.Lines;
    return R;
}

} // namespace data_fixture
