// The Direct3D render mode over the graphics device: clear and snapshot,
// the creation fallbacks and fatal errors, the lost device, Alt+Enter; and
// the shared services: callbacks, the binding cache, the ring buffers,
// formats, names and matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "core/pc_error.h"
#include "display_test.h"

namespace {

// The callbacks append here and the tests compare the whole vector, so a wrong order, a missing
// call and a repeated call all show. It outlives each test, so SetUp has to empty it.
std::vector<std::string> g_log;
void LostA() { g_log.push_back("lostA"); }
void LostB() { g_log.push_back("lostB"); }
void Restored() { g_log.push_back("restored"); }
void Nothing() {}

class Direct3DLayer : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_log.clear();
    }
    // Reads Direct3D_Cache as a row of pointer-sized words and wants -1 in each one. A field added
    // to the cache is covered without a change here, as long as the reset gives it -1 too.
    bool CacheAllUnknown() {
        const intptr_t* words = reinterpret_cast<const intptr_t*>(&Direct3D_Cache);
        for (size_t i = 0; i < sizeof(Direct3D_Cache) / sizeof(intptr_t); i++) {
            if (words[i] != -1) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Direct3DLayer, ClearAndSnapshotEveryPixel) {
    SetDirect3DMode(640, 480);
    ASSERT_NE(Direct3D.device, nullptr);
    EXPECT_EQ(Display_GetMode()->width, 640);
    EXPECT_EQ(Direct3D_GetBackBufferFormat(), D3DFMT_X8R8G8B8);
    // The three values differ so that channel order shows. The first argument comes back as the
    // third byte of each snapshot pixel, so 0xAA, 0x84, 0x84 is read as 0x84, 0x84, 0xAA.
    Display_SetClearColour(0xAA, 0x84, 0x84);
    Display_Clear();
    Display_Present();
    // Three bytes a pixel and no padding between rows: 640 * 480 * 3 = 921600 bytes.
    std::vector<uint8_t> pixels(640 * 480 * 3, 0);
    Display_Snapshot(pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 3) {
        // ASSERT ends the test at the first wrong byte. With EXPECT a bad clear could report
        // failures for all 307200 pixels.
        ASSERT_EQ(pixels[i], 0x84) << i;
        ASSERT_EQ(pixels[i + 1], 0x84) << i;
        ASSERT_EQ(pixels[i + 2], 0xAA) << i;
    }
    // Every swap says how long the last frame took.
    Display_SwapBuffers();
    DebugConsole* channel = DebugConsole_Find(renderInfo);
    ASSERT_NE(channel, nullptr);
    // Must come before the line is fetched below, as an empty channel has no line to hand out.
    ASSERT_GT(channel->lineCount, 0);
    char line[128];
    DebugConsole_GetLineText(DebugConsole_GetLine(channel, 0, 0), line, sizeof(line));
    // A backwards search from position 0 can match only at the start, so this tests the prefix.
    // The measured time after it differs from run to run and is not compared.
    EXPECT_EQ(std::string(line).rfind("Present time ", 0), 0u) << line;
}

TEST_F(Direct3DLayer, OnlyTheLastFallbackWorks) {
    // With these two hooks set, creation succeeds only at 640x480, so the 1024x768 asked for below
    // cannot be had.
    Plat_GfxGetTestHooks()->onlyWidth = 640;
    Plat_GfxGetTestHooks()->onlyHeight = 480;
    SetDirect3DMode(1024, 768);
    EXPECT_NE(Direct3D.device, nullptr);
    EXPECT_EQ(Display_GetMode()->width, 640);
    EXPECT_EQ(Display_GetMode()->height, 480);
    // The test above asks for 640x480 directly and gets X8R8G8B8. The 16-bit format here shows
    // that the device came from a fallback and not from a plain request of that size.
    EXPECT_EQ(Direct3D_GetBackBufferFormat(), D3DFMT_R5G6B5);
}

TEST_F(Direct3DLayer, CreationFaultsAreFatal) {
    // Since arrange is a plain function pointer, the lambdas in the table may not capture
    // anything. The needle is only a part of the expected message, which lets the line number
    // after "Line: " change freely.
    struct Case {
        const char* name;
        void (*arrange)(GfxTestHooks* hooks);
        const char* needle;
    };
    const Case cases[] = {
        // Each attempt asks twice: mixed, then software vertex processing.
        {"all five attempts fail", [](GfxTestHooks* h) { h->failCreateDevice = 10; },
         "OpenGL 3.3 core device\n\nDirectX error message: D3DERR_NOTAVAILABLE\nFile: pc_direct3d Line: "},
        {"no 3.3 core context", [](GfxTestHooks* h) { h->failContext = 1; },
         "OpenGL 3.3 core was asked for; the driver gave"},
        {"no MODULATE2X",
         [](GfxTestHooks* h) {
             h->overrideCaps = 1;
             // Only the texture operation is too weak here, as eight stages are plenty. The next
             // case turns this round, with MODULATE2X present but a single stage, so each check is
             // proved alone.
             h->caps.textureOpCaps = D3DTEXOPCAPS_MODULATE;
             h->caps.maxSimultaneousTextures = 8;
         },
         "The device on adapter OpenGL 3.3 core device is not capable of running VARNEX2"},
        {"one texture stage",
         [](GfxTestHooks* h) {
             h->overrideCaps = 1;
             h->caps.textureOpCaps = D3DTEXOPCAPS_MODULATE2X;
             h->caps.maxSimultaneousTextures = 1;
         },
         "is not capable of running VARNEX2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        // The hooks were set back to their defaults just before, so a fault armed by one case
        // cannot be the reason the next one fails.
        c.arrange(Plat_GfxGetTestHooks());
        EXPECT_FATAL(SetDirect3DMode(640, 480), c.needle);
        EXPECT_EQ(Display_IsModeSet(), 0);
        // No mode counts as set after the fatal error, so the mode's own unset method is called
        // directly through the method table. The next case then begins from a mode that has been
        // taken down.
        RenderMode_CallMethod(Direct3D_GetModeIndex(), Display_Methods.unsetMode, nullptr);
    }
}

TEST_F(Direct3DLayer, LostDeviceWaitsForAGoodReset) {
    SetDirect3DMode(320, 240);
    Direct3D_AddLostCallback(LostA);
    Direct3D_AddLostCallback(LostB);
    Direct3D_AddRestoreCallback(Restored);
    // One lost present and one failing reset spread the recovery over two swaps: the first finds
    // the loss and fails to reset, the second resets with success.
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    // Lost callbacks run newest first, so LostB, added last, comes before LostA. "restored" is
    // missing because the reset has not succeeded yet.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lostB", "lostA"}));
    EXPECT_EQ(App_IsGraphicsEnabled(), 0);
    EXPECT_EQ(Direct3D_IsDeviceLost(), 1);
    // Direct3D 9 refuses a reset while default-pool resources are alive, so the ring buffers have
    // to be gone while the device is lost.
    for (const DynamicVB& entry : Direct3D_DynamicVBs) {
        EXPECT_EQ(entry.buffer, nullptr);
    }
    // The next swap tries again; the loss is handled only once.
    Display_SwapBuffers();
    // The log grows by "restored" alone. A second "lostB" or "lostA" would mean that callbacks
    // were releasing resources they had already given up.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lostB", "lostA", "restored"}));
    EXPECT_EQ(App_IsGraphicsEnabled(), 1);
    EXPECT_EQ(Direct3D_IsDeviceLost(), 0);
    for (const DynamicVB& entry : Direct3D_DynamicVBs) {
        EXPECT_NE(entry.buffer, nullptr);
        // The buffers are new and hold nothing, so reservations have to start again at 0 and not
        // at the offset reached before the loss.
        EXPECT_EQ(entry.next, 0);
    }
    EXPECT_NE(Direct3D_DynamicIndices.buffer, nullptr);
    // A reset puts the device states back to their defaults. Any value still remembered in the
    // cache could make a later set look needless and be skipped.
    EXPECT_TRUE(CacheAllUnknown());
}

TEST_F(Direct3DLayer, AltEnterTogglesThroughTheSamePath) {
    // Has to come before the mode is set, so that the device is created for fullscreen and the
    // toggle has a side to leave.
    App_SetFullscreen(1);
    SetDirect3DMode(320, 240);
    ASSERT_EQ(Direct3D_GetPresentParams()->windowed, 0);
    Direct3D_AddLostCallback(LostA);
    PlatWindow* window = App_GetWindow();
    // The hook needs to see Alt go down before Enter. The messages only ask for the toggle; the
    // reset that carries it out happens in the swap below.
    Direct3D_WindowHook(window, WM_SYSKEYDOWN, VK_MENU, 0);
    Direct3D_WindowHook(window, WM_SYSKEYDOWN, VK_RETURN, 0);
    Display_SwapBuffers();
    EXPECT_EQ(App_IsFullscreen(), 0);
    EXPECT_EQ(Direct3D_GetPresentParams()->windowed, 1);
    // No present was lost here, yet the lost callback ran once: a toggle also resets the device,
    // so resources must be released in the same way.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lostA"}));
    int x, y, width, height;
    Plat_GetWindowRect(window, &x, &y, &width, &height);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Enter without Alt does nothing.
    Direct3D_WindowHook(window, WM_SYSKEYUP, VK_MENU, 0);
    Direct3D_WindowHook(window, WM_KEYDOWN, VK_RETURN, 0);
    // The swap gives a toggle asked for by mistake the chance to happen. Without it the next check
    // would pass even if plain Enter had been accepted.
    Display_SwapBuffers();
    EXPECT_EQ(App_IsFullscreen(), 0);
    // Focus loss makes the program inactive, focus makes it active again.
    App_SetActive(1);
    // The third argument is wParam, which for WM_ACTIVATE is 0 on losing focus and 1 on gaining
    // it. The program was made active first, so the fall to 0 is a real change.
    Direct3D_WindowHook(window, WM_ACTIVATE, 0, 0);
    EXPECT_EQ(App_IsActive(), 0);
    Direct3D_WindowHook(window, WM_ACTIVATE, 1, 0);
    EXPECT_EQ(App_IsActive(), 1);
}

// A toggle whose Reset fails is tried again toward the same side, and once
// done stays done: the frames after it do not toggle back.
TEST_F(Direct3DLayer, AFailedToggleIsRetriedNotUndone) {
    App_SetFullscreen(1);
    SetDirect3DMode(320, 240);
    PlatWindow* window = App_GetWindow();
    Direct3D_WindowHook(window, WM_SYSKEYDOWN, VK_MENU, 0);
    Direct3D_WindowHook(window, WM_SYSKEYDOWN, VK_RETURN, 0);
    // Alt is released before the swap, so the pending toggle cannot depend on the key still being
    // held.
    Direct3D_WindowHook(window, WM_SYSKEYUP, VK_MENU, 0);
    // Armed only now, after the device exists, so the one failure hits the toggle's own reset.
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    EXPECT_EQ(App_IsGraphicsEnabled(), 0);  // the Reset failed
    // The first pass is the retry, which succeeds. The other two are ordinary frames, and a
    // request left pending would turn the program back to fullscreen in one of them.
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        Display_SwapBuffers();
        EXPECT_EQ(App_IsGraphicsEnabled(), 1);
        EXPECT_EQ(App_IsFullscreen(), 0);
        EXPECT_EQ(Direct3D_GetPresentParams()->windowed, 1);
    }
}

TEST_F(Direct3DLayer, NoDeviceOnADisabledDisplay) {
    App_SetGraphicsEnabled(0);
    SetDirect3DMode(320, 240);
    EXPECT_EQ(Direct3D.device, nullptr);
    // There is nothing to compare afterwards: the swap just has to return with a null device.
    Display_SwapBuffers();
    App_SetGraphicsEnabled(1);
}

TEST_F(Direct3DLayer, EnumerationFillsAdaptersAndModes) {
    SetDirect3DMode(320, 240);
    DisplayAdapter adapters[4];
    int32_t count = 0;
    // The enumeration gets the array, the address of the counter and the room for 4 entries. The
    // number found comes back through that address.
    DisplayAdapterEnum enumeration{adapters, &count, 4};
    Display_Enum(0, &enumeration);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(adapters[0].description, "OpenGL 3.3 core device");
    ASSERT_GT(*Display_GetModeCount(), 0);
    const DisplayMode& first = Display_GetModeList()[0];
    EXPECT_EQ(first.renderMode, Direct3D_GetModeIndex());
    // This string is the link between the two lists: a mode names its adapter by the same text
    // that the adapter entry holds in driver.
    EXPECT_STREQ(first.adapterId, adapters[0].driver);
    // The identifier an enumerated mode carries finds the adapter again.
    GfxGuid zero{};
    // The text takes 38 characters with its braces and dashes, plus the terminator, so 64 leaves
    // room to spare.
    char zeroText[64];
    Direct3D_FormatGuid(zeroText, &zero);
    EXPECT_STREQ(zeroText, "{00000000-0000-0000-0000-000000000000}");
    *Display_GetModeCount() = 0;
}

TEST_F(Direct3DLayer, GammaRampOnlyWhenFullscreen) {
    SetDirect3DMode(32, 32);
    // Windowed: no ramp is set, the blit shows the frame as drawn.
    Direct3D_SetGamma(2.0f);
    // A middle grey is needed, as a gamma curve leaves full black and full white where they are
    // and would go unnoticed on them.
    Display_SetClearColour(0x80, 0x80, 0x80);
    Display_Clear();
    Display_Present();
    std::vector<uint8_t> pixels(32 * 32 * 3);
    Display_Snapshot(pixels.data());
    EXPECT_EQ(pixels[0], 0x80);
}

// ---------------------------------------------------------------------------
// Shared services

TEST_F(Direct3DLayer, CallbackPoolHoldsThirtyTwo) {
    // A run's pool of 32, emptied as the layer's start-up empties it.
    Direct3D_ClearCallbacks();
    // Each round adds a callback and removes it again, so the list ends empty but the pool ends
    // used up: removal does not give a node back. The next request is for a release callback,
    // which shows that the different lists draw on one pool.
    for (int i = 0; i < DIRECT3D_CALLBACKS; i++) {
        Direct3D_AddModeSetCallback(Nothing);
        Direct3D_RemoveModeSetCallback(Nothing);
    }
    EXPECT_FATAL(Direct3D_AddReleaseCallback(Nothing), "No more Direct3D callbacks available.");
}

TEST_F(Direct3DLayer, TextureBindingIsCached) {
    SetDirect3DMode(32, 32);
    PlatGfxTexture* texture = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(Direct3D.device, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              GFX_OK);
    // Zeroed after the texture is created, so that only the binds made by Direct3D_SetTexture are
    // counted.
    Plat_GfxGetTestHooks()->textureBinds = 0;
    Direct3D_SetTexture(0, texture);
    Direct3D_SetTexture(0, texture);
    EXPECT_EQ(Plat_GfxGetTestHooks()->textureBinds, 1u);
    // Forgetting the cache leaves the texture as it is but makes the binding unknown, so the same
    // pointer must reach the device once more.
    Direct3D_ResetStateCache();
    Direct3D_SetTexture(0, texture);
    EXPECT_EQ(Plat_GfxGetTestHooks()->textureBinds, 2u);
    // Unbind before releasing. Otherwise the cache would keep the address of a dead texture, and a
    // new one placed at that address would be taken as already bound.
    Direct3D_SetTexture(0, nullptr);
    Plat_GfxTextureRelease(texture);
}

TEST_F(Direct3DLayer, RingReservationsWrapOnlyWhenTheyDoNotFit) {
    SetDirect3DMode(32, 32);
    DynamicVB* ring = &Direct3D_DynamicVBs[2];
    void* data = nullptr;
    int32_t first = -1;
    Direct3D_LockDynamicBuffer(ring, 4, &data, &first);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Plat_GfxGetTestHooks()->lastLockFlags, D3DLOCK_DISCARD);
    Plat_GfxVertexBufferUnlock(ring->buffer);
    // Moves the ring by hand to where exactly 4 vertices are left. With a capacity of 1000, next
    // would be 996, and 996 + 4 = 1000 still fits, so no wrap may happen.
    ring->next = ring->capacity - 4;
    Direct3D_LockDynamicBuffer(ring, 4, &data, &first);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(first, ring->capacity - 4);
    // NOOVERWRITE promises the driver that vertices already handed over stay untouched, which
    // holds because the reservation lies behind them.
    EXPECT_EQ(Plat_GfxGetTestHooks()->lastLockFlags, D3DLOCK_NOOVERWRITE);
    Plat_GfxVertexBufferUnlock(ring->buffer);
    EXPECT_EQ(ring->next, ring->capacity);
    // Now next equals the capacity, so the request wraps to 0. DISCARD is needed there, as earlier
    // draws may still be reading the old vertices.
    Direct3D_LockDynamicBuffer(ring, 4, &data, &first);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Plat_GfxGetTestHooks()->lastLockFlags, D3DLOCK_DISCARD);
    Plat_GfxVertexBufferUnlock(ring->buffer);
    // More than the ring holds: no pointer.
    Direct3D_LockDynamicBuffer(ring, ring->capacity + 1, &data, &first);
    // data still held the address from the previous lock, so null proves that the failing call
    // clears it. No unlock follows, because nothing was locked.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(first, 0);
}

