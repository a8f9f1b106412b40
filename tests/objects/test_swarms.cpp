// Ambient life and emitters: bodies emitted on the first step and then
// every interval x 30 steps (every step with interval 0), a missing model
// name marked once; swarm and flock counts clamped to 100, drawn exactly at
// the cut-off depth and hidden beyond it, and flock paths that stay numbers
// with a radius of 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/list.h"
#include "objects/simpointgenerator.h"
#include "objects/swarm.h"
#include "render/transcontext.h"
#include "world/simpoint.h"

namespace {

// Fixture for the body emitter. Make builds a generator under the level and applies its
// parameters, and EmitSteps then drives it by hand, one run event per step, watching the child
// count of its container. The containers that turn up on the way are collected in made_ so that
// TearDown can delete them.
class SimpointGeneratorTest : public htest::HumanTest {
protected:
    void TearDown() override {
        // The collected tasks are deleted before the base teardown, while what the base fixture
        // set up is still in place.
        for (QTask* task : made_) Task_Delete(task);
        made_.clear();
        htest::HumanTest::TearDown();
    }
    // The fields are filled in before the update event, since that event is what applies them.
    // Both copies stop one byte short of the field, so a longer name is cut and the last byte is
    // left as creation set it. The lifetime is not set here; tests that depend on it assign it
    // afterwards.
    SimpointObjGenerator* Make(int32_t interval, const char* model = "") {
        QTask* task = Task_Create(SimpointObjGenerator_Type, level_, nullptr);
        SimpointObjGenerator* g = SimpointObjGenerator_FromTask(task);
        g->interval = interval;
        std::strncpy(g->generatorModel, model, sizeof(g->generatorModel) - 1);
        std::strncpy(g->bodyModel, "no_leaf", sizeof(g->bodyModel) - 1);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return g;
    }
    // The steps (1-based) on which a body appeared, over `steps` steps.
    std::vector<int> EmitSteps(SimpointObjGenerator* g, int steps) {
        std::vector<int> at;
        int before = 0;
        for (int step = 1; step <= steps; ++step) {
            Task_SendEvent(&g->rigid.model.base.obj.task, QTASK_EVENT_RUN, nullptr);
            // The container is looked up again after each step because it can be null until a body
            // has been emitted. The search keeps a container from being listed twice, which would
            // make TearDown delete the same task twice.
            if (g->container != nullptr && std::find(made_.begin(), made_.end(), &g->container->task) == made_.end()) {
                made_.push_back(&g->container->task);
            }
            const int now = g->container != nullptr ? List_Count(&g->container->task.children) : 0;
            // Steps count from 1 within each call, not over the generator's life. An emission
            // shows as a rise in the child count, so a body that ended on the same step as another
            // appeared would hide it.
            if (now > before) at.push_back(step);
            before = now;
        }
        return at;
    }
    std::vector<QTask*> made_;
};

// A level's seconds of any size become steps without overflowing: the
// largest interval emits once and then waits as long as a counter can; the
// largest lifetime keeps every body.
TEST_F(SimpointGeneratorTest, EmitsOnTheFirstStepThenEveryIntervalTimesThirtySteps) {
    // With interval 15 the gap is 15 x 30 = 450 steps, giving 1, 451 and 901; running 902 steps
    // also shows that the step after an emission stays empty. INT32_MAX x 30 does not fit in 32
    // bits and would wrap to -30, so that row fails if the product is not widened or limited.
    const struct { int32_t interval; int32_t lifetime; int steps; std::vector<int> expected; } cases[] = {
        {15, 600, 902, {1, 451, 901}},   // the default: every 450 steps
        {1, 600, 62, {1, 31, 61}},
        {0, 600, 4, {1, 2, 3, 4}},
        {INT32_MAX, 600, 5, {1}},
        {0, INT32_MAX, 4, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SimpointObjGenerator* g = Make(c.interval);
        g->lifetime = c.lifetime;   // no body ends within the run
        EXPECT_EQ(EmitSteps(g, c.steps), c.expected) << "interval " << c.interval << " lifetime " << c.lifetime;
    }
}

TEST_F(SimpointGeneratorTest, ApplyingTheParametersEmitsAtTheNextStep) {
    SimpointObjGenerator* g = Make(15);
    g->lifetime = 600;
    // The next body is not due before step 451, so ten steps can hold only the first one.
    ASSERT_EQ(EmitSteps(g, 10), std::vector<int>{1});
    Task_SendEvent(&g->rigid.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(EmitSteps(g, 3), std::vector<int>{1});
}

TEST_F(SimpointGeneratorTest, AMissingModelIsMarkedOnce) {
    // The mark puts "** " before the name and " **" after it. For leaf_missing the prefix and name
    // take 3 + 12 = 15 characters, which fills the field up to its terminator, so the closing
    // stars are lost. An empty name stays unmarked.
    const struct { const char* name; const char* shown; } cases[] = {
        {"leaf_missing", "** leaf_missing"},   // cut to the 16-character field
        {"oak", "** oak **"},
        {"** oak **", "** oak **"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SimpointObjGenerator* g = Make(15, c.name);
        EXPECT_STREQ(g->generatorModel, c.shown) << c.name;
        // Applying again feeds the marked name back in, including the cut one that has lost its
        // closing stars, and it must not gain a second mark.
        Task_SendEvent(&g->rigid.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_STREQ(g->generatorModel, c.shown) << c.name << " applied again";
    }
}

class SwarmTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        saved_ = *TransContext_GetActive();
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0.0, 0.0, 0.0};
        TransContext_Setup(&view_, &identity, &origin, 1.0f);
        TransContext_SetActive(&view_);
        // A point 20 m in front of the camera, along whichever axis the view looks.
        float best = 0.0f;
        // Each candidate is 81920 / 4096 = 20 m from the origin along one axis. Since best starts
        // at 0, a point beside or behind the camera is never taken, and if none lies in front the
        // assertion below ends the test before its body runs.
        for (const Vec3d& p : {Vec3d{81920.0, 0.0, 0.0}, Vec3d{0.0, 81920.0, 0.0}, Vec3d{0.0, 0.0, 81920.0}}) {
            float x = 0.0f, y = 0.0f, depth = 0.0f;
            TransContext_ProjectActive(&p, &x, &y, &depth);
            if (depth > best) {
                best = depth;
                ahead_ = p;
            }
        }
        ASSERT_GT(best, 0.0f);
        depth_ = best;
    }
    void TearDown() override {
        for (QTask* task : made_) Task_Delete(task);
        made_.clear();
        TransContext_SetActive(&saved_);
        HumanTest::TearDown();
    }
    // T must be the struct that belongs to the type id, because the task pointer is simply
    // reinterpreted. Position, count, radius and cut-off are set before the update event, so the
    // clamped count can be read as soon as this returns.
    template <typename T>
    T* Make(uint16_t type, int32_t count, float radius, float cutoff) {
        QTask* task = Task_Create(type, level_, nullptr);
        made_.push_back(task);
        T* object = reinterpret_cast<T*>(task);
        object->base.obj.position = ahead_;
        object->count = count;
        object->radius = radius;
        object->cutoff = cutoff;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return object;
    }
    // One frame is the enter event followed by the run event. The tests read visibility, strokes
    // and bird positions only after the pair.
    static void Frame(QTask* task) {
        Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
    }
    TransContext saved_{};
    TransContext view_{};
    Vec3d ahead_{};
    float depth_ = 0.0f;
    std::vector<QTask*> made_;
};

TEST_F(SwarmTest, IndividualsAreClampedToAHundredAndNoneDrawNothing) {
    const struct { int32_t set, applied; } cases[] = {{150, 100}, {100, 100}, {30, 30}, {1, 1}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        MosquitoSwarm* s = Make<MosquitoSwarm>(MosquitoSwarm_Type, c.set, 1.5f, 25.0f);
        EXPECT_EQ(s->count, c.applied) << c.set;
        Frame(&s->base.obj.task);
        // The stroke count belongs to no particular swarm, so it has to be read right after the
        // frame of the swarm it is meant for. A setting of 150 is clamped to 100 and gives 200
        // strokes.
        EXPECT_EQ(MosquitoSwarm_GetLastStrokes(), 2 * c.applied) << "two strokes per insect, " << c.set;
        BirdFlock* f = Make<BirdFlock>(BirdFlock_Type, c.set, 100.0f, 1000.0f);
        EXPECT_EQ(f->count, c.applied) << c.set;
        Frame(&f->base.obj.task);
        // The polygon object must exist even for an empty flock, whose count is then 0. A full
        // flock of 100 birds has 4 x 100 = 400 polygons.
        ASSERT_NE(f->polygonObject, nullptr);
        EXPECT_EQ(f->polygonObject->count, 4 * c.applied) << c.set;
    }
}

TEST_F(SwarmTest, ASwarmExactlyAtTheCutoffIsDrawnAndOneBeyondIsFrozen) {
    const float atCutoff = depth_ / 4096.0f;   // exact: a power of two
    MosquitoSwarm* at = Make<MosquitoSwarm>(MosquitoSwarm_Type, 30, 1.5f, atCutoff);
    Frame(&at->base.obj.task);
    EXPECT_EQ(at->visible, 1);
    EXPECT_EQ(MosquitoSwarm_GetLastStrokes(), 60);

    // nextafter towards 0 gives the closest float below the exact cut-off, so the swarm is beyond
    // it by the smallest possible step.
    MosquitoSwarm* beyond = Make<MosquitoSwarm>(MosquitoSwarm_Type, 30, 1.5f, std::nextafter(atCutoff, 0.0f));
    Frame(&beyond->base.obj.task);
    EXPECT_EQ(beyond->visible, 0);
    // The swarm before left 60 here, so 0 shows that a hidden swarm resets the count instead of
    // leaving the old value.
    EXPECT_EQ(MosquitoSwarm_GetLastStrokes(), 0);
    // This is a copy by value, taken after the first hidden frame, so the later frames cannot
    // change it.
    const SwarmInsect before = beyond->insects[0];
    for (int i = 0; i < 20; ++i) Frame(&beyond->base.obj.task);
    EXPECT_EQ(beyond->insects[0].phase[0].counter, before.phase[0].counter) << "frozen beyond the cut-off";

    BirdFlock* flock = Make<BirdFlock>(BirdFlock_Type, 10, 100.0f, std::nextafter(atCutoff, 0.0f));
    Frame(&flock->base.obj.task);
    EXPECT_EQ(flock->visible, 0);
}

TEST_F(SwarmTest, RadiusZeroKeepsEveryPathANumber) {
    MosquitoSwarm* s = Make<MosquitoSwarm>(MosquitoSwarm_Type, 100, 0.0f, 25.0f);
    BirdFlock* f = Make<BirdFlock>(BirdFlock_Type, 100, 0.0f, 1000.0f);
    for (int step = 0; step < 1500; ++step) {
        Frame(&s->base.obj.task);
        Frame(&f->base.obj.task);
    }
    EXPECT_EQ(MosquitoSwarm_GetLastStrokes(), 200) << "insects on the centre still flicker";
    for (int i = 0; i < 100; ++i) {
        for (int a = 0; a < 3; ++a) {
            // Offsets must be exactly 0 with no tolerance, and a NaN fails this comparison too.
            EXPECT_EQ(s->insects[i].offset[a], 0.0f);
            ASSERT_TRUE(std::isfinite(f->birds[i].position[a])) << "bird " << i;
        }
        // Only the third axis moves, within its 10 m amplitude.
        EXPECT_EQ(f->birds[i].position[0], 0.0f);
        EXPECT_EQ(f->birds[i].position[1], 0.0f);
        // The bound is twice the 40960-unit amplitude plus one unit of slack, 81921 in all, or
        // just over 20 m.
        EXPECT_LE(std::fabs(f->birds[i].position[2]), 2.0f * 40960.0f + 1.0f);
        for (int t = 0; t < 4; ++t) {
            for (int v = 0; v < 3; ++v) {
                // Each bird owns four consecutive triangles, so bird 99 ends at index 4 x 99 + 3 =
                // 399.
                for (int a = 0; a < 3; ++a) ASSERT_TRUE(std::isfinite(f->vertices[4 * i + t][v][a]));
            }
        }
    }
}

TEST_F(SwarmTest, BirdsStayWithinTheirAmplitudes) {
    BirdFlock* f = Make<BirdFlock>(BirdFlock_Type, 20, 100.0f, 1000.0f);
    float highest = 0.0f;
    for (int step = 0; step < 3000; ++step) {
        Frame(&f->base.obj.task);
        for (int i = 0; i < 20; ++i) {
            // The sideways bound grows with the radius: 2 x 100 m is 819200 units, plus 0.1
            // percent of slack. The height bound below uses the fixed 10 m amplitude whatever the
            // radius.
            EXPECT_LE(std::fabs(f->birds[i].position[0]), 2.0f * 100.0f * 4096.0f * 1.001f);
            EXPECT_LE(std::fabs(f->birds[i].position[2]), 2.0f * 40960.0f * 1.001f);
            highest = std::max(highest, std::fabs(f->birds[i].position[2]));
            const float* d = f->birds[i].direction;
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A direction of length zero is accepted; one with any length must be a unit vector.
            if (length > 0.0f) {
                EXPECT_NEAR(length, 1.0f, 1e-4f);
            }
        }
    }
    // The limits above would also hold for birds that never move, so at least one must at some
    // step get more than 10 m from the centre height.
    EXPECT_GT(highest, 40960.0f) << "the birds do climb and fall";
}

}  // namespace
