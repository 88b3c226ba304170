// A classic source that includes a header of the LAS run: the build must stop at the include.
#include "las/las_run.h"
