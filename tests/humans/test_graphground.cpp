// A navigation graph that hangs on a moving object carries the body that
// stands on it as a moving rigid object does: the body keeps its place in
// the object's frame as the object moves and turns. A graph that hangs on
// nothing carries nobody.
#include <cmath>

#include "ai/graph.h"
#include "human_test_support.h"
#include "humans/humanmove.h"
#include "world/rigidobj.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

class GraphGroundTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        h_ = MakeHuman("velko_1", 100000.0, 100000.0, 100000.0);
        h_->isDisableCollision = 1;
        const uint16_t type = TaskType_FindNoFail("Graph");
        ASSERT_NE(type, QTASK_TYPE_UNDEFINED);
        graph_ = reinterpret_cast<Graph*>(Task_Create(type, level_, nullptr));
        ASSERT_NE(graph_, nullptr);
        shipAt_ = Vec3d{99000.0, 98000.0, 99000.0};
        Matrix_SetIdentity(&shipTurn_);
    }
    // Hangs the graph on the ship's frame, as the ship's answer to Attach does.
    void HangOnShip() {
        graph_->attach.position = &shipAt_;
        graph_->attach.orientation = &shipTurn_;
    }
    // Puts the human on the graph as the ground probe does on a graph ground.
    void StandOnGraph() {
        QTask* ground = &graph_->task;
        Human_SetGroundObject(h_, ground);
        Human_FollowGroundObject(h_, 0, 0);
        h_->groundProbe.object = ground;
        h_->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    }
    Vec3d& Pos() { return h_->bone.model.base.obj.position; }

    Human* h_ = nullptr;
    Graph* graph_ = nullptr;
    Vec3d shipAt_{};
    Matrix33 shipTurn_{};
};

TEST_F(GraphGroundTest, AGraphOnAMovingObjectCarriesTheBodyOnIt) {
    HangOnShip();
    StandOnGraph();
    EXPECT_TRUE(h_->isGroundRigidObj);
    for (int step = 0; step < 4; step++) {
        const Vec3d before = Pos();
        shipAt_.x += 100.0;
        shipAt_.z += 10.0;
        h_->tDeltaTranslation = Vec3{0.0f, 50.0f, 0.0f};
        Human_UpdateMovement(h_);
        EXPECT_NEAR(Pos().x - before.x, 100.0, 1e-6) << "step " << step;
        EXPECT_NEAR(Pos().y - before.y, 50.0, 1e-6) << "step " << step;
        EXPECT_NEAR(Pos().z - before.z, 10.0, 1e-6) << "step " << step;
        EXPECT_TRUE(h_->isPlatformMoving);
    }
    // The ship turns a quarter about its place: the body, standing still,
    // turns about it too and keeps its place in the ship's frame.
    h_->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
    Human_UpdateMovement(h_);
    const Vec3d relative{Pos().x - shipAt_.x, Pos().y - shipAt_.y, Pos().z - shipAt_.z};
    Matrix_SetRotationZ(&shipTurn_, float(M_PI / 2.0));
    Human_UpdateMovement(h_);
    EXPECT_NEAR(Pos().x - shipAt_.x, -relative.y, 0.05);
    EXPECT_NEAR(Pos().y - shipAt_.y, relative.x, 0.05);
    EXPECT_NEAR(Pos().z - shipAt_.z, relative.z, 1e-6);
}

TEST_F(GraphGroundTest, AGraphThatHangsOnNothingCarriesNobody) {
    StandOnGraph();
    EXPECT_FALSE(h_->isGroundRigidObj);
    const Vec3d before = Pos();
    shipAt_.x += 100.0;
    Human_UpdateMovement(h_);
    EXPECT_DOUBLE_EQ(Pos().x, before.x);
    EXPECT_DOUBLE_EQ(Pos().y, before.y);
}

}  // namespace
