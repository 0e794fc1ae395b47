// STAND-INS, TO BE REMOVED with neighbour_standins.h once the owners' functions land.
#include "neighbour_standins.h"

namespace devmode_standin {

int FixBindingEdge(OEMDEV *) { return 0; }
int FixPageLayout(OEMDEV *) { return 0; }
int FixBookletDirection(OEMDEV *) { return 0; }
int FixLayoutMode(OEMDEV *) { return 0; }

}  // namespace devmode_standin
