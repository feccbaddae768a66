// The plug-in module: varsync_core, linked whole, behind its one export ApiClientInit.
#include "client/entry.h"
