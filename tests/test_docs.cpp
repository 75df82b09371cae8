// The documents' examples: every script under docs/examples renders without
// a message, the ones that read the sample shop give the same pages on
// SQLite and PostgreSQL, and the documents and the folder name each other,
// so that neither can drift from the program.
//
// A script states what it needs in comment lines of its own: "# db: shop"
// for the sample database and "# ext: name=value" for each answer of an
// external value (several lines of one name are answered in turn).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "data_fixture.h"
#include "pg_fixture.h"

using namespace quillet;

using namespace data_fixture;
using namespace pg_fixture;

namespace {

namespace fs = std::filesystem;

const fs::path Docs = fs::path(QUILLET_SOURCE_DIR) / "docs";

struct TExample {
    std::string Name; // the file name
    std::string Script;
    bool UsesShop = false;
    std::vector<std::pair<std::string, std::string>> Ext;
};

std::vector<TExample> Examples()
{
    std::vector<TExample> R;
    for (const auto& Entry : fs::directory_iterator(Docs / "examples")) {
        if (Entry.path().extension() != ".qrs") continue;
        TExample E;
        E.Name = Entry.path().filename().string();
        E.Script = ReadFile(Entry.path().string());
        std::istringstream Lines(E.Script);
        for (std::string L; std::getline(Lines, L);) {
            if (L == "# db: shop") E.UsesShop = true;
            if (L.rfind("# ext: ", 0) == 0) {
                const std::string NameValue = L.substr(7);
                const size_t Eq = NameValue.find('=');
                if (Eq != std::string::npos) E.Ext.emplace_back(NameValue.substr(0, Eq), NameValue.substr(Eq + 1));
            }
        }
        R.push_back(std::move(E));
    }
    std::sort(R.begin(), R.end(), [](const TExample& A, const TExample& B) { return A.Name < B.Name; });
    return R;
}

TDataRun RunExample(const TExample& E, const std::string& Database)
{
    TDataHost H;
    H.Folder = (Docs / "examples").string(); // the pictures beside the scripts
    H.Database = Database;
    for (const auto& [Name, Value] : E.Ext) H.Ext[Name].push_back(Value);
    return RunData(E.Script, &H);
}

int PageCount(const TDataRun& R)
{
    return static_cast<int>(std::count_if(R.Images.begin(), R.Images.end(),
                                          [](const std::string& L) { return L.rfind("TIENewPage(", 0) == 0; }));
}

// The names that the documents give under examples/ and pictures/, which
// are relative to docs/ ("docs/examples/x.qrs" in a command line too).
// "../examples/..." names the repository's own examples and is not counted.
std::set<std::string> Mentioned(const std::string& Folder)
{
    std::set<std::string> R;
    const std::regex Ref("(^|[^./A-Za-z0-9_])(docs/)?" + Folder + "/([A-Za-z0-9_.-]+)");
    for (const auto& Entry : fs::directory_iterator(Docs)) {
        if (Entry.path().extension() != ".md") continue;
        const std::string Text = ReadFile(Entry.path().string());
        for (std::sregex_iterator It(Text.begin(), Text.end(), Ref), End; It != End; ++It) {
            std::string Name = (*It)[3];
            while (!Name.empty() && Name.back() == '.') Name.pop_back(); // the end of a sentence
            R.insert(Name);
        }
    }
    return R;
}

} // namespace

// Each example stands for a claim of the documents; a message means the
// claim or the program has changed.
TEST(Docs, EveryExampleRendersWithoutAMessage)
{
    const std::vector<TExample> All = Examples();
    ASSERT_FALSE(All.empty());
    for (const TExample& E : All) {
        const TDataRun R = RunExample(E, ShopDb);
        EXPECT_TRUE(R.Messages.empty()) << E.Name << ":\n" << (R.Messages.empty() ? "" : R.Messages.front());
        EXPECT_GE(PageCount(R), 1) << E.Name;
        EXPECT_FALSE(R.Text.empty()) << E.Name;
    }
}

// The recipes promise reports a user can copy onto either database: the
// same pages, fragment for fragment, from both.
TEST(Docs, DatabaseExamplesGiveTheSamePagesOnPostgres)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;
    int Compared = 0;
    for (const TExample& E : Examples()) {
        if (!E.UsesShop) continue;
        const TDataRun Lite = RunExample(E, ShopDb);
        const TDataRun Pg = RunExample(E, Uri);
        EXPECT_TRUE(Pg.Messages.empty()) << E.Name << ":\n" << (Pg.Messages.empty() ? "" : Pg.Messages.front());
        EXPECT_EQ(Lite.Images, Pg.Images) << E.Name;
        ++Compared;
    }
    // The five recipes at least.
    EXPECT_GE(Compared, 5);
}

TEST(Docs, DocumentsAndExamplesNameEachOther)
{
    std::set<std::string> Files;
    for (const auto& Entry : fs::directory_iterator(Docs / "examples")) Files.insert(Entry.path().filename().string());
    const std::set<std::string> Named = Mentioned("examples");
    for (const std::string& N : Named) EXPECT_TRUE(Files.count(N)) << "docs name examples/" << N << ", which does not exist";
    for (const std::string& F : Files) EXPECT_TRUE(Named.count(F)) << "docs/examples/" << F << " is named by no document";
    for (const std::string& P : Mentioned("pictures"))
        EXPECT_TRUE(fs::exists(Docs / "pictures" / P)) << "docs name pictures/" << P << ", which does not exist";
}

// A script shown in a document is the file the tests render, character for
// character: "[`examples/x.qrs`](examples/x.qrs):", an empty line, then the
// script in a fenced block.
TEST(Docs, ScriptsShownInTheDocumentsAreTheFiles)
{
    const std::regex Shown("\\[`examples/([A-Za-z0-9_.-]+)`\\]\\(examples/[A-Za-z0-9_.-]+\\):\n\n```\n([\\s\\S]*?)```");
    int Count = 0;
    for (const auto& Entry : fs::directory_iterator(Docs)) {
        if (Entry.path().extension() != ".md") continue;
        const std::string Text = ReadFile(Entry.path().string());
        for (std::sregex_iterator It(Text.begin(), Text.end(), Shown), End; It != End; ++It) {
            const std::string Name = (*It)[1];
            EXPECT_EQ((*It)[2].str(), ReadFile((Docs / "examples" / Name).string()))
                << Entry.path().filename().string() << " shows examples/" << Name << " otherwise than the file";
            ++Count;
        }
    }
    EXPECT_GT(Count, 0);
}
