// The start-up and shutdown registration lists: every module's registration
// in its fixed order, and the undoing of each in the shutdown order. Each list
// is a table of rows, a step's trace name beside the function that runs it,
// walked by one loop; steps that act on one stored identifier live as named
// functions in the module that owns it.
#include "app/app_subsystems.h"
#include "app/playerfolder.h"
#include "game/computerhilight.h"
#include "game/computerobject.h"
#include "game/computerobjectives.h"
#include "game/computersave.h"

#include <cstdint>

#include "app/startup.h"
#include "core/app.h"
#include "core/steplist.h"
#include "platform/audio.h"
#include "sound/sound.h"

#include "ai/humanai.h"
#include "ai/aisquad.h"
#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "app/flow.h"
#include "game/computer.h"
#include "game/computeritems.h"
#include "game/computermap.h"
#include "game/definecomputerlimit.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/gameitem.h"
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
#include "menus/actionmenu.h"
#include "menus/gamescreen.h"
#include "net/consoled.h"
#include "net/humanremote.h"
#include "net/mapcontrol.h"
#include "net/netshop.h"
#include "net/networkcommand.h"
#include "net/serverlist.h"
#include "net/slotselector.h"
#include "net/spawnarea.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"
#include "game/statusmessage.h"
#include "game/savegame.h"
#include "game/levelflow.h"
#include "game/conditionalcontainer.h"
#include "game/missionobjectives.h"
#include "game/patrolpath.h"
#include "game/radiocom.h"
#include "game/sequencecommand.h"
#include "menus/editvariable.h"
#include "menus/missiontimer.h"
#include "menus/missionscore.h"
#include "humans/humanview.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanaiconfig.h"
#include "humans/humancamera.h"
#include "humans/humansoldier.h"
#include "humans/humanplayerinput.h"
#include "menus/columnview.h"
#include "menus/introscreen.h"
#include "menus/scoreboard.h"
#include "menus/backgroundfx.h"
#include "menus/cursor.h"
#include "menus/menubutton.h"
#include "menus/menutext.h"
#include "menus/togglebox.h"
#include "menus/slidebar.h"
#include "menus/inputbox.h"
#include "menus/dialogwindow.h"
#include "menus/menuitem.h"
#include "menus/menumanager.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/controlsmenu.h"
#include "menus/picturebox.h"
#include "menus/modelviewbox.h"
#include "game/mission.h"
#include "menus/slotcategory.h"
#include "menus/asciibox.h"
#include "menus/listbox.h"
#include "menus/scrolllistbox.h"
#include "menus/textbox.h"
#include "menus/typewriterbox.h"
#include "menus/hints.h"
#include "objects/ambientarea.h"
#include "objects/building.h"
#include "objects/levelobjects.h"
#include "objects/raineffect.h"
#include "objects/simpointgenerator.h"
#include "objects/soundgenerator.h"
#include "objects/swarm.h"
#include "objects/sublevel.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "weapons/laserdesignator.h"
#include "weapons/laserdesignatoroverlay.h"
#include "weapons/laserdot.h"
#include "weapons/laserdotswitch.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/grenade.h"
#include "weapons/addammo.h"
#include "weapons/ammopickup.h"
#include "weapons/genericpickup.h"
#include "weapons/gunpickup.h"
#include "weapons/aistationarygun.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/stationarygun.h"
#include "weapons/placeexplosivetba.h"
#include "weapons/proximitymine.h"
#include "weapons/projectilelauncher.h"
#include "weapons/pullpin.h"
#include "weapons/zoom.h"
#include "weapons/zoomoverlay.h"
#include "weapons/sniperoverlay.h"
#include "weapons/overlayholder.h"
#include "weapons/binocularoverlay.h"
#include "weapons/gun.h"
#include "weapons/gunshot.h"
#include "weapons/explosion.h"
#include "weapons/knife.h"
#include "weapons/firemode.h"
#include "weapons/weaponhandler.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "weapons/bullethole.h"
#include "weapons/guncasing.h"
#include "weapons/gunshoteffect.h"
#include "weapons/humanhit.h"
#include "weapons/muzzleflash.h"
#include "weapons/tracer.h"
#include "weapons/impactgrenade.h"
#include "weapons/flashbang.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "app/tasktypes.h"
#include "game/netmission.h"

