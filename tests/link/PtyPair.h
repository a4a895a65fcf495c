#pragma once
// A pseudo-terminal pair for link tests: the link opens the slave by its path, the test
// plays the far side of the line on the master. The test keeps its own slave descriptor
// so that the pair lives until the test closes it and so that it can read the line
// settings the link applied.

#include <QByteArray>
#include <QString>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class TPtyPair {
public:
    TPtyPair()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        slavePath_ = QString::fromLocal8Bit(name);
        MakeRaw(master_);
        MakeRaw(slave_);
    }
    ~TPtyPair()
    {
        CloseMaster();
        CloseSlave();
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool IsValid() const { return master_ >= 0 && slave_ >= 0; }
    QString SlavePath() const { return slavePath_; }

    bool Write(const QByteArray& bytes) const
    {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads from the master until `count` bytes came or `timeout` passed.
    QByteArray Read(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        QByteArray got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

    termios SlaveSettings() const
    {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

    void CloseMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    void CloseSlave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

private:
    static void MakeRaw(int fd)
    {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
