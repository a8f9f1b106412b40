// The bomb placement relay: the 'BOMB' record (weapons/c4bombarea.h) of a
// planting or defusing player goes to the server, which checks it, carries
// it out and passes it on to every client.
#pragma once

#include <cstdint>

// A planting or defusing player's record goes to the server, which carries
// it out and passes it on to every client. The server takes a record only
// from the client it names: a plant about an active bomb site whose box
// holds that client's human, who carries the C4, the bomb's position inside
// that site; a defuse of a site's live bomb within reach; the server puts in
// its own arm time, explode time and radii and the model name of the C4
// weapon. A client takes records from the server only and never uses the
// wire's model name. Returns 1 when the record was carried out.
int NetBomb_Receive(const uint8_t* data, int32_t size, int32_t sender, int onServer, int32_t localClient);
// The local player's record: sent to the server; on the server (local client
// id 0) carried out at once and passed on.
void NetBomb_Send(const uint8_t* data, int32_t size);
// The network manager answers the 'BOMB' game message with the relay; the reverse forgets the status line.
void NetBomb_BindCode();
void NetBomb_UnbindCode();
// The status line the last bomb record showed ("mp/BOMB_PLACED", "mp/BOMB_DISARMED";
// "" none); kept here until the status display shows network texts.
const char* NetManager_GetLastStatusText();
void NetManager_ClearStatusText();
