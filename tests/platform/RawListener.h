// A loopback listener on a plain socket, for what QTcpServer cannot give a test: an accept queue
// of a chosen length that nobody empties, so that once it is full further connects are left
// unanswered (the stand-in for an address that does not answer).
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h defines these two words, which tests use as names.
#undef far
#undef near
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

class TRawListener {
public:
    explicit TRawListener(int backlog) {
#ifdef Q_OS_WIN
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(FSocket, backlog) != 0)
            return;
        socklen_t len = sizeof a;
        if (::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            FPort = ntohs(a.sin_port);
    }
    ~TRawListener() {
        Close();
    }
    TRawListener(const TRawListener&) = delete;
    TRawListener& operator=(const TRawListener&) = delete;

    // 0 when it could not listen.
    quint16 Port() const {
        return FPort;
    }
    void Close() {
#ifdef Q_OS_WIN
        if (FSocket != INVALID_SOCKET)
            ::closesocket(FSocket);
        FSocket = INVALID_SOCKET;
#else
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
#endif
    }

private:
#ifdef Q_OS_WIN
    SOCKET FSocket = INVALID_SOCKET;
#else
    int FSocket = -1;
#endif
    quint16 FPort = 0;
};
