// Runs a report headless with the engine alone and prints its program tree.
#include <cstdio>

#include <quillet/canvas.h>
#include <quillet/run.h>

using namespace quillet;

int main()
{
    TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    TReportRun Run;
    Run.SetScript("Hello \\NewPage world\r\n");
    TReportRun::Reset();
    const TRunResult R = Run.Run(&Canvas, nullptr);
    for (const std::string& L : TReportRun::TreeLines()) std::printf("%s\n", L.c_str());
    std::printf("pages %d\n", R.PageCount);
    return R.Ok() && R.PageCount == 2 ? 0 : 1;
}
