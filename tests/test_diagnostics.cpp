// Error messages: the fixed texts in both languages, the position part that
// ErrMsg adds, the cancel exception, and where ShowMessageSync sends a text.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "diagnostics.h"
#include "scanner.h"

using namespace quillet;

namespace {

std::string R(const char* Utf8) { return Utf8; }

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override { DlgLang = 0; }
    void TearDown() override
    {
        DlgLang = 0;
        ScanInit(nullptr); // Src dies with the fixture
    }
    // Scans Src and puts the scanner at Pos, as a failed read would leave it.
    void At(std::string Text, int Pos)
    {
        Src = std::move(Text);
        ScanInit(Src.c_str());
        ScanPos = Pos;
    }
    static std::string Message(EType Kind, const std::string& Msg)
    {
        try {
            ErrMsg(Kind, Msg);
        } catch (const Exception& E) {
            // A plain script error, never mistaken for a cancel.
            EXPECT_EQ(typeid(E), typeid(Exception));
            return E.what();
        }
        ADD_FAILURE() << "ErrMsg returned";
        return {};
    }
    std::string Src;
};

// The texts users see and may search for, odd spellings included
// ("parametres", "пероеменной"): every kind in both languages.
TEST_F(Diagnostics, EveryKindHasItsTextInBothLanguages)
{
    struct Case { EType Kind; const char* English; const char* Russian; };
    const Case Cases[] = {
        {etExpected, "Expected is: ", "Ожидалось: "},
        {etGeneral, "", ""},
        {etForeign, "", ""},
        {etExpectedRange, "Expected to specify a range", "Необходимо указать диапазон"},
        {etUnknownSymbol, "Unknown symbol: ", "Незнакомый символ: "},
        {etBadCommand, "Bad command: ", "Неверная команда: "},
        {etNoSuchPage, "No such page: ", "Нет такой страницы: "},
        {etExpectedExpr, "Expression expected", "Ожидалось выражение"},
        {etWrongParamsNumber, "Wrong number of parametres - expected: ", "Неверное число параметров: "},
        {etExpectedParamsList, "Params list expected", "Необходимо указать список параметров"},
        {etNoSuchQuery, "No such a query: ", "Нет такого запроса: "},
        {etExpectedNumber, "Number expected", "Ожидалось число"},
        {etNotAllowed, "Not allowed is: ", "Здесь не допускается: "},
        {etNoSuchVar, "No such variable: ", "Нет такой пероеменной: "},
        {etAllowedInForOnly, "Allowed within \\FOR only: ", "Допустимо только внутри FOR: "},
        {etExpectedIdent, "Identifier expected", "Ожидался идентификатор"},
        {etTextNotAllowed, "Text is not allowed", "Текст здесь не допускается"},
        {etNotExecuted, "The report has not been processed. Try again later",
         "Отчет еще не обработан. Попробуйте позднее"},
    };
    // Position 1 of "ab" is "b"; the short script follows the position part.
    At("ab", 1);
    for (const Case& C : Cases) {
        DlgLang = 0;
        EXPECT_EQ(Message(C.Kind, "D"),
                  std::string(C.English) + "D\r\n(position: 1(0x1) symbol: \"b\")\r\nab") << C.English;
        DlgLang = 1;
        EXPECT_EQ(Message(C.Kind, "D"),
                  R(C.Russian) + R("D\r\n(позиция: 1(0x1) символ: \"b\")\r\nab")) << C.English;
    }
}

