// The interning table and the DOM's namespace table are process-wide: they
// are created on first use and live until the process ends. Creating them
// before any test runs keeps them out of every test's leak count, whichever
// test happens to run first (ctest runs each test in a process of its own).
//
// A death-test child is left alone: the tests that check the first creation
// of these tables run in such a child and need them still empty.
#include <gtest/gtest.h>

#include "dom/names.h"
#include "intern/intern.h"

namespace {

class process_tables : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            return;
        interned_string* warm = nullptr;
        ASSERT_EQ(intern_string("", 0, &warm), INTERN_OK);
        interned_unref(warm);
        ASSERT_EQ(dom_namespace_initialise(), NO_ERR);
    }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new process_tables);

} // namespace
