#pragma once
// The map page server's host setting and the "are we online" test that decides whether the map
// page is requested at start-up.

#include <cstdint>
#include <string>
#include <string_view>

struct CMapHost {
    std::string m_strName;        // host name or address; an IPv6 address without its brackets
    std::uint16_t m_nPort = 80;   // 80 when the setting names no port
    std::string m_strAuthority;   // as it goes into a URL: "maps.example:8080", "[::1]:81"
};

// Accepts a host name, an IPv4 address or an IPv6 address (in brackets when a port follows),
// with an optional ":port", and nothing else: no scheme, user, path, query or spaces inside.
// Surrounding blanks are ignored. On failure pstrError (if given) says why.
bool ParseMapHost(std::string_view strText, CMapHost* pHost, std::string* pstrError = nullptr);

// Stands in for the system's connection test: true when a TCP connection to the host can be
// opened within nTimeoutMs (name lookup included). The connection is closed again at once.
bool IsHostConnected(const CMapHost& host, int nTimeoutMs = 2000);
