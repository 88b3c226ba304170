// A classic source that includes a platform header and one of its own
// layer, as every classic stage does: it builds.
#include "classic/run/run.h"
#include "platform/text_in.h"
