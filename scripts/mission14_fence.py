"""Mission 14's electric fence, its timer and the barrage on the player, for
scripts/make_mission14_level.py (add_fence_and_minefield is called with its
Level record: declare(), dynamic, after, ground()).

  an electric fence (Fence_40, model "elfence_1" of the fences' package
      levels/fence, scripts/make_fence_models.py) 10 m north and 6 m east of
      the player (right of the smoke in his view), its line east-west;
      climbable, and live for the first 10 s of every 20 s by the level timer
  the level timer (LevelTimer_41), running from the start, starting again
      at 0 after 20 s (30 steps a second)
  a barrage (MineField_42) on the player (level id 0) from the start: a
      shell every 5 s, each going off 1 s after it is called, of damage 0.3
      within 2 m and falling off over 4 m more, 4 fragments and 3
      fireballs and the proximity mine's blast sound ("explo_proxy"), put onto
      the ground under him

The fence's model lives in the fences' package: the mission names
FENCE_FOLDER and FENCE_PACKAGE as its level package.
"""
import make_mission20_level as m20

M = m20.M
X0, Y0 = m20.CAR_X, m20.CAR_Y            # the player's start, as scripts/make_mission14_level.py
FENCE_FOLDER, FENCE_PACKAGE = "levels/fence", "fence"
FENCE_ID, TIMER_ID, MINEFIELD_ID = 40, 41, 42
FENCE_AHEAD = 10.0                       # metres north of the player
FENCE_EAST = 6.0                         # metres east of him
STEPS_PER_SECOND = 30
TIMER_CYCLE = 20 * STEPS_PER_SECOND      # the fence is live for the first half of it


def add_fence_and_minefield(level):
    fence_at = (X0 + FENCE_EAST * M, Y0 + FENCE_AHEAD * M)
    (fence_z,) = level.ground([fence_at])
    level.declare('Task_DeclareParameters("Fence", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16",\n'
                  '  "Climbable", "bool8", "Electric Expression", "VarString");\n')
    level.declare('Task_DeclareParameters("LevelTimer", "Position", "ObjectPos", "Orientation", "Real32x9", '
                  '"Initial run", "bool8",\n  "On", "VarString", "Reset", "VarString");\n')
    level.declare('Task_DeclareParameters("MineField", "Position", "ObjectPos", "Explode", "VarString",\n'
                  '  "Explosion radius (meter)", "Real32", "Explosion falloff radius (meter)", "Real32",\n'
                  '  "Explosion damage scale", "Real32", "Explosion delay (seconds)", "Real32",\n'
                  '  "Explosion fragments", "Int32", "Explosion fireballs", "Int32", "Explosion sound", "String16",\n'
                  '  "Explode close to task ID", "Int32",\n'
                  '  "Explosion delay between explosions (seconds) -1: explode once", "Real32",\n'
                  '  "Snap explosion to ground", "bool8");\n')
    timer = "LevelTimer_%d" % TIMER_ID
    level.dynamic.append(
        '  Task_New(%d, "LevelTimer", "Fence clock", %.0f, %.0f, %.1f, 0, 0, 0, TRUE, "",\n'
        '    "%s.nTick >= %d")' % (TIMER_ID, fence_at[0] + 2 * M, fence_at[1], fence_z + 2 * M, timer, TIMER_CYCLE))
    level.dynamic.append(
        '  Task_New(%d, "Fence", "Electric fence", %.0f, %.0f, %.1f, 0, "elfence_1", TRUE,\n'
        '    "%s.nTick < %d")' % (FENCE_ID, fence_at[0], fence_at[1], fence_z, timer, TIMER_CYCLE // 2))
    level.dynamic.append(
        '  Task_New(%d, "MineField", "Barrage", %.0f, %.0f, 0, "1",\n'
        '    2, 4, 0.3, 1, 4, 3, "explo_proxy", 0, 5, TRUE)' % (MINEFIELD_ID, X0 - 5 * M, Y0))
