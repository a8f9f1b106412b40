"""The declarations of the level objects that make a campaign mission's goal,
shared by the mission generators that add them to a level (missions 14 and
21): the area the player must reach, the objective set of two objectives,
the status messages and the score targets. Each is declared as the engine
registers it."""

DECLARATIONS = [
    'Task_DeclareParameters("AreaActivate", "Position", "ObjectPos", "Orientation", "Real32x9", "Dimensions", '
    '"Real32x3",\n  "Criteria", "VarString");\n',
    'Task_DeclareParameters("DefineComputerObjective", "Objectives Valid", "VarString",\n'
    '  "Objective 1 Text Resource", "String32", "Objective 1 Link To Position", "Int32",\n'
    '  "Objective 1 Complete Expression", "VarString", "Objective 1 Failed Expression", "VarString",\n'
    '  "Objective 2 Text Resource", "String32", "Objective 2 Link To Position", "Int32",\n'
    '  "Objective 2 Complete Expression", "VarString", "Objective 2 Failed Expression", "VarString");\n',
    'Task_DeclareParameters("StatusMessage", "Position", "ObjectPos", "Send", "VarString", "Text", "VarString",\n'
    '  "Sprite", "String256", "Sound", "String256", "Is send once", "bool8", "Duration", "Real32");\n',
    'Task_DeclareParameters("MissionScoreSettings",\n'
    '  "Time Required (secs) (Bodyguard)", "Real32", "Times Spotted Limit (Bodyguard)", "Real32",\n'
    '  "Number of Loads Allowed (Bodyguard)", "Real32", "Health Required (%) (Bodyguard)", "Real32",\n'
    '  "Accuracy Required (%) (Bodyguard)", "Real32",\n'
    '  "Time Required (secs) (Secret Agent)", "Real32", "Times Spotted Limit (Secret Agent)", "Real32",\n'
    '  "Number of Loads Allowed (Secret Agent)", "Real32", "Health Required (%) (Secret Agent)", "Real32",\n'
    '  "Accuracy Required (%) (Secret Agent)", "Real32",\n'
    '  "Time Required (secs) (VARNEX Operative)", "Real32", "Times Spotted Limit (VARNEX Operative)", "Real32",\n'
    '  "Number of Loads Allowed (VARNEX Operative)", "Real32", "Health Required (%) (VARNEX Operative)", "Real32",\n'
    '  "Accuracy Required (%) (VARNEX Operative)", "Real32");\n',
]


def declare_objectives(level):
    """Declares the goal's object types on a level that has a declare(text) method."""
    for text in DECLARATIONS:
        level.declare(text)
