/*
 * Runs a private sshd for the tests and hands out the ssh command lines that reach it. The first
 * call of startSshWorker runs launch, which writes keys and configs into a temporary folder, picks
 * three ports, forks unshare and then logs in repeatedly until one login succeeds. The outcome, a
 * running worker or a skip reason, stays in a function-local static. launch and the exit handler
 * share sshdPid, where -1 means there is nothing to stop.
 */
#include "sshworker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support.h"

namespace {

// unshare runs its command without forking and the script ends in exec, so this pid passes from
// unshare to sh to sshd, and a signal to it reaches sshd itself.
pid_t sshdPid = -1;

// Runs on a timeout and again at exit; the reset to -1 makes the second call do nothing instead of
// signalling a pid that may belong to another process by then.
void stopSshWorker() {
  if (sshdPid <= 0) return;
  kill(sshdPid, SIGTERM);
  waitpid(sshdPid, nullptr, 0);
  sshdPid = -1;
}

// Ports on the loopback that nothing listens on now, all different.
std::vector<int> freePorts(int count) {
  std::vector<int> sockets, ports;
  for (int i = 0; i < count; i++) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (s < 0 || bind(s, (sockaddr*)&address, sizeof address) != 0 ||
        getsockname(s, (sockaddr*)&address, &size) != 0)
      return {};
    sockets.push_back(s);
    ports.push_back(ntohs(address.sin_port));
  }
  // The sockets stay bound until every port is known, since port 0 lets the kernel choose and it
  // could otherwise give the same one twice. They must be closed before sshd binds the ports.
  for (int s : sockets) close(s);
  return ports;
}

std::string tail(const std::string& text) {
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Starts sshd inside `unshare`; the skip reason when it cannot.
std::string launch(SshWorker* worker, const std::vector<std::string>& ownFolders) {
  if (geteuid() != 0) return "the ssh worker needs root (a mount namespace and an sshd)";
  if (access("/usr/sbin/sshd", X_OK) != 0) return "no /usr/sbin/sshd (scripts/setup.sh installs openssh-server)";
  std::string state = makeTempDir("farm-sshd");
  CommandRun keys = runShellIn(state,
                               "ssh-keygen -q -t ed25519 -N '' -f client && ssh-keygen -q -t ed25519 -N '' -f host"
                               " && cp client.pub authorized_keys OUTPUT",
                               state);
  if (keys.status != 0) return "ssh-keygen failed: " + keys.err;
  std::vector<int> ports = freePorts(3);
  if (ports.size() != 3) return "no free port on the loopback";
  // One daemon listens on two ports. The Match block covers just sessions on the second and must
  // stay last, because it extends to the end of the file.
  writeFile(state + "/sshd_config",
            "ListenAddress 127.0.0.1\nPort " + std::to_string(ports[0]) + "\nPort " + std::to_string(ports[1]) +
                "\nHostKey " + state + "/host\nAuthorizedKeysFile " + state +
                "/authorized_keys\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nPidFile none\nLogLevel ERROR\n"
                "Match LocalPort " + std::to_string(ports[1]) + "\n  SetEnv PATH=/nonexistent\n");
  // BatchMode makes ssh fail rather than prompt, and accept-new records the host key in this
  // folder's own known_hosts.
  writeFile(state + "/ssh_config", "Host *\n  IdentityFile " + state + "/client\n  IdentitiesOnly yes\n"
                                   "  UserKnownHostsFile " + state + "/known_hosts\n"
                                   "  StrictHostKeyChecking accept-new\n  BatchMode yes\n  LogLevel ERROR\n");
  const passwd* user = getpwuid(geteuid());
  std::string at = std::string(user ? user->pw_name : "root") + "@127.0.0.1";
  std::string ssh = "ssh -F " + state + "/ssh_config -p ";
  worker->login = ssh + std::to_string(ports[0]) + " " + at;
  worker->bareLogin = ssh + std::to_string(ports[1]) + " " + at;
  worker->deadLogin = ssh + std::to_string(ports[2]) + " " + at;

  // The namespace's own /run holds sshd's privilege separation folder.
  const char* script =
      "set -e; config=$1; shift; mount -t tmpfs -o mode=755 tmpfs /run; mkdir -m 755 /run/sshd;"
      " for d; do mount -t tmpfs tmpfs \"$d\"; done; hostname vantor-worker; exec /usr/sbin/sshd -D -e -f \"$config\"";
  std::string config = state + "/sshd_config";
  std::string log = state + "/sshd.log";
  // The second "sh" is the script's $0 and config its $1; after the shift, the loop mounts a tmpfs
  // over each own folder. Private propagation keeps those mounts, and -u the host name, from
  // showing outside.
  std::vector<std::string> args = {"unshare", "-m", "-u", "--propagation", "private", "sh", "-c", script, "sh", config};
  args.insert(args.end(), ownFolders.begin(), ownFolders.end());
  // The pointers lead into the strings of args, so args must not change before the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return "cannot write " + log;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    // On success the close-on-exec original of the log descriptor goes away and its copies on 1
    // and 2 stay for sshd -e.
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(127);
  }
  close(out);
  if (pid < 0) return "cannot start unshare";
  sshdPid = pid;
  atexit(stopSshWorker);
  for (int i = 0; i < 100; i++) {
    // A child that has ended is reaped here, so its pid is cleared before the exit handler could
    // use it.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      sshdPid = -1;
      return "sshd cannot run in a mount namespace here: " + tail(readWholeFile(log));
    }
    CommandRun probe = runShellIn(state, worker->login + " true </dev/null OUTPUT", state);
    if (probe.status == 0) return "";
    usleep(100000);
  }
  stopSshWorker();
  return "sshd did not answer within 10 s: " + tail(readWholeFile(log));
}

}  // namespace

const SshWorker& startSshWorker(const std::vector<std::string>& ownFolders) {
  // Initialised once, so the folders given in later calls have no effect.
  static SshWorker worker = [&] {
    SshWorker w;
    w.skipReason = launch(&w, ownFolders);
    return w;
  }();
  return worker;
}
