#pragma once

// The signals that end a desktop program from outside: SIGTERM (a logout, a
// shutdown, `kill`), SIGINT (Ctrl+C in the terminal that started it) and
// SIGHUP (that terminal closed, an ssh connection dropped). Left to their
// default, they kill the window in the middle of a copy or a rescue, and the
// map loses what was read since its last save. Here each becomes a close
// request on the window's thread, so a job stops after the call in hand,
// the map is saved, the paths are written, and the program ends normally.

#include <functional>

namespace copravo {

// Calls `onSignal` on the calling thread's event loop for every SIGINT,
// SIGTERM and SIGHUP that arrives (SIGINT and SIGHUP only when they are
// not ignored, so that nohup and a shell's background jobs keep working). Call once, after the application object exists.
// False when the signals could not be routed (the defaults then stay).
bool routeStopSignals(std::function<void(int signal)> onSignal);

} // namespace copravo
