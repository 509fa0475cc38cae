// The real check is at build time: each public header is compiled alone (and
// twice, for its include guard) into this executable by tests/headers.
#include <gtest/gtest.h>

/* Reaching this test means every public header compiled on its own. */
TEST(PublicHeaders, EachCompilesAlone)
{
    SUCCEED();
}
