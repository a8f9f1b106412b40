// Test support: a fixture with the package module started over a fresh
// render-mode table, packages looked up under "RAM:", and the bytes of the
// files the test registers kept alive.
#pragma once

#include "engine_test.h"
#include "model_files.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/rendermode.h"

class ModelTest : public EngineTest {
protected:
    tv::PackageFiles files;
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(tv::ENGINE_DEVICES);
        ModelRes_Init();
        MTP_Init();
        MTP_SetPathPrefix("RAM:");
    }
    void TearDown() override {
        // The package list and its render methods go with the test, so that a
        // later fixture's methods are not reached through this one's ids.
        MTP_Quit();
        ModelRes_Quit();
        tv::Engine_Stop(tv::ENGINE_DEVICES);
        EngineTest::TearDown();
    }
};
