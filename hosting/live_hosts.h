// Every plug-in host this process has started and not yet reaped, so that
// shutdown can end the ones still busy when its drain deadline passes.

#ifndef KXOES_HOSTING_LIVE_HOSTS_H_
#define KXOES_HOSTING_LIVE_HOSTS_H_

// Thread-safe.  A host is listed from its start until just before it is
// reaped, so a process id handed out again is never killed by mistake.
void ListLiveHost(int pid);
void UnlistLiveHost(int pid);

// Kills every listed host; their calls in flight then fail (saying the
// server is shutting down) and the requests waiting on them end.
void EndLiveHostsForShutdown();
// True once EndLiveHostsForShutdown has run.
bool ShuttingDown();

#endif  // KXOES_HOSTING_LIVE_HOSTS_H_
