// A capture-farm worker reached over real ssh: an sshd on the loopback, in a
// mount namespace of its own where the folders it is given are empty (a tmpfs
// each), so that nothing reaches it but through ssh and rsync, under the host
// name "vantor-worker".
#pragma once

#include <string>
#include <vector>

struct SshWorker {
  std::string login;         // a hosts-file line that reaches it
  std::string bareLogin;     // the same worker with an empty PATH: no rsync, perl or vantor-capture
  std::string deadLogin;     // a port where nothing listens
  std::string skipReason;    // why no sshd can run here; empty when it runs
};

// Starts the worker on the first call, with `ownFolders` empty on its side;
// later calls return the same worker. It is stopped when the tests end.
const SshWorker& startSshWorker(const std::vector<std::string>& ownFolders);