TEST_F(Diagnostics, PositionPartShowsDecimalHexAndTheCharacter)
{
    const std::string Long(300, '-');
    std::string Cyr255;
    for (int i = 0; i < 255; ++i) Cyr255 += "ж";
    struct Case { std::string Script; int Pos; EType Kind; std::string Msg; std::string Expected; };
    const Case Cases[] = {
        // The worked example: a long script is not appended.
        {std::string(26, '-') + "x" + Long, 26, etExpectedNumber, "",
         "Number expected\r\n(position: 26(0x1A) symbol: \"x\")"},
        // Hex is upper case without leading zeros.
        {Long + "q", 300, etNotAllowed, "y", "Not allowed is: y\r\n(position: 300(0x12C) symbol: \"q\")"},
        // etGeneral has no text of its own: the detail comes first.
        {Long, 0, etGeneral, "X", "X\r\n(position: 0(0x0) symbol: \"-\")"},
        // 255 characters are short enough to be shown whole...
        {std::string(255, 'a'), 254, etGeneral, "",
         "\r\n(position: 254(0xFE) symbol: \"a\")\r\n" + std::string(255, 'a')},
        // ...256 are not.
        {std::string(256, 'a'), 255, etGeneral, "", "\r\n(position: 255(0xFF) symbol: \"a\")"},
        // At the end of the script the character is the terminating NUL,
        // which shows as nothing (and no NUL byte enters the message).
        {"abc", 3, etExpected, "\"}\"", "Expected is: \"}\"\r\n(position: 3(0x3) symbol: \"\")\r\nabc"},
        // An empty script is still a scanned text.
        {"", 0, etExpectedIdent, "", "Identifier expected\r\n(position: 0(0x0) symbol: \"\")\r\n"},        // Multi-byte text: the position counts characters (ScanPos counts
        // bytes), the symbol is the whole character, the limit is 255 characters.
        {"Ёлка x", 9, etGeneral, "", "\r\n(position: 5(0x5) symbol: \"x\")\r\nЁлка x"},
        {"ab東京", 2, etGeneral, "", "\r\n(position: 2(0x2) symbol: \"東\")\r\nab東京"},
        {"ab東京", 5, etGeneral, "", "\r\n(position: 3(0x3) symbol: \"京\")\r\nab東京"},
        {"Café😀", 5, etGeneral, "", "\r\n(position: 4(0x4) symbol: \"😀\")\r\nCafé😀"},
        {Cyr255, 508, etGeneral, "", "\r\n(position: 254(0xFE) symbol: \"ж\")\r\n" + Cyr255},
        {Cyr255 + "ж", 510, etGeneral, "", "\r\n(position: 255(0xFF) symbol: \"ж\")"},
        {std::string(254, 'a') + "😀", 254, etGeneral, "",
         "\r\n(position: 254(0xFE) symbol: \"😀\")\r\n" + std::string(254, 'a') + "😀"},
        // A byte that is not UTF-8 is a character of its own.
        {"a\x80" "b", 1, etGeneral, "", "\r\n(position: 1(0x1) symbol: \"\x80\")\r\na\x80" "b"},
        {"a\x80" "b", 2, etGeneral, "", "\r\n(position: 2(0x2) symbol: \"b\")\r\na\x80" "b"},
    };
    for (const Case& C : Cases) {
        At(C.Script, C.Pos);
        EXPECT_EQ(Message(C.Kind, C.Msg), C.Expected) << C.Pos;
    }
}

TEST_F(Diagnostics, RussianMessageUsesRussianCaptions)
{
    // A missing brace as the block parser reports it.
    At("\\Page x", 6);
    DlgLang = 1;
    EXPECT_EQ(Message(etExpected, "\"{\""),
              R("Ожидалось: \"{\"\r\n(позиция: 6(0x6) символ: \"x\")\r\n\\Page x"));
}

TEST_F(Diagnostics, BeforeAnyScanNothingIsQuotedOrAppended)
{
    // With no text there is no character to show and no script to append.
    ScanInit(nullptr);
    ScanPos = 0;
    EXPECT_EQ(Message(etNotExecuted, ""),
              "The report has not been processed. Try again later\r\n(position: 0(0x0) symbol: \"\")");
}

TEST_F(Diagnostics, CancelMessageIsEnglishInEveryLanguage)
{
    for (int Lang : {0, 1}) {
        DlgLang = Lang;
        try {
            throw TThreadException();
        } catch (const Exception& E) { // callers that catch script errors see it too
            EXPECT_STREQ(E.what(), "Operation was cancelled by the user");
        }
    }
}

TEST_F(Diagnostics, ShowMessageSyncGoesThroughTheInstalledSink)
{
    std::string Seen;
    TMessageSink Old = SetMessageSink([&](const std::string& S) { Seen += S; });
    // The sink gets the engine's own text, line ends and code page untouched.
    const std::string Text = R("Ошибка\r\nстрока 2");
    ShowMessageSync(Text);
    EXPECT_EQ(Seen, Text);

    // Giving back what SetMessageSink returned restores the previous sink,
    // and the replaced one is handed back.
    TMessageSink Mine = SetMessageSink(Old);
    ASSERT_TRUE(Mine);
    Mine("x");
    EXPECT_EQ(Seen, Text + "x");
}

TEST_F(Diagnostics, DefaultSinkWritesUtf8LinesToStandardError)
{
    TMessageSink Old = SetMessageSink({});
    ::testing::internal::CaptureStderr();
    ShowMessageSync(R("Ошибка\r\nстрока 2"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Ошибка\nстрока 2\n");
    SetMessageSink(Old);
}

} // namespace
