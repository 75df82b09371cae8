// The scanner at both levels: text runs, commands and escapes at the main
// level, numbers, identifiers and symbols at the parameter level, raw text up
// to a stop character, the end of the script, and junk that must never crash.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "cp1251.h"
#include "diagnostics.h"
#include "scanner.h"

using namespace quillet;

namespace {

std::string R(const char* Utf8) { return Utf8; }

struct Lex {
    int Code;
    std::string Text;
    bool operator==(const Lex&) const = default;
};

void PrintTo(const Lex& L, std::ostream* Os) { *Os << "{" << L.Code << ", \"" << L.Text << "\"}"; }

class Scanner : public ::testing::Test {
protected:
    void TearDown() override { ScanInit(nullptr); } // Src dies with the fixture
    void Scan(std::string Text)
    {
        Src = std::move(Text);
        ScanInit(Src.c_str());
    }
    // Every lexeme up to the end, read with Read.
    std::vector<Lex> All(const std::string& Text, void (*Read)())
    {
        Scan(Text);
        std::vector<Lex> Out;
        for (size_t Guard = 0; Guard <= Src.size(); ++Guard) {
            Read();
            if (CurSy.Code == lxEnd) break;
            Out.push_back({CurSy.Code, CurSy.Text});
        }
        return Out;
    }
    // The message of the error that Read raises on Text.
    std::string Error(const std::string& Text, void (*Read)())
    {
        Scan(Text);
        try {
            for (size_t Guard = 0; Guard <= Src.size(); ++Guard) Read();
        } catch (const Exception& E) {
            return E.what();
        }
        return "(no error)";
    }
    std::string Src;
};

TEST_F(Scanner, MainLevel)
{
    struct Case { std::string Script; std::vector<Lex> Expected; };
    const Case Cases[] = {
        // Blanks and line ends fold into one space; the final line end goes.
        {"Hello   world\r\n  next\r\n", {{100, "Hello world next"}}},
        // A run keeps the blank before a command; the blank after it is skipped.
        {"Total: \\bd 5", {{100, "Total: "}, {10, "bd"}, {100, "5"}}},
        // "\#" is the escape for a "#" that would otherwise open a comment.
        {"\\#5", {{100, "#"}, {100, "5"}}},
        {"# remark\nabc # more\n  def", {{100, "abc "}, {100, "def"}}},
        // The line end after a comment stops the skipping; the empty line's
        // LF then becomes a one-space run.
        {"# c\r\n\r\n\\bd", {{100, " "}, {10, "bd"}}},
        // A "{" inside a run is text; only "#", "\" and "}" end a run.
        {"a{b", {{100, "a{b"}}},
        {"a}b", {{100, "a"}, {107, ""}, {100, "b"}}},
        // Tabs are not blanks.
        {"x\t\ty", {{100, "x\t\ty"}}},
        // Symbols and unknown names after a backslash stand for themselves.
        {"\\{\\}\\\\\\5\\Foo\\Itali", {{100, "{"}, {100, "}"}, {100, "\\"}, {100, "5"}, {100, "Foo"}, {100, "Itali"}}},
        // Two-character operators are read whole, so they name no command.
        {"\\<>\\!=\\<=", {{100, "<>"}, {100, "!="}, {100, "<="}}},
        // Blanks may stand between the backslash and the name; the lookup
        // ignores the case of ASCII letters but keeps the name as written.
        {"\\ bd\\BD\\iT", {{10, "bd"}, {10, "BD"}, {9, "iT"}}},
        // Cyrillic letters never fold: this is no command, and stays text.
        {R("\\Бд"), {{100, R("Бд")}}},
        // A number too large for a lexeme is written as it stands.
        {"\\99999999999 x", {{100, "99999999999"}, {100, "x"}}},
        // A lone CR before a command gives an empty run; that is no end.
        {"# c\n\r\\bd", {{10, "bd"}}},
        // A trailing backslash ends the script.
        {"abc \\ \r\n", {{100, "abc "}}},
        {"", {}},
        {" \r\n # only a comment", {}},
    };
    for (const Case& C : Cases) EXPECT_EQ(All(C.Script, Get), C.Expected) << C.Script;
}

// The table's rows and names are what scripts and stored codes rely on.
TEST_F(Scanner, EveryCommandNameGivesItsFirstRowsCode)
{
    const char* const Names[CmdCount] = {
        "Rem", "Query", "Ext", "%", "Date", "Title", "Blank", "Font", "it", "bd",
        "NORMAL", "rm", "FONTSIZE", "Sz", "Page", "PSize", "TMargin", "BMargin", "LMargin", "RMargin",
        "PageTop", "PageBot", "PageBottom", "NewPage", "PageNum", "For", "Next", "TABLE", "Box", "Skip",
        "HSkip", "VSkip", ".", "EOL", "/", "CENTER", "!", "RIGHT", ">", "EXT",
        "%", "BOLD", "SPACE", "SET", "$", "LEFT", "<", "TH", "TR", "TD",
        "Orientation", "EVAL", "ITALIC", "IF", "NOBREAK", "FmtDate", "PageCount", "Image"};
    for (int Row = 0; Row < CmdCount; ++Row) {
        ASSERT_NE(FCmd[Row].Name, nullptr) << Row;
        EXPECT_STREQ(FCmd[Row].Name, Names[Row]) << Row;
        // Row 39 "EXT" equals row 2 "Ext" and row 40 repeats row 3's "%":
        // the first equal row wins, so those two are never chosen.
        const int Code = Row == 39 ? 3 : Row == 40 ? 4 : Row + 1;
        std::string Lower = Names[Row];
        for (char& C : Lower) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        for (const std::string& Name : {std::string(Names[Row]), Lower}) {
            Scan("\\" + Name + " ");
            Get();
            EXPECT_EQ(CurSy.Code, Code) << Name;
            EXPECT_EQ(CurSy.Text, Name);
        }
    }
}

TEST_F(Scanner, ParameterLevel)
{
    struct Case { std::string Script; std::vector<Lex> Expected; };
    const Case Cases[] = {
        // Digits end a number; letters after them start an identifier.
        {"12abc 007", {{101, "12"}, {102, "abc"}, {101, "007"}}},
        {"_a1 b2_", {{102, "_a1"}, {102, "b2_"}}},
        // The Cyrillic letters А..я are identifier characters.
        {R("Имя1 яА"), {{102, R("Имя1")}, {102, R("яА")}}},
        // Every one-character symbol; those that double as command names share
        // the command's code, except "%" which has 40 rather than row 3's 4.
        {", : = { } ( ) [ ] ' \" \\ + - * ? ~ . / % $ < > !",
         {{103, ","}, {104, ":"}, {105, "="}, {106, "{"}, {107, "}"}, {108, "("}, {109, ")"},
          {110, "["}, {111, "]"}, {112, "'"}, {113, "\""}, {114, "\\"}, {115, "+"}, {116, "-"},
          {117, "*"}, {118, "?"}, {119, "~"}, {33, "."}, {35, "/"}, {40, "%"}, {45, "$"},
          {47, "<"}, {39, ">"}, {37, "!"}}},
        // Two-character operators, and pairs that are not one.
        {"<> != >= <= =< <>= >== !!=",
         {{122, "<>"}, {122, "!="}, {120, ">="}, {121, "<="}, {105, "="}, {47, "<"},
          {122, "<>"}, {105, "="}, {120, ">="}, {105, "="}, {37, "!"}, {122, "!="}}},
        // Comments and line ends between parameters are skipped.
        {"1 # one\r\n  2,#x\n3", {{101, "1"}, {101, "2"}, {103, ","}, {101, "3"}}},
    };
    for (const Case& C : Cases) EXPECT_EQ(All(C.Script, Get1), C.Expected) << C.Script;
}

TEST_F(Scanner, NumberValues)
{
    Scan("2147483647 0042");
    Get1();
    EXPECT_EQ(CurSy.Number, 2147483647);
    Get1();
    EXPECT_EQ(CurSy.Number, 42);

    // One more than 32 bits hold is no lexeme at all: code 255, text and
    // value left from before, and the digits consumed even by a peek.
    for (void (*Read)() : {Get1, PreGet1}) {
        Scan("7 2147483648 x");
        Get1();
        Read();
        EXPECT_EQ(CurSy.Code, lxEnd);
        EXPECT_EQ(CurSy.Text, "7");
        EXPECT_EQ(CurSy.Number, 7);
        EXPECT_EQ(ScanPos, 12);
        Get1();
        EXPECT_EQ(CurSy.Text, "x");
    }
}

TEST_F(Scanner, PreGet1PeeksWhatGet1ThenReads)
{
    // The blanks in front are consumed by the peek; the lexeme is not.
    for (const char* Script : {"  42", "  abc", "  <=", " # c\n ,"}) {
        Scan(Script);
        PreGet1();
        const Lex Peeked{CurSy.Code, CurSy.Text};
        const int Start = ScanPos;
        EXPECT_EQ(Src.find_first_not_of(" #c\n"), static_cast<size_t>(Start)) << Script;
        Get1();
        EXPECT_EQ((Lex{CurSy.Code, CurSy.Text}), Peeked) << Script;
        EXPECT_EQ(static_cast<size_t>(ScanPos), Src.size()) << Script;
    }
}

TEST_F(Scanner, UnknownSymbolsRaiseWithTheCharacterQuoted)
{
    // No lexeme starts with these: Ё and the letters of other scripts are
    // text, never part of a name; a stray byte is a character of its own.
    for (const std::string Sym : {"&", ";", "^", "|", "@", "`", "\t", "\x7F", "\x80", "\xBF", "\xA8", "\x01",
                                  "Ё", "ü", "λ", "東", "😀"}) {
        const std::string Script = "1 " + Sym + "2";
        EXPECT_EQ(Error(Script, Get1), "Unknown symbol: \r\n(position: 2(0x2) symbol: \"" + Sym + "\")\r\n" + Script);
        EXPECT_EQ(ScanPos, 2);
        // A peek raises the same, and so does a command name.
        EXPECT_EQ(Error(Sym, PreGet1).substr(0, 16), "Unknown symbol: ");
        EXPECT_EQ(Error("\\" + Sym, Get).substr(0, 16), "Unknown symbol: ");
    }
    // Positions count characters: after a Cyrillic name the same as before.
    EXPECT_EQ(Error("Имя ü", Get1), "Unknown symbol: \r\n(position: 4(0x4) symbol: \"ü\")\r\nИмя ü");
    // The line end after a comment stops the skipping, and no lexeme starts with it.
    EXPECT_EQ(Error("# c\n\n5", Get1), "Unknown symbol: \r\n(position: 4(0x4) symbol: \"\n\")\r\n# c\n\n5");
}

TEST_F(Scanner, OpeningBraceAtMainLevelIsNotAllowed)
{
    EXPECT_EQ(Error("\\bd {x}", Get), "Not allowed is: \"{\" (use \"\\{\")\r\n(position: 4(0x4) symbol: \"{\")\r\n\\bd {x}");
}

TEST_F(Scanner, UnparsedText)
{
    struct Case { std::string Script; bool UntilBrace; std::string Text; int Pos; };
    const Case Cases[] = {
        // Up to the stop character, which stays for the caller.
        {"{ a b }", true, "{ a b ", 6},
        // The first character is taken even when it is a stop character;
        // blanks, comments and line ends are taken literally.
        {"}x}", true, "}x", 2},
        {" # no comment\r\n}", true, " # no comment\r\n", 15},
        {"it's", false, "it", 2},
        // Without a stop character it runs to the end of the script.
        {"abc", false, "abc", 3},
        // At the end there is nothing to take, and nothing to pass.
        {"", true, "", 0},
    };
    for (const Case& C : Cases) {
        Scan(C.Script);
        CurSy.Code = 0;
        C.UntilBrace ? GetUnparsedTextUntilCBrr() : GetUnparsedText();
        EXPECT_EQ(CurSy.Code, lxText) << C.Script;
        EXPECT_EQ(CurSy.Text, C.Text) << C.Script;
        EXPECT_EQ(ScanPos, C.Pos) << C.Script;
        EXPECT_EQ(_PosIndex(), ScanPos);
    }
    // A second read at the end stays at the end.
    Scan("ab");
    GetUnparsedText();
    GetUnparsedText();
    EXPECT_EQ(CurSy.Text, "");
    EXPECT_EQ(ScanPos, 2);
}

TEST_F(Scanner, EndOfScriptLeavesTheLastLexemeInPlace)
{
    for (void (*Read)() : {Get, Get1, PreGet1}) {
        Scan("42 # tail");
        Get1();
        Read();
        EXPECT_EQ(CurSy.Code, lxEnd);
        EXPECT_EQ(CurSy.Text, "42");
        EXPECT_EQ(CurSy.Number, 42);
        EXPECT_EQ(static_cast<size_t>(ScanPos), Src.size());
    }
    // ScanInit hands back the text it replaces, so a nested scan can restore it.
    Scan("x");
    const char* Outer = ScanText;
    EXPECT_EQ(ScanInit(nullptr), Outer);
    Get();
    EXPECT_EQ(CurSy.Code, lxEnd);
    EXPECT_EQ(ScanInit(Outer), nullptr);
    EXPECT_EQ(ScanPos, 0);
}

// Junk in: lexemes or a script error out, never a crash, a hang or a read
// past the terminating NUL (each text sits in a buffer of exactly its size).
TEST_F(Scanner, JunkNeverCrashes)
{
    std::mt19937 Rng(20240611);
    // Mostly the characters the scanner cares about, so that commands,
    // comments and operators turn up often; the rest is any non-NUL byte.
    const std::string Useful = "\\#{}<>!=% \r\n0123456789abEOLbd\xC0\xFF\xD0\xD1\x90";
    std::uniform_int_distribution<int> Len(0, 40), Byte(1, 255), Pick(0, 3);
    std::uniform_int_distribution<size_t> UsefulAt(0, Useful.size() - 1);
    for (int Case = 0; Case < 4000; ++Case) {
        const int N = Len(Rng);
        std::unique_ptr<char[]> Text(new char[static_cast<size_t>(N) + 1]);
        for (int i = 0; i < N; ++i)
            Text[i] = Pick(Rng) ? Useful[UsefulAt(Rng)] : static_cast<char>(Byte(Rng));
        Text[N] = '\0';
        ScanInit(Text.get());
        const int Mode = Case % 3;
        try {
            for (int Turn = 0;; ++Turn) {
                ASSERT_LE(Turn, N + 1) << "no progress";
                if (Mode == 0) {
                    Get();
                } else if (Mode == 1) {
                    Get1();
                } else {
                    PreGet1();
                    const Lex Peeked{CurSy.Code, CurSy.Text};
                    if (Turn % 4 == 3) {
                        GetUnparsedTextUntilCBrr();
                        ASSERT_EQ(CurSy.Code, lxText);
                    } else {
                        Get1();
                        // A number too large is consumed even by a peek.
                        if (Peeked.Code != lxEnd) {
                            ASSERT_EQ((Lex{CurSy.Code, CurSy.Text}), Peeked);
                        }
                    }
                }
                ASSERT_GE(ScanPos, 0);
                ASSERT_LE(ScanPos, N);
                const int C = CurSy.Code;
                ASSERT_TRUE((C >= 1 && C <= CmdCount) || (C >= 100 && C <= 122) || C == lxEnd) << C;
                if (C == lxEnd && ScanPos == N) break;
            }
        } catch (const Exception&) {
            // a script error is a fine answer to junk
        }
    }
    ScanInit(nullptr);
}

} // namespace
