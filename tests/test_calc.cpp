// The expression calculator: precedence and signs, its error results and
// messages, floating-point faults, re-entrancy through ExtFunction, and
// hostile input (junk bytes, runaway nesting).
#include "calc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// Collects the messages instead of showing them, and lets the test look at
// the text and position a Parse must leave as it found them.
class TTestCalc : public TCalc {
public:
    std::vector<std::string> Messages;
    void Error(const std::string& Msg) override { Messages.push_back(Msg); }
    using TCalc::FPos;
    using TCalc::FText;
};

const std::string Unassigned = "TCalc.Factor: property Func not assigned by is tried to use";
const std::string Nested = "Calc: expression nested deeper than 256 levels";

std::string Trailing(int Pos, const std::string& S)
{
    return "Calc: ошибочное выражение перед позицией " + std::to_string(Pos) + "\r\n" + S;
}

TEST(Calc, EvaluatesWithPrecedenceAndSigns)
{
    struct Case { const char* Text; long double Want; };
    const Case Cases[] = {
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"-2*3+4", -2},
        {"8/4/2", 1},           // left-associative
        {"2-3-4", -5},
        {"  7  ", 7}, {"+5", 5}, {"007", 7}, {"10.", 10}, {"1.5*4", 6},
        {"-(2+3)*2", -10},      // the sign covers the whole first term
        {"2*(-3)", -6},         // a sign is allowed again inside parentheses
        {"(((4)))", 4},
        {"1/3", 1.0L / 3.0L},   // extended precision throughout
    };
    for (const Case& K : Cases) {
        TTestCalc C;
        long double V = -999;
        EXPECT_FALSE(C.Parse(K.Text, V)) << K.Text;
        EXPECT_EQ(V, K.Want) << K.Text;
        EXPECT_TRUE(C.Messages.empty()) << K.Text;
    }
}

TEST(Calc, ErrorsAndTheirMessages)
{
    struct Case { const char* Text; bool Fails; std::vector<std::string> Messages; };
    const Case Cases[] = {
        // The scanner fails silently on what it cannot read.
        {"1.2.3", true, {}},
        {"2 & 3", true, {}},
        {"2\t3", true, {}},     // only blanks are skipped
        {"(2", true, {"\")\" expected"}},
        // A missing ")" with text after it: both are reported, P just past "3".
        {"(2 3", true, {"\")\" expected", Trailing(5, "(2 3")}},
        // Names, ".5" and a sign inside a product all go to Func.
        {"", true, {Unassigned}},
        {".5", true, {Unassigned, Trailing(2, ".5")}},
        {"2*-3", true, {Unassigned, Trailing(4, "2*-3")}},
        {"x+1", true, {Unassigned, Trailing(2, "x+1")}},
        // Trailing text is reported but the expression before it stands.
        {"2 3", false, {Trailing(4, "2 3")}},
        {"(1))", false, {Trailing(5, "(1))")}},
        // Positions count characters: a Cyrillic name is one character a
        // letter, and other letters are no name at all.
        {"имя+1", true, {Unassigned, Trailing(4, "имя+1")}},
        {"2 Ж", false, {Trailing(4, "2 Ж")}},
        {"2 ü", true, {}},
    };
    for (const Case& K : Cases) {
        TTestCalc C;
        long double V = 0;
        EXPECT_EQ(C.Parse(K.Text, V), K.Fails) << K.Text;
        EXPECT_EQ(C.Messages, K.Messages) << K.Text;
    }
    TTestCalc C;
    long double V = 0;
    C.Parse("2 3", V);
    EXPECT_EQ(V, 2);
}

TEST(Calc, FloatingPointFaultsAreThrown)
{
    const std::string Huge(4932, '9');  // about 1e4932, near the top of the range
    struct Case { std::string Text; const char* Message; };
    const Case Cases[] = {
        {"1/0", "Floating point division by zero"},
        {"-5/(2-2)", "Floating point division by zero"},
        {"0/0", "Invalid floating point operation"},
        {Huge + "*10", "Floating point overflow"},
        {Huge + "+" + Huge, "Floating point overflow"},
        {"-" + Huge + "-" + Huge, "Floating point overflow"},
    };
    for (const Case& K : Cases) {
        TTestCalc C;
        long double V = 0;
        try {
            C.Parse(K.Text, V);
            ADD_FAILURE() << K.Text.substr(0, 20) << " did not throw";
        } catch (const EMathError& E) {
            EXPECT_STREQ(E.what(), K.Message);
        }
    }
    // A literal beyond the range is no number: a silent failure, not a fault.
    TTestCalc C;
    long double V = 0;
    EXPECT_TRUE(C.Parse(std::string(5000, '9'), V));
    EXPECT_TRUE(C.Messages.empty());
    // Too small to hold reads as zero.
    EXPECT_FALSE(C.Parse("0." + std::string(5000, '0') + "1", V));
    EXPECT_EQ(V, 0);
}

