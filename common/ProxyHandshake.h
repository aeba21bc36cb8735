// Opening the connection's TCP socket, directly or through a SOCKS4, SOCKS5 or HTTP CONNECT proxy.
//
// Every handshake runs on a connected, blocking socket. Each send and each receive waits at most one
// second for the socket; a proxy that refuses, answers too little or too late fails the handshake. A
// handshake never reads past the proxy's reply, so the server's bytes that follow stay in the socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

#include "common/Settings.h"

namespace WexoCommon::ProxyHandshake {

// The IPv4 address of a host name or dotted address, from the system resolver.
std::optional<in_addr> ResolveIpv4(const std::string& host);

// A connected blocking TCP socket to host:port (IPv4), or -1. The connect has no time limit of its own.
int OpenTcpConnection(const std::string& host, int port);

// Ask the proxy on `fd` for a tunnel to serverHost:serverPort. The proxy's settings give the user name
// and password when it is not anonymous.
[[nodiscard]] bool Socks4(int fd, const std::string& serverHost, int serverPort, const ProxySettings& proxy);
[[nodiscard]] bool Socks5(int fd, const std::string& serverHost, int serverPort, const ProxySettings& proxy);
[[nodiscard]] bool HttpTunnel(int fd, const std::string& serverHost, int serverPort,
                              const ProxySettings& proxy);

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string Base64(std::string_view bytes);

}  // namespace WexoCommon::ProxyHandshake
