// The engine of the commands that work in many projects at once: what each
// project's steps make of git's answers (the kinds of rows and their
// causes), and the report that groups failures by cause.
#include <gtest/gtest.h>

#include "repos/batch.h"

using namespace zv::app;

namespace {

ChildResult ended(bool timedOut, bool stalled, std::string errTail = {}) {
    ChildResult r;
    r.status = 143;
    r.timedOut = timedOut;
    r.stalled = stalled;
    r.errTail = std::move(errTail);
    return r;
}

}  // namespace

// A child ended at its deadline and one ended for its silence are one
// cause, whatever git had said by then; one that never started is no
// question of the network.
TEST(FailureCauses, ChildResults) {
    ChildResult notStarted;
    notStarted.startError = zv::Error{"no git"};
    notStarted.errTail = "fatal: could not read Username\n";
    const struct {
        ChildResult r;
        FailureCause want;
    } cases[] = {
        {ended(true, false), FailureCause::timedOut},
        {ended(false, true), FailureCause::timedOut},
        {ended(false, true, "fatal: could not read Username\n"), FailureCause::timedOut},
        {ended(false, false, "fatal: could not read Username\n"), FailureCause::credentials},
        {notStarted, FailureCause::other},
    };
    for (const auto& c : cases) EXPECT_EQ(failureCause(c.r), c.want) << c.r.errTail;
}

// Groups come in the order given, each failure under its own, in the order
// of the rows; a cause no group names goes to the last group.
TEST(FailureReport, GroupsByCause) {
    const std::vector<Failure> failures = {
        {"a", FailureCause::other, "x"},
        {"b", FailureCause::timedOut, "y"},
        {"c", FailureCause::busy, "z"},
        {"d", FailureCause::timedOut, "w"},
    };
    const CauseGroup groups[] = {{FailureCause::timedOut, "T"}, {FailureCause::other, "O"}};
    EXPECT_EQ(failuresByCause(failures, groups), "T\n  b: y\n  d: w\nO\n  a: x\n  c: z\n");
    EXPECT_EQ(failuresByCause({}), "");
}