TEST(Calc, ParseKeepsTextAndPositionHoweverItEnds)
{
    const char* Texts[] = {"1+2", "(2", "1.2.3", "1/0"};
    for (const char* T : Texts) {
        TTestCalc C;
        C.FText = "outer text";
        C.FPos = 4;
        long double V = 0;
        try {
            C.Parse(T, V);
        } catch (const EMathError&) {
        }
        EXPECT_EQ(C.FText, "outer text") << T;
        EXPECT_EQ(C.FPos, 4) << T;
    }
}

// A host resolver: names are defined by expressions of their own, which it
// evaluates with the same calculator; "$name" is read from the text itself.
class TResolver {
public:
    std::map<std::string, std::string> Defs;

    bool operator()(TCalc& Sender, TValue& V) const
    {
        if (Sender.Symbol().Sym == _sdollar) {
            // The position still stands on "$": read the name after it.
            int P = Sender.Pos() + 1;
            std::string Name;
            while (P <= static_cast<int>(Sender.Text().size()) && std::isalpha(static_cast<unsigned char>(Sender.Text()[P - 1])))
                Name += Sender.Text()[P++ - 1];
            Sender.SetPos(P);
            return Resolve(Sender, Name, V) || Sender.Get();
        }
        if (Sender.Symbol().Sym != _sident) return true;
        return Resolve(Sender, Sender.Symbol().Name, V) || Sender.Get();
    }

private:
    bool Resolve(TCalc& Sender, const std::string& Name, TValue& V) const
    {
        auto It = Defs.find(Name);
        return It == Defs.end() || Sender.Parse(It->second, V.Value);
    }
};

TEST(Calc, ExtFunctionResolvesNamesReentrantly)
{
    TTestCalc C;
    C.SetExtFunction(TResolver{{{"a", "2"}, {"b", "a*3"}, {"c", "b-a"}}});
    struct Case { const char* Text; bool Fails; long double Want; };
    const Case Cases[] = {
        {"b+a", false, 8},      // b is evaluated by a nested Parse
        {"(c+1)*c", false, 20},
        {"$a*$b", false, 12},
        {"-$c/2", false, -2},
        {"zz+1", true, 0},      // the resolver's own failure
    };
    for (const Case& K : Cases) {
        long double V = 0;
        EXPECT_EQ(C.Parse(K.Text, V), K.Fails) << K.Text;
        if (!K.Fails) {
            EXPECT_EQ(V, K.Want) << K.Text;
        }
    }
}

TEST(Calc, RunawayNestingIsAnErrorNotAStackOverflow)
{
    {
        TTestCalc C;
        long double V = 0;
        EXPECT_TRUE(C.Parse(std::string(100000, '('), V));
        ASSERT_FALSE(C.Messages.empty());
        EXPECT_EQ(C.Messages[0], Nested);
    }
    // 255 parentheses inside the outermost expression are still allowed.
    {
        TTestCalc C;
        long double V = 0;
        EXPECT_FALSE(C.Parse(std::string(255, '(') + "1" + std::string(255, ')'), V));
        EXPECT_EQ(V, 1);
        EXPECT_TRUE(C.Parse(std::string(256, '(') + "1" + std::string(256, ')'), V));
        ASSERT_FALSE(C.Messages.empty());
        EXPECT_EQ(C.Messages[0], Nested);
    }
    // A name defined by itself recurses through the resolver; the same limit stops it.
    {
        TTestCalc C;
        C.SetExtFunction(TResolver{{{"x", "x+1"}}});
        long double V = 0;
        EXPECT_TRUE(C.Parse("x", V));
        ASSERT_FALSE(C.Messages.empty());
        EXPECT_EQ(C.Messages[0], Nested);
    }
}

TEST(Calc, JunkBytesNeverCrash)
{
    std::mt19937 Rng(1251);
    const std::string Common = "()()*/+-.$\\ ,0123456789ax";
    for (int Round = 0; Round < 5000; ++Round) {
        std::string S;
        int Len = static_cast<int>(Rng() % 40);
        for (int i = 0; i < Len; ++i)
            S += Rng() % 4 == 0 ? static_cast<char>(Rng() % 256) : Common[Rng() % Common.size()];
        TTestCalc C;
        // Half the time a resolver that swallows any one symbol as the value 1.
        if (Round % 2 != 0)
            C.SetExtFunction([](TCalc& Sender, TValue& V) { V.Value = 1; return Sender.Get(); });
        long double V = 0;
        try {
            C.Parse(S, V);
        } catch (const EMathError&) {
        }
        EXPECT_EQ(C.FPos, 1);
        EXPECT_TRUE(C.FText.empty());
    }
}

TEST(Calc, DefaultErrorGoesToTheMessageSink)
{
    std::vector<std::string> Shown;
    TMessageSink Old = SetMessageSink([&](const std::string& S) { Shown.push_back(S); });
    TCalc C;
    long double V = 0;
    EXPECT_TRUE(C.Parse("(1", V));
    SetMessageSink(Old);
    EXPECT_EQ(Shown, std::vector<std::string>{"\")\" expected"});
}

} // namespace