namespace {

// One step of a list: the name the trace hook reports, and the call.
struct AppStep {
    // Only handed to the trace hook, so its wording has no effect on what runs. APP_STEP builds it
    // from the function's own name with the # operator, so renaming such a function renames its
    // trace line too. Rows written out by hand carry a description instead, such as "delete type
    // Cursor" beside Cursor_DeleteType. The rows use string literals, which live as long as the
    // program, so a hook may keep the pointer without copying the text.
    const char* name;
    // Takes no argument and returns nothing, so App_RunSteps has no result to test: the walk goes
    // on to the next row whatever the step met, unless the step throws or ends the process. Work
    // that needs an argument or covers several stored things is wrapped in a function of this
    // shape, as CarDoor_DeleteTypeAndParamList is. The loop calls the pointer without a check, so
    // a row must always name a function.
    void (*run)();
    // The parts of the engine the step belongs to, tested by StepList_Wanted. It stands last so
    // that a row with two initialisers, which is what APP_STEP writes, falls back to
    // STEP_PART_GAME. Only the first start-up row and the last shutdown row give STEP_PARTS_ALL:
    // with the game flag taken out of the active set, AIGraph_Register is passed over while
    // TaskTypes_RegisterAll is still called. A new row that a run without the game needs must
    // therefore name its parts itself.
    uint32_t parts = STEP_PART_GAME;
};

// A step that is one module function, traced under that function's name.
#define APP_STEP(fn) AppStep{#fn, fn}

/*
app_startupSteps: the start-up list. Its first step brings up the engine
core, so every later step may create types, events and script symbols.
*/
constexpr AppStep app_startupSteps[] = {
    AppStep{"TaskTypes_RegisterAll", TaskTypes_RegisterAll, STEP_PARTS_ALL},
    APP_STEP(AIGraph_Register),
    APP_STEP(Mission_Register),
    APP_STEP(MissionScoreSettings_Register),
    APP_STEP(MissionTimer_Register),
    APP_STEP(Tracerbullet_Register),
    APP_STEP(MissionScoreScreen_Register),
    APP_STEP(IntroScreen_Register),
    APP_STEP(ActionMenuScreen_Register),
    APP_STEP(TextScroller_Register),
    APP_STEP(StatusScreen_Register),
    APP_STEP(StatusMessageScreen_Register),
    APP_STEP(StatusMessage_Register),
    APP_STEP(GameScreen_Register),
    APP_STEP(HintsScreen_Register),
    APP_STEP(AIDetection_Init),
    APP_STEP(GameMaterial_Init),
    APP_STEP(LevelFlow_Register),
    APP_STEP(Config_Register),
    APP_STEP(GfxOptions_Register),
    APP_STEP(ServerConfig_Register),
    APP_STEP(Game_Register),
    APP_STEP(ObjectMessages_Init),
    APP_STEP(Flow_Init),
    APP_STEP(EditVariable_Register),
    APP_STEP(NetManager_Register),
    APP_STEP(NetworkGameItem_Register),
    APP_STEP(NetworkCommand_Register),
    APP_STEP(Netshop_Register),
    APP_STEP(RadioCom_Register),
    APP_STEP(MapControl_Register),
    APP_STEP(GameSpy_Register),
    APP_STEP(ASE_Register),
    APP_STEP(Consoled_Register),
    APP_STEP(SpyBrowser_Register),
    APP_STEP(WeaponHandler_Register),
    APP_STEP(WeaponMagicObj_Register),
    APP_STEP(WeaponTypeAnim_Register),
    APP_STEP(SlotSelector_Register),
    APP_STEP(SlotCategory_Register),
    APP_STEP(TeamManager_Register),
    APP_STEP(NetworkServer_Register),
    APP_STEP(NetworkClient_Register),
    APP_STEP(Network_Mission_Register),
    APP_STEP(SequenceCommand_Register),
    APP_STEP(SubLevel_Register),
    APP_STEP(ConditionalContainer_Register),
    APP_STEP(HumanCamera_Register),
    APP_STEP(ExplodeObject_Register),
    APP_STEP(Explosion_Register),
    APP_STEP(FlashBang_Register),
    APP_STEP(BulletHole_Register),
    APP_STEP(AmmoType_Register),
    APP_STEP(WeaponType_Register),
    {"inline WeaponTypeParameters", WeaponTypeParameters_Register},
    APP_STEP(MuzzleFlash_Register),
    APP_STEP(FireType_Register),
    APP_STEP(Zoom_Register),
    APP_STEP(ZoomOverlay_Register),
    APP_STEP(SniperOverlay_Register),
    APP_STEP(AugSniperOverlay_Register),
    APP_STEP(G36SniperOverlay_Register),
    APP_STEP(G11SniperOverlay_Register),
    APP_STEP(Psg1SniperOverlay_Register),
    APP_STEP(DragunovSniperOverlay_Register),
    APP_STEP(LaserDesignatorOverlay_Register),
    APP_STEP(Gun_Register),
    APP_STEP(GunShot_Register),
    APP_STEP(GunCasing_Register),
    APP_STEP(ProjectileLauncher_Register),
    APP_STEP(Grenade_Register),
    APP_STEP(ImpactGrenade_Register),
    APP_STEP(Bomb_Register),
    APP_STEP(C4Bomb_Register),
    APP_STEP(Mine_Register),
    APP_STEP(ProximityMine_Register),
    APP_STEP(StationaryGun_Register),
    APP_STEP(BinocularOverlay_Register),
    APP_STEP(Medipack_Register),
    APP_STEP(AIStationaryGun_Register),
    APP_STEP(AIStationaryGunHolder_Register),
    APP_STEP(Knife_Register),
    APP_STEP(LaserDesignator_Register),
    APP_STEP(FireMode_Register),
    APP_STEP(LaserDot_Register),
    APP_STEP(LaserDotSwitch_Register),
    APP_STEP(ThermoSight_Register),
    APP_STEP(OverlayHolder_Register),
    APP_STEP(PullPin_Register),
    APP_STEP(AddAmmo_Register),
    APP_STEP(AmmoPickup_Register),
    APP_STEP(GunPickup_Register),
    APP_STEP(GenericPickup_Register),
    APP_STEP(Computer_Register),
    APP_STEP(ComputerTextItem_Register),
    APP_STEP(ComputerButtonItem_Register),
    APP_STEP(ComputerMenu_Register),
    APP_STEP(ComputerMap_Register),
    APP_STEP(ComputerObjectives_Register),
    APP_STEP(ComputerLog_Register),
    APP_STEP(ComputerHilight_Register),
    APP_STEP(ComputerObject_Register),
    APP_STEP(DefineComputerObjective_Register),
    APP_STEP(DefineComputerLimit_Register),
    APP_STEP(ComputerPlanMenu_Register),
    APP_STEP(ComputerSaveMenu_Register),
    APP_STEP(ComputerPlan_Register),
    APP_STEP(DeathZone_Register),
    APP_STEP(HumanView_Register),
    APP_STEP(BloodEffects_Init),
    APP_STEP(Human_Register),
    APP_STEP(HumanPlayerConfig_Register),
    APP_STEP(HumanPlayer_Register),
    APP_STEP(HumanPlayerInput_Register),
    APP_STEP(HumanRemote_Register),
    APP_STEP(HumanSoldier_Register),
    APP_STEP(PatrolPath_Register),
    APP_STEP(PatrolPathCommand_Register),
    APP_STEP(AISquad_Register),
    APP_STEP(HumanAI_Register),
    APP_STEP(HumanAIConfig_Register),
    APP_STEP(AmbientArea_Register),
    APP_STEP(GlassContainer_Register),
    APP_STEP(GlassShatter_Register),
    APP_STEP(Glass_Register),
    APP_STEP(RadarDish_Register),
    APP_STEP(Building_Register),
    APP_STEP(GenericTBA_Register),
    APP_STEP(Door_Register),
    APP_STEP(Switch_Register),
    APP_STEP(Cabinet_Register),
    APP_STEP(Terminal_Register),
    APP_STEP(SCamera_Register),
    APP_STEP(SCameraControl_Register),
    APP_STEP(AlarmControl_Register),
    APP_STEP(Ladder_Register),
    APP_STEP(Fence_Register),
    APP_STEP(Wire_Register),
    APP_STEP(GenericPhysicsObj_Register),
    APP_STEP(GenericPhysicsMagicObj_Register),
    APP_STEP(Elevator_Register),
    APP_STEP(Lift_Register),
    APP_STEP(ElevatorFloorIndicator_Register),
    APP_STEP(ExplodeMagicObj_Register),
    APP_STEP(SimpointObjGenerator_Register),
    APP_STEP(Generator_Register),
    APP_STEP(Radio_Register),
    APP_STEP(MineField_Register),
    APP_STEP(AlarmLight_Register),
    APP_STEP(RotatingObject_Register),
    APP_STEP(PlaceExplosiveTBA_Register),
    APP_STEP(SoundGenerator_Register),
    APP_STEP(ConveyorBelt_Register),
    APP_STEP(SpawnArea_Register),
    APP_STEP(SpawnPoint_Register),
    APP_STEP(GunShotEffect_Register),
    APP_STEP(Smoke_Register),
    APP_STEP(EnvironmentSound_Register),
    APP_STEP(RainEffect_Register),
    APP_STEP(MosquitoSwarm_Register),
    APP_STEP(BirdFlock_Register),
    APP_STEP(Rudder_Register),
    APP_STEP(Hatch_Register),
    APP_STEP(Gear_Register),
    APP_STEP(CockpitShield_Register),
    APP_STEP(Plane_Register),
    APP_STEP(Heli_Register),
    APP_STEP(Wheel_Register),
    {"inline Wheel handlers", Wheel_SetPhysicsObjTypeHandlers},
    APP_STEP(Car_Register),
    {"inline Car handlers", Car_SetPhysicsObjTypeHandlers},
    APP_STEP(Rotor_Register),
    APP_STEP(Afterburner_Register),
    APP_STEP(Train_Register),
    APP_STEP(Missile_Register),
    APP_STEP(HitZone_Register),
    APP_STEP(RocketPod_Register),
    APP_STEP(HeliDoor_Register),
    APP_STEP(HeliWheel_Register),
    APP_STEP(CarDoor_Register),
    APP_STEP(CarAI_Register),
    APP_STEP(ConditionalSound_Register),
    APP_STEP(MenuManager_Register),
    APP_STEP(Cursor_Register),
    APP_STEP(MenuWindow_Register),
    APP_STEP(ControlsMenu_Register),
    APP_STEP(ModelViewBox_Register),
    APP_STEP(MenuFrame_Register),
    APP_STEP(MenuScreen_Register),
    APP_STEP(MenuButton_Register),
    APP_STEP(MenuText_Register),
    APP_STEP(SlideBar_Register),
    APP_STEP(ListBox_Register),
    APP_STEP(ToggleBox_Register),
    APP_STEP(InputBox_Register),
    APP_STEP(AsciiBox_Register),
    APP_STEP(ScrollListBox_Register),
    APP_STEP(PictureBox_Register),
    APP_STEP(TextBox_Register),
    APP_STEP(TypeWriterBox_Register),
    APP_STEP(DialogWindow_Register),
    APP_STEP(BackgroundFX_Register),
    APP_STEP(MenuLoader_Register),
    APP_STEP(ColumnView_Register),
    APP_STEP(ColumnViewColumn_Register),
    APP_STEP(MenuStatsScreen_Register),
    {"inline SaveGameInfo", SaveGameInfo_Register},
};

/*
app_shutdownSteps: the shutdown list, run after the root task and every
task are gone. Its last step stops the engine core.
*/
constexpr AppStep app_shutdownSteps[] = {
    {"remove symbol SaveGameInfo", SaveGameInfo_Unregister},
    APP_STEP(MenuStatsScreen_Unregister),
    APP_STEP(ColumnViewColumn_Unregister),
    APP_STEP(ColumnView_Unregister),
    APP_STEP(MenuLoader_Unregister),
    {"delete type BackgroundFX", BackgroundFX_DeleteType},
    APP_STEP(DialogWindow_Unregister),
    APP_STEP(TypeWriterBox_Unregister),
    APP_STEP(TextBox_Unregister),
    APP_STEP(PictureBox_Unregister),
    APP_STEP(ScrollListBox_Unregister),
    APP_STEP(AsciiBox_Unregister),
    APP_STEP(InputBox_Unregister),
    APP_STEP(ToggleBox_Unregister),
    APP_STEP(ListBox_Unregister),
    APP_STEP(SlideBar_Unregister),
    APP_STEP(MenuText_Unregister),
    APP_STEP(MenuButton_Unregister),
    APP_STEP(MenuScreen_Unregister),
    APP_STEP(MenuFrame_Unregister),
    APP_STEP(ModelViewBox_Unregister),
    {"remove symbol ControlsMenu_ConvertFloatFromOffset", ControlsMenu_RemoveConvertFloatFromOffset},
    {"remove symbol ControlsMenu_ConvertOffsetFromFloat", ControlsMenu_RemoveConvertOffsetFromFloat},
    {"delete type ControlsMenu", ControlsMenu_DeleteType},
    APP_STEP(MenuWindow_Unregister),
    {"delete type Cursor", Cursor_DeleteType},
    APP_STEP(MenuManager_Unregister),
    APP_STEP(ConditionalSound_Unregister),
    APP_STEP(CarAI_Unregister),
    {"free the CarDoor parameter list and delete type CarDoor", CarDoor_DeleteTypeAndParamList},
    {"delete type HeliWheel", HeliWheel_DeleteType},
    {"free the HeliDoor parameter list and delete type HeliDoor", HeliDoor_DeleteTypeAndParamList},
    {"delete type RocketPod", RocketPod_DeleteType},
    {"delete type HitZone", HitZone_DeleteType},
    APP_STEP(Missile_Unregister),
    APP_STEP(Train_Unregister),
    {"delete type Afterburner and free its render method", Afterburner_DeleteTypeAndRenderMethod},
    {"delete type Rotor and free its render method", Rotor_DeleteTypeAndRenderMethod},
    {"delete type Wheel", Wheel_DeleteType},
    APP_STEP(Car_Unregister),
    APP_STEP(Heli_Unregister),
    APP_STEP(Plane_Unregister),
    {"delete type CockpitShield", CockpitShield_DeleteType},
    {"delete type Gear", Gear_DeleteType},
    {"delete type Hatch", Hatch_DeleteType},
    {"free the Rudder parameter list and delete type Rudder", Rudder_DeleteTypeAndParamList},
    APP_STEP(BirdFlock_Unregister),
    APP_STEP(MosquitoSwarm_Unregister),
    APP_STEP(RainEffect_Unregister),
    APP_STEP(EnvironmentSound_Unregister),
    APP_STEP(Smoke_Unregister),
    {"delete the task held by the gun-shot-effect module's task reference, then delete type GunShotEffect", GunShotEffect_DeleteTaskAndType},
    APP_STEP(SpawnPoint_Unregister),
    APP_STEP(SpawnArea_Unregister),
    APP_STEP(ConveyorBelt_Unregister),
    APP_STEP(SoundGenerator_Unregister),
    APP_STEP(PlaceExplosiveTBA_Unregister),
    APP_STEP(RotatingObject_Unregister),
    APP_STEP(AlarmLight_Unregister),
    APP_STEP(MineField_Unregister),
    APP_STEP(Radio_Unregister),
    APP_STEP(Generator_Unregister),
    APP_STEP(SimpointObjGenerator_Unregister),
    {"delete type ExplodeMagicObj", ExplodeMagicObj_DeleteType},
    APP_STEP(ElevatorFloorIndicator_Unregister),
    APP_STEP(Lift_Unregister),
    APP_STEP(Elevator_Unregister),
    {"delete type GenericPhysicsMagicObj", GenericPhysicsMagicObj_DeleteType},
    APP_STEP(GenericPhysicsObj_Unregister),
    APP_STEP(Wire_Unregister),
    APP_STEP(Fence_Unregister),
    APP_STEP(Ladder_Unregister),
    APP_STEP(AlarmControl_Unregister),
    APP_STEP(SCameraControl_Unregister),
    APP_STEP(SCamera_Unregister),
    APP_STEP(Terminal_Unregister),
    APP_STEP(Cabinet_Unregister),
    APP_STEP(Switch_Unregister),
    APP_STEP(Door_Unregister),
    APP_STEP(GenericTBA_Unregister),
    APP_STEP(Building_Unregister),
    {"delete type RadarDish", RadarDish_DeleteType},
    {"delete type Glass", Glass_DeleteType},
    {"delete type GlassShatter", GlassShatter_DeleteType},
    {"remove symbol GlassContainer, delete event GlassRun, delete type GlassContainer", GlassContainer_DeleteSymbolEventAndType},
    APP_STEP(AmbientArea_Unregister),
    APP_STEP(HumanSoldier_Unregister),
    {"delete type HumanRemote", HumanRemote_DeleteType},
    APP_STEP(HumanPlayerInput_Unregister),
    APP_STEP(HumanPlayer_Unregister),
    APP_STEP(HumanPlayerConfig_Unregister),
    APP_STEP(Human_Unregister),
    APP_STEP(HumanView_Unregister),
    APP_STEP(HumanAIConfig_Unregister),
    APP_STEP(HumanAI_Unregister),
    APP_STEP(AISquad_Unregister),
    APP_STEP(PatrolPathCommand_Unregister),
    {"delete type PatrolPath", PatrolPath_DeleteType},
    {"delete type DeathZone", DeathZone_DeleteType},
    {"delete event DeathZoneHitTestEvent", DeathZoneHitTestEvent_DeleteEvent},
    {"delete type ComputerSaveMenu", ComputerSaveMenu_DeleteType},
    {"delete type SaveSlot", SaveSlot_DeleteType},
    {"delete type ComputerPlanMenu", ComputerPlanMenu_DeleteType},
    APP_STEP(ComputerPlan_Unregister),
    APP_STEP(DefineComputerLimit_Unregister),
    APP_STEP(DefineComputerObjective_Unregister),
    {"delete event DrawComputerObject", DrawComputerObject_DeleteEvent},
    {"delete event DrawCameraCone", DrawCameraCone_DeleteEvent},
    {"delete type ComputerObject", ComputerObject_DeleteType},
    APP_STEP(ComputerHilight_Unregister),
    {"ComputerLog_Clear, free the computer log's pointer array, delete type ComputerLog", ComputerLog_DeleteArrayAndType},
    {"delete type ComputerObjectives", ComputerObjectives_DeleteType},
    {"delete type ComputerMap", ComputerMap_DeleteType},
    {"delete event ComputerMapFollowQTask", ComputerMapFollowQTask_DeleteEvent},
    {"delete type ComputerMenu", ComputerMenu_DeleteType},
    {"remove alias COMPUTER:", Computer_RemoveAlias},
    {"delete type ComputerButtonItem", ComputerButtonItem_DeleteType},
    {"delete type ComputerTextItem", ComputerTextItem_DeleteType},
    {"delete type Computer", Computer_DeleteType},
    APP_STEP(GenericPickup_Unregister),
    APP_STEP(GunPickup_Unregister),
    APP_STEP(AmmoPickup_Unregister),
    APP_STEP(AddAmmo_Unregister),
    APP_STEP(PullPin_Unregister),
    APP_STEP(OverlayHolder_Unregister),
    APP_STEP(ThermoSight_Unregister),
    {"delete type LaserDotSwitch", LaserDotSwitch_DeleteType},
    {"delete type LaserDot", LaserDot_DeleteType},
    {"delete type FireMode", FireMode_DeleteType},
    APP_STEP(LaserDesignator_Unregister),
    APP_STEP(Knife_Unregister),
    APP_STEP(AIStationaryGunHolder_Unregister),
    {"delete event AIStationaryGunGetGunParams", AIStationaryGunGetGunParams_DeleteEvent},
    {"delete type AIStationaryGun", AIStationaryGun_DeleteType},
    APP_STEP(Medipack_Unregister),
    {"delete type BinocularOverlay", BinocularOverlay_DeleteType},
    APP_STEP(StationaryGun_Unregister),
    APP_STEP(ProximityMine_Unregister),
    APP_STEP(Mine_Unregister),
    APP_STEP(C4Bomb_Unregister),
    APP_STEP(Bomb_Unregister),
    {"delete type ImpactGrenade", ImpactGrenade_DeleteType},
    {"delete type ImpactGrenadeParameters", ImpactGrenadeParameters_DeleteType},
    APP_STEP(Grenade_Unregister),
    APP_STEP(ProjectileLauncher_Unregister),
    {"delete type GunShot", GunShot_DeleteType},
    {"delete type GunShotParameters", GunShotParameters_DeleteType},
    {"delete type GunCasing", GunCasing_DeleteType},
    APP_STEP(Gun_Unregister),
    {"remove symbol LaserDesignatorOverlay_SetLockedOnStatus", LaserDesignatorOverlay_RemoveSetLockedOnStatus},
    {"delete type LaserDesignatorOverlay", LaserDesignatorOverlay_DeleteType},
    {"delete type G11SniperOverlay", G11SniperOverlay_DeleteType},
    {"delete type AugSniperOverlay", AugSniperOverlay_DeleteType},
    {"delete type G36SniperOverlay", G36SniperOverlay_DeleteType},
    {"delete type Psg1SniperOverlay", Psg1SniperOverlay_DeleteType},
    {"delete type DragunovSniperOverlay", DragunovSniperOverlay_DeleteType},
    {"delete type SniperOverlay", SniperOverlay_DeleteType},
    {"delete type ZoomOverlay", ZoomOverlay_DeleteType},
    APP_STEP(Zoom_Unregister),
    {"delete type FireType", FireType_DeleteType},
    {"delete type MuzzleFlash", MuzzleFlash_DeleteType},
    {"delete type WeaponTypeParameters", WeaponTypeParameters_DeleteType},
    APP_STEP(WeaponType_Unregister),
    APP_STEP(AmmoType_Unregister),
    {"free the bullet-hole pointer array and indexed pool, delete type BulletHole and event CreateBulletHole", BulletHole_DeleteStoresTypeAndEvent},
    APP_STEP(ExplodeObject_Unregister),
    {"delete event FlashBang", FlashBang_DeleteEvent},
    {"delete type FlashBang", FlashBang_DeleteType},
    {"delete type ExplosionSmoke", ExplosionSmoke_DeleteType},
    {"delete type Fragment", Fragment_DeleteType},
    {"delete type FireBall", FireBall_DeleteType},
    {"delete type Explosion0", Explosion0_DeleteType},
    APP_STEP(HumanCamera_Unregister),
    APP_STEP(ConditionalContainer_Unregister),
    APP_STEP(SubLevel_Unregister),
    APP_STEP(EditVariable_Unregister),
    {"free the Flow draw list, delete event Flow-DrawInterpolate and type Flow", Flow_Unregister},
    APP_STEP(ObjectMessages_Quit),
    {"delete type Game", Game_DeleteType},
    {"free the game task reference kept by the Game module", Game_ReleaseTaskRef},
    APP_STEP(ServerConfig_Unregister),
    APP_STEP(Config_Unregister),
    APP_STEP(LevelFlow_Unregister),
    APP_STEP(GameMaterial_FreeAll),
    {"delete the game-material events GetEffectParametersSize, ParseEffectParameters, CreateEffect", GameMaterial_DeleteEvents},
    {"delete the AI-detection events AIDetection_LineOfSight, AIDetection_GetDetectionInfo, AIDetection_eGetAIDetectionEvent and free its task list", AIDetection_DeleteEventsAndTaskList},
    APP_STEP(SequenceCommand_Unregister),
    APP_STEP(Network_Mission_Unregister),
    {"delete type NetworkClient", NetworkClient_DeleteType},
    {"delete type NetworkServer", NetworkServer_DeleteType},
    {"delete type TeamManager", TeamManager_DeleteType},
    {"delete type SlotCategory", SlotCategory_DeleteType},
    APP_STEP(SlotSelector_Unregister),
    APP_STEP(WeaponTypeAnim_Unregister),
    {"delete type WeaponMagicObj", WeaponMagicObj_DeleteType},
    {"delete type PrimaryMagicObj", PrimaryMagicObj_DeleteType},
    {"delete type GrenadePin", GrenadePin_DeleteType},
    {"delete type RPGRocket", RPGRocket_DeleteType},
    {"delete type BombBackpack", BombBackpack_DeleteType},
    APP_STEP(WeaponHandler_Unregister),
    {"delete type Consoled", Consoled_DeleteType},
    {"delete type ASE", ASE_DeleteType},
    {"delete type GameSpy", GameSpy_DeleteType},
    APP_STEP(SpyBrowser_Unregister),
    {"delete type MapControl", MapControl_DeleteType},
    {"delete type RadioCom", RadioCom_Unregister},
    APP_STEP(Netshop_Unregister),
    {"the network command console: make it current, remove its commands sv and lo, pop it, free it", NetworkCommand_FreeConsole},
    {"unregister the game-message code of NetworkGameItem, delete events NetworkGM-GameItem, NetworkGI-Update, NetworkGI-GetItemData and type NetworkGameItem", NetworkGameItem_DeleteMessageEventsAndType},
    APP_STEP(NetManager_Unregister),
    {"delete type HintsScreen", HintsScreen_DeleteType},
    APP_STEP(GameScreen_Unregister),
    APP_STEP(StatusMessage_Unregister),
    {"delete type StatusMessageScreen", StatusMessageScreen_DeleteType},
    {"delete event StatusDisplay and type StatusScreen", StatusScreen_DeleteEventAndType},
    {"remove symbol netstats", StatusScreen_RemoveNetstats},
    {"remove alias STATUSSCREEN:", StatusScreen_RemoveAlias},
    {"delete type TextScroller", TextScroller_DeleteType},
    {"delete event DrawActionItem", DrawActionItem_DeleteEvent},
    {"delete type ActionMenuScreen", ActionMenuScreen_DeleteType},
    {"delete type IntroScreen", IntroScreen_DeleteType},
    {"delete type MissionScoreScreen", MissionScoreScreen_DeleteType},
    {"delete type Tracerbullet", Tracerbullet_DeleteType},
    APP_STEP(MissionTimer_Unregister),
    APP_STEP(MissionScoreSettings_Unregister),
    APP_STEP(Mission_Unregister),
    APP_STEP(AIGraph_Unregister),
    AppStep{"TaskTypes_UnregisterAll", TaskTypes_UnregisterAll, STEP_PARTS_ALL},
};

#undef APP_STEP

// One hook serves both lists. It has static storage and no initialiser, so it starts null and
// nothing is reported until App_SetStepTrace is called. It then stays in place from start-up
// through shutdown, until another call replaces it.
AppStepTrace app_stepTrace;

/*
App_RunSteps: runs a list's rows in order, reporting each row's name to the
trace hook before its call.
*/
template <size_t N>
void App_RunSteps(const AppStep (&steps)[N]) {
    // N is deduced from the table, so a row can be added or removed without a count to keep in
    // step. Rows run from top to bottom in both lists; shutdown does not walk the start-up table
    // backwards but has a table of its own. The position of a row is thus its only statement of
    // what it depends on, and moving one changes what has already been set up, or already been
    // deleted, when it runs.
    for (const AppStep& step : steps) {
        // Asked for each row as the walk reaches it, against the set of parts in force at that
        // moment, so the set has to be chosen before the walk begins. The same test guards both
        // lists: a shutdown walked under a wider set than the start-up would call steps that
        // delete types and events which were never registered in this run.
        if (!StepList_Wanted(step.parts)) {
            // A row that is not wanted is passed over before the trace, so the hook's output holds
            // the steps that were called and not the whole table. Traces taken under two different
            // sets of parts differ in length for that reason alone.
            continue;
        }
        // The hook is optional and is read again for every row, so one installed or removed while
        // a list is being walked takes effect from the next row on.
        if (app_stepTrace != nullptr) {
            // Reported before the call and not after it, so when a step crashes or never returns,
            // the last name the hook received is the step at fault. A name in the trace means that
            // the step was entered, not that it finished.
            app_stepTrace(step.name);
        }
        // Each step finishes before the next row is looked at, so a row can rely on what the rows
        // above it left behind. For example, Wheel_Register comes first, then
        // Wheel_SetPhysicsObjTypeHandlers, and only then Car_Register with its own handlers. An
        // exception from a step leaves the loop at once, and the rows below it are not run.
        step.run();
    }
}

}  // namespace

