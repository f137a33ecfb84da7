#pragma once

#include <functional>

namespace Database {

// Once loaded, the Firebird client catches SIGTERM and SIGINT and answers them by shutting its
// engine down, connections and all, while the program goes on running without them. A program
// that ends by itself on those signals says so here: the engine's shutdown is then called off and
// the handler is asked to end the program (it runs on a thread of the client's and returns true
// when the program will end). Without a handler, or when it returns false, the client does as it
// always does.
void setTerminationHandler(std::function<bool()> handler);

} // namespace Database
