// What a run asks of the program that hosts it: the database to open and the
// external values of the script. The component implements it; so do the
// command line and the tests.
#pragma once

#include <memory>
#include <string>

#include "query.h"

namespace quillet {

class TReportHost {
public:
    virtual ~TReportHost() = default;
    // Asks the host for the external value ExtName. Data
    // carries the argument in and the answer out; MoreValues tells whether
    // further values follow. The result is the host handler's own.
    virtual bool ExtFunction(const std::string& ExtName, std::string& Data, bool& MoreValues) = 0;
    // The database that every query of the script opens.
    virtual std::string DatabaseName() const = 0;
    // A new idle query on the database DatabaseName; throws Exception when
    // the host has no database layer.
    virtual std::unique_ptr<TQuery> CreateQuery(const std::string& DatabaseName) = 0;
    // The folder that a relative file name in the script (a picture) is read
    // from; empty for the working folder.
    virtual std::string BaseFolder() const { return std::string(); }
    // Told on the run's thread that the layout has finished page PageNo, for
    // progress. Pages come in rising order, but a page that a keep-together
    // group sends back to be laid out again is told again.
    virtual void PageLaidOut(int PageNo) { (void)PageNo; }
    // Told on the run's thread when page PageNo can no longer change, once
    // for each page of the run, in rising order: no block that may still
    // take back or move what it laid out began before the page's end. From
    // then on the page may be drawn (TReportRun::DrawPage), from this thread
    // or another, while the layout goes on. In a report that prints its page
    // count only the pages before the count is first asked for are told
    // early. The pages that are left are told when the layout ends, unless
    // it was cancelled.
    virtual void PageFinal(int PageNo) { (void)PageNo; }
};

} // namespace quillet
