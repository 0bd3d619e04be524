// The main of every test program: a copy started for a child role plays it
// and ends; any other run is the tests, whose end ends their children.
#include <gtest/gtest.h>

#include "support/testsupport.h"

int main(int argc, char** argv)
{
    testsupport::RunChildRoleIfAny();
    testsupport::EndChildrenWithTheTest();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
