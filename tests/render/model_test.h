// Test support: a fixture with the engine's render modules and types
// started over the devices (no display mode), packages looked up under
// "RAM:", and the bytes of the files the test registers kept alive.
#pragma once

#include "engine_test.h"
#include "model_files.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/rendermode.h"

class ModelTest : public EngineTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    tv::PackageFiles files;
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(kParts);
        MTP_SetPathPrefix("RAM:");
    }
    void TearDown() override {
        // The package list and its render methods go with the test, so that a
        // later fixture's methods are not reached through this one's ids.
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
};
