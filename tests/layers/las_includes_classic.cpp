// A LAS source that includes a header of the classic run: the build must stop at the include.
#include "classic/params.h"