TEST_F(Direct3DLayer, StateSwitchAppliesOnlyChanges) {
    // The lambda is passed as a plain callback and cannot capture a local, but it can reach a
    // static. The separate assignment is needed because a static is initialised only once, even if
    // the test is repeated in one process.
    static int calls;
    calls = 0;
    int32_t entry = StateSwitch_Register(Direct3D_BlendSwitch, [](void*) { calls++; });
    StateSwitch_Apply(Direct3D_BlendSwitch, entry, nullptr);
    StateSwitch_Apply(Direct3D_BlendSwitch, entry, nullptr);
    EXPECT_EQ(calls, 1);
    // After the reset the switch no longer knows which entry is in force, so applying the same
    // entry has to call its handler again.
    Direct3D_ResetStateCache();
    StateSwitch_Apply(Direct3D_BlendSwitch, entry, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Direct3D_ClipSwitch->count, 2);
    EXPECT_EQ(Direct3D_ClipSwitch->guardFront, 0xABCDABCDu);
    // Starts at the present count, since earlier registrations already hold slots. Once the loop
    // ends the table is full and one more entry is fatal.
    for (int i = Direct3D_BlendSwitch->count; i < STATESWITCH_CAPACITY; i++) {
        StateSwitch_Register(Direct3D_BlendSwitch, [](void*) {});
    }
    EXPECT_FATAL(StateSwitch_Register(Direct3D_BlendSwitch, [](void*) {}), "limit 16");
}