// Replaces any hook set before; passing null turns tracing off. To see the very first step,
// TaskTypes_RegisterAll, the hook has to be set before App_InitSubsystems is called, since steps
// already run are not reported afterwards.
void App_SetStepTrace(AppStepTrace trace) { app_stepTrace = trace; }

// Runs under whatever set of parts is in force and does not choose one. App_Init calls it directly
// for the program itself, while the profiles reach it through App_StartEngine, which narrows the
// set around the call. Nothing here remembers that the list has run, so the caller has to pair
// each call with one App_QuitSubsystems.
void App_InitSubsystems() { App_RunSteps(app_startupSteps); }

// The shutdown table is not an exact mirror of the start-up table. Start-up registers Wheel before
// Car, yet Wheel_DeleteType also runs before Car_Unregister here, and the single row
// DeathZone_Register is answered by two, one for the type and one for its hit-test event. A new
// start-up step therefore needs its own shutdown row, placed by hand. App_Shutdown deletes the
// root task, ends a playing video and unsets the display mode before it calls this.
void App_QuitSubsystems() { App_RunSteps(app_shutdownSteps); }

// The parts every tool command needs: failure reports, memory, the warning
// table, the consoles and their channels, files, resources and the script
// symbols. None of them reads the game folder.
constexpr uint32_t APP_TOOL_FILE_PARTS = STEP_PART_REPORTS | STEP_PART_MEM | STEP_PART_WARNING_LOG |
                                         STEP_PART_CONSOLES | STEP_PART_CHANNELS | STEP_PART_FILES |
                                         STEP_PART_RESOURCES | STEP_PART_SCRIPT;

