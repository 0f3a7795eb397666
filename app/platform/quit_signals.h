#pragma once

#include <functional>

class QObject;

namespace platform {

// SIGTERM and SIGINT (a desktop logging out, a shutdown, Ctrl+C) call
// `onSignal` on the event loop instead of ending the process at once, so the
// program can quit as when its window is closed. The handler only writes a
// byte to a pipe; `context` owns the listener. False when it could not be
// installed (the signals then act as before).
bool quitOnTerminationSignals(QObject *context, std::function<void()> onSignal);

} // namespace platform
