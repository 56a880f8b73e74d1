#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

// Folder permissions do not bind root: as root, `body` runs in a child process as "nobody" and its bytes come back
// through a pipe; otherwise it runs here. None when the child could not run it.
inline std::optional<QByteArray> runAsNobody(const std::function<QByteArray()>& body) {
    if (geteuid() != 0)
        return body();
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray out = body();
        _exit(write(fds[1], out.constData(), size_t(out.size())) == out.size() ? 0 : 3);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}