// A plain lookup that keeps no state and changes none. App_StartProfile and App_StopProfile both
// ask it, so naming the same profile at both ends gives the same set, and the shutdown walk is
// filtered exactly as the start-up walk was. The result is a set of flags joined with the |
// operator and is meant for StepList_SetParts.
uint32_t App_GetProfileParts(AppProfile profile) {
    // Every entry point of the program itself brings the whole engine up;
    // what the dedicated server and the tool leave out (the window, the lock,
    // the root task, sound aloud) is outside the lists. The tool's commands
    // that only read and write files skip the rest, so that they run in any
    // folder: the game's registrations load the game folder's archives.
    switch (profile) {
        // Three labels share one return, so the game, the dedicated server and the tool walk
        // identical lists.
        case APP_PROFILE_GAME:
        case APP_PROFILE_DEDICATED:
        // The tool differs from the two above in App_StartProfile and not here: it gets the
        // command line "quiet" and sound output into memory, while the game and the dedicated
        // server keep the command line and the sound output they already had.
        case APP_PROFILE_TOOL:
            return STEP_PARTS_ALL;
        // The engine without the game.
        case APP_PROFILE_TOOL_ENGINE:
            // Written as everything except one flag, so a part added to STEP_PARTS_ALL later is
            // included here without an edit. The rows of both tables that take the default part
            // drop out, which leaves TaskTypes_RegisterAll at start-up and TaskTypes_UnregisterAll
            // at shutdown as the rows of this file that still run.
            return STEP_PARTS_ALL & ~STEP_PART_GAME;
        // Built up from the file set and not cut down from STEP_PARTS_ALL, so a part added later
        // stays out until it is named here. STEP_PART_GAME is not named, so the game's
        // registration rows are passed over as they are for APP_PROFILE_TOOL_ENGINE.
        case APP_PROFILE_TOOL_DISPLAY:
            // A drawing command reads no input and makes no sound: opening
            // the sound device and the network is most of the rest of its
            // start-up.
            return APP_TOOL_FILE_PARTS | STEP_PART_DEVICES;
        // The file set alone, which is the display set without STEP_PART_DEVICES. A command that
        // turns out to need a device has to start under APP_PROFILE_TOOL_DISPLAY or a fuller
        // profile, because the parts are settled once, when the lists are walked, and are not
        // added on demand.
        case APP_PROFILE_TOOL_FILES:
            return APP_TOOL_FILE_PARTS;
    }
    // Reached only by a value that none of the cases names, for instance an integer cast to
    // AppProfile; it gets the full set. The switch has no default label, so a compiler that warns
    // about unhandled enumerators can point out a profile added without a case. Without this
    // return, such a value would run off the end of a function that must return one.
    return STEP_PARTS_ALL;
}

