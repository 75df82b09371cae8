// Every command handler, for the command table. A handler is called with the
// command lexeme in CurSy and the scanner right after the name; it reads its
// parameters, adds its elements to PrgBlockCur and reports errors with ErrMsg.
#pragma once

namespace quillet {

// The parser driver (parser.cpp)
void Remark();
void Empty();

// Text output and alignment (textelems.cpp)
void Text(); // a text lexeme, not a command
void Space();
void GetDate();
void NewLine();
void Left();
void Center();
void Right();
void Title();
void Blank();

// Fonts (fonts.cpp)
void Font();
void Italic();
void Bold();
void Normal();
void FSize();

// Pages (pages.cpp)
void Page();
void PSize();
void TMargin();
void BMargin();
void LMargin();
void RMargin();
void PageTop();
void PageBottom();
void NewPage();
void PageNum();
void PageCount();
void Orientation();

// Queries and loops (queries.cpp)
void Query();
void ForQry();
// Values and evaluation (values.cpp; Variable, the field reference, in queries.cpp)
void Extern();
void Variable();
void LocalVarDefinition();
void LocalVar();
void Eval();
// Patterns and pictures (fmtelems.cpp, pictures.cpp)
void FmtDate();
void Image();
// Skips
void FixedSkip();
void HSkip();
void Vskip();
// Boxes and tables
void Box();
void Table();
void TableTH();
void TableTR();
void TableTD();
// Conditionals (conditions.cpp)
void IfStatement();

} // namespace quillet
