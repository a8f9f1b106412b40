"""The declarations of the level objects that make a campaign mission's goal,
shared by the mission generators: the area the player must reach, the
objective set, the status messages and the score targets. Each is declared
as the engine registers it, as the lines a level's object file holds."""

_SCORE_RANKS = ("Bodyguard", "Secret Agent", "VARNEX Operative")


def _objective_lines(count):
    lines = ['Task_DeclareParameters("DefineComputerObjective", "Objectives Valid", "VarString",']
    for n in range(1, count + 1):
        lines.append('  "Objective %d Text Resource", "String32", "Objective %d Link To Position", "Int32",' % (n, n))
        lines.append('  "Objective %d Complete Expression", "VarString", "Objective %d Failed Expression", "VarString"%s'
                     % (n, n, ");" if n == count else ","))
    return lines


def _score_lines():
    lines = ['Task_DeclareParameters("MissionScoreSettings",']
    for n, rank in enumerate(_SCORE_RANKS):
        lines.append('  "Time Required (secs) (%s)", "Real32", "Times Spotted Limit (%s)", "Real32",' % (rank, rank))
        lines.append('  "Number of Loads Allowed (%s)", "Real32", "Health Required (%%) (%s)", "Real32",' % (rank, rank))
        lines.append('  "Accuracy Required (%%) (%s)", "Real32"%s' % (rank, ");" if n == len(_SCORE_RANKS) - 1 else ","))
    return lines


def lines(kind, objectives=2):
    """The declaration of one goal object type ("AreaActivate",
    "DefineComputerObjective" with its number of objectives, "StatusMessage"
    or "MissionScoreSettings") as a list of lines without line ends."""
    if kind == "AreaActivate":
        return ['Task_DeclareParameters("AreaActivate", "Position", "ObjectPos", "Orientation", "Real32x9", '
                '"Dimensions", "Real32x3",',
                '  "Criteria", "VarString");']
    if kind == "DefineComputerObjective":
        return _objective_lines(objectives)
    if kind == "StatusMessage":
        return ['Task_DeclareParameters("StatusMessage", "Position", "ObjectPos", "Send", "VarString", "Text", '
                '"VarString",',
                '  "Sprite", "String256", "Sound", "String256", "Is send once", "bool8", "Duration", "Real32");']
    if kind == "MissionScoreSettings":
        return _score_lines()
    raise ValueError("campaign_objects: no declaration of %s" % kind)


# The goal of the missions that reach an area to win: each declaration as
# one text with its line end.
DECLARATIONS = ["\n".join(lines(kind)) + "\n"
                for kind in ("AreaActivate", "DefineComputerObjective", "StatusMessage", "MissionScoreSettings")]


def declare_objectives(level):
    """Declares the goal's object types on a level that has a declare(text) method."""
    for text in DECLARATIONS:
        level.declare(text)