/*
App_StartEngine: the start-up list under a set of parts. The set is active
only while the list runs, so that lists walked later (a level's own) see
every part.
*/
void App_StartEngine(uint32_t parts) {
    // Has to come before the walk, because each row is tested against the active set as it is
    // reached. The set is shared state of the step lists and not an argument of
    // App_InitSubsystems, which is why it is put in place here and taken back below.
    StepList_SetParts(parts);
    // The set also holds for any step list walked inside one of these steps, since it is still
    // active while the step runs.
    App_InitSubsystems();
    // Returns to the full set and not to the one that was active before, so calls do not nest: a
    // caller that had narrowed the set itself finds it widened again afterwards. App_Init, which
    // sets no parts of its own, depends on the full set being in force.
    StepList_SetParts(STEP_PARTS_ALL);
}

// The counterpart of App_StartEngine, to be given the same parts. The parts used at start-up are
// not stored anywhere here, so a mismatch goes unnoticed: too few parts leave registrations
// behind, and too many run the undoing of steps that never ran. It deletes no tasks itself; unlike
// App_Shutdown, it goes straight to the list, so the tasks have to be gone before the call.
void App_StopEngine(uint32_t parts) {
    // Needed again because App_StartEngine went back to the full set when it ended. Without this
    // line, a run started under APP_PROFILE_TOOL_FILES would walk the whole shutdown list,
    // including the rows for game types it never registered.
    StepList_SetParts(parts);
    App_QuitSubsystems();
    // Leaves the full set in force, so an engine started again in the same process, by App_Init or
    // with a new profile, does not inherit the narrow set of this one.
    StepList_SetParts(STEP_PARTS_ALL);
}

