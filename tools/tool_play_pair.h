// tessavoor-tool play --server-and-client: a dedicated server and a client
// of it side by side on 127.0.0.1, each a play run of its own in its own copy
// of the game folder, their lines merged on the tool's output.
#pragma once

// The arguments of play as one run takes them (the pair's own options
// left out): 0, or 2 with the refusal on standard error.
int Play_CheckArguments(int argc, char** argv);

// The whole pair run: its exit status (2 for a refused argument).
int PlayPair_Run(int argc, char** argv);
