// What the process needs before either run starts.
#pragma once

namespace lasmean {

// Standard input, output and error held open (on /dev/null where the
// process started with one closed), and SIGPIPE and SIGXFSZ ignored.
void prepare_process();

}  // namespace lasmean