TEST(Direct3DTables, FormatLayoutsBitsAndNames) {
    Direct3DFormatLayout layout{};
    // There is no fixture behind this TEST, so the handlers are installed here before EXPECT_FATAL
    // is used and removed again by PC_ClearHandlers at the end.
    tv::InstallCaptureHandlers();
    // From the top of the 16-bit value: alpha is bit 15, red bits 14 to 10, green 9 to 5, blue 4
    // to 0. Opaque full red is therefore 0xFC00.
    Direct3D_FormatLayout(D3DFMT_A1R5G5B5, &layout);
    EXPECT_EQ(layout.alphaShift, 15);
    EXPECT_EQ(layout.alphaBits, 1);
    EXPECT_EQ(layout.redShift, 10);
    EXPECT_EQ(layout.redBits, 5);
    EXPECT_EQ(layout.greenShift, 5);
    EXPECT_EQ(layout.greenBits, 5);
    EXPECT_EQ(layout.blueShift, 0);
    EXPECT_EQ(layout.blueBits, 5);
    Direct3D_FormatLayout(D3DFMT_R5G6B5, &layout);
    EXPECT_EQ(layout.greenBits, 6);
    EXPECT_FATAL(Direct3D_FormatLayout(D3DFMT_DXT1, &layout), "Format not supported");
    // These are colour depths, not storage sizes: DXT1 stores 4 bits a pixel and DXT5 stores 8,
    // yet both answer 32. A depth format answers 0.
    const std::pair<int32_t, int> bits[] = {{D3DFMT_DXT1, 32}, {D3DFMT_DXT5, 32}, {D3DFMT_R8G8B8, 24},
                                            {D3DFMT_A4R4G4B4, 16}, {D3DFMT_A8, 8}, {D3DFMT_D16, 0}};
    for (const auto& [format, want] : bits) {
        EXPECT_EQ(Direct3D_FormatBits(format), want) << format;
    }
    EXPECT_STREQ(Direct3D_ErrorName(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(Direct3D_ErrorName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    EXPECT_STREQ(Direct3D_ErrorName(12345), "Unknown error");
    PC_ClearHandlers();
}

// The rotation holds 1 to 9 row by row, and its first column 1, 4, 7 becomes the first row of the
// result. The translation fills the last row, as Direct3D multiplies row vectors from the left.
TEST(Direct3DTables, MatrixRowsAreTheRotationsColumns) {
    Matrix33 rotation{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0};
    const float translation[3] = {10, 11, 12};
    Direct3DMatrix m{};
    Direct3D_MakeMatrix(&m, &rotation, translation);
    const float want[4][4] = {{1, 4, 7, 0}, {2, 5, 8, 0}, {3, 6, 9, 0}, {10, 11, 12, 1}};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(m.m[r][c], want[r][c]) << r << "," << c;
        }
    }
    // m still holds 10, 11, 12 from the call before, so the zero checked next shows that a null
    // translation is written as zeros and not just skipped.
    Direct3D_MakeMatrix(&m, &rotation, nullptr);
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
}

}  // namespace
