/*
 * Checks that QTask_GetTypeID answers 0 under the engine fixture.
 */
#include "engine_test.h"
#include "core/qtask.h"

TEST_F(EngineTest, CoreStartsWithRootType) {
    EXPECT_EQ(QTask_GetTypeID(), 0);
}