// Brings up the engine for one profile and stops there. It does not do the rest of what App_Init
// does: no Flow task is created, no first flow event is requested, the network settings are not
// loaded and the GLOBAL:version resource is not added, so App_GetVersion still gives "0.0" unless
// App_Init has run. A caller that needs a window or a root task has to make them itself, and
// App_StopProfile with the same profile ends what was started here.
void App_StartProfile(AppProfile profile) {
    // Lists the four tool profiles by name, so a tool profile added to the enum has to be added
    // here as well, or it would start with message boxes and audible sound like the game. The
    // command line is replaced as a whole, not extended: any switch stored before this call is
    // gone for these profiles. APP_PROFILE_GAME and APP_PROFILE_DEDICATED skip the block and keep
    // both settings.
    if (profile == APP_PROFILE_TOOL || profile == APP_PROFILE_TOOL_ENGINE || profile == APP_PROFILE_TOOL_DISPLAY ||
        profile == APP_PROFILE_TOOL_FILES) {
        // The tool never shows a window: failures go to standard error.
        App_SetCommandLine("quiet");
        // Nor does it play aloud: the sound layer mixes into memory.
        Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    }
    // The entry points that start a profile (the tool, tests, benchmarks,
    // fuzz entries) work in the folder they run in: the player's own folder
    // is the program's alone (App_Main).
    PlayerFolder_Choose(PLAYERFOLDER_GAME);
    // Comes last because the steps run inside this call: the command line, the sound output and
    // the player folder are settled before the first registration can ask for them. App_Main keeps
    // the same order, choosing the folder and scanning the switches before App_Init walks the
    // list.
    App_StartEngine(App_GetProfileParts(profile));
}

// Works the set out again from the profile, as nothing was stored at start-up, so it must be given
// the profile that was started. Starting APP_PROFILE_TOOL_FILES and stopping APP_PROFILE_GAME
// would run the undoing of every game step without its registration. The command line, sound
// output and player folder chosen by App_StartProfile are not put back.
void App_StopProfile(AppProfile profile) { App_StopEngine(App_GetProfileParts(profile)); }
