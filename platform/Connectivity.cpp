/*
 * Parses the map host setting into a name, a port and a URL authority, and tests whether that host
 * can be reached with a short TCP connection. ParseMapHost strips surrounding blanks and then
 * takes one of three forms: a bracketed IPv6 address with an optional port, a bare IPv6 address
 * with no port, or a host name or IPv4 address with an optional port. The name is checked with
 * inet_pton or IsHostName and the port with ParsePort. IsHostConnected uses the parsed name and
 * port, so a setting should pass ParseMapHost first.
 */
#include "platform/Connectivity.h"

#include <QTcpSocket>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

// Returns false so that each error exit takes one line; the reason is stored only when the caller
// passed somewhere to put it.
bool Fail(std::string* pstrError, const char* szWhy)
{
    if (pstrError)
        *pstrError = szWhy;
    return false;
}

bool IsDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsIPv4(const std::string& s)
{
    in_addr addr;
    return inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

bool IsIPv6(const std::string& s)
{
    in6_addr addr;
    return inet_pton(AF_INET6, s.c_str(), &addr) == 1;
}

// Letters, digits and inner hyphens in dot-separated labels of 1..63 characters. A name whose
// last label is numeric must be a dotted-quad address: the browser would read it as one.
bool IsHostName(std::string_view s)
{
    // 253 characters is the longest dotted host name allowed; each label is limited to 63 below.
    if (s.empty() || s.size() > 253)
        return false;
    std::string_view last;
    size_t nStart = 0;
    while (true) {
        size_t nDot = s.find('.', nStart);
        std::string_view label = s.substr(nStart, nDot == std::string_view::npos ? std::string_view::npos : nDot - nStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-')
                return false;
        last = label;
        if (nDot == std::string_view::npos)
            break;
        nStart = nDot + 1;
    }
    if (IsDigits(last))
        return IsIPv4(std::string(s));
    return true;
}

bool ParsePort(std::string_view s, std::uint16_t* pnPort)
{
    // Anything longer than five digits is refused before stoul, so the conversion cannot overflow.
    // For example, "8080" gives 8080, while "0" and "65536" are refused.
    if (!IsDigits(s) || s.size() > 5)
        return false;
    unsigned long n = std::stoul(std::string(s));
    if (n == 0 || n > 65535)
        return false;
    *pnPort = static_cast<std::uint16_t>(n);
    return true;
}

} // namespace

bool ParseMapHost(std::string_view strText, CMapHost* pHost, std::string* pstrError)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!strText.empty() && isBlank(strText.front()))
        strText.remove_prefix(1);
    while (!strText.empty() && isBlank(strText.back()))
        strText.remove_suffix(1);
    if (strText.empty())
        return Fail(pstrError, "empty host");

    CMapHost host;
    std::string_view portText;
    bool bHasPort = false;
    bool bBracketed = false;

    // For example, "[::1]:81" gives the name ::1 and port 81, "[::1]" keeps the default port 80,
    // and "[::1]x" is refused. "[]" leaves an empty name that fails IsIPv6.
    if (strText.front() == '[') {
        size_t nClose = strText.find(']');
        if (nClose == std::string_view::npos)
            return Fail(pstrError, "unclosed '[' in address");
        host.m_strName = std::string(strText.substr(1, nClose - 1));
        if (!IsIPv6(host.m_strName))
            return Fail(pstrError, "not an IPv6 address inside brackets");
        std::string_view rest = strText.substr(nClose + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return Fail(pstrError, "unexpected text after the address");
            portText = rest.substr(1);
            bHasPort = true;
        }
        bBracketed = true;
    } else {
        // Two or more colons can only be a bare IPv6 address. It is still marked as bracketed so
        // that its authority gets brackets.
        size_t nColons = static_cast<size_t>(std::count(strText.begin(), strText.end(), ':'));
        if (nColons > 1) {
            // A bare IPv6 address; a port needs the bracketed form.
            host.m_strName = std::string(strText);
            if (!IsIPv6(host.m_strName))
                return Fail(pstrError, "not a host name or address");
            bBracketed = true;
        } else {
            // For example, "maps.example:8080" splits at the colon. "maps.example:" gives an empty
            // port text, which ParsePort refuses.
            size_t nColon = strText.find(':');
            host.m_strName = std::string(strText.substr(0, nColon));
            if (nColon != std::string_view::npos) {
                portText = strText.substr(nColon + 1);
                bHasPort = true;
            }
            if (!IsHostName(host.m_strName))
                return Fail(pstrError, "not a host name or address");
        }
    }

    if (bHasPort && !ParsePort(portText, &host.m_nPort))
        return Fail(pstrError, "port must be a number from 1 to 65535");

    // The authority names a port only when the text did, so the default 80 stays implicit in the
    // URL.
    host.m_strAuthority = bBracketed ? "[" + host.m_strName + "]" : host.m_strName;
    if (bHasPort)
        host.m_strAuthority += ":" + std::to_string(host.m_nPort);
    // pHost is written only on success, so a failed parse leaves the caller's value as it was;
    // with a null pHost the call only validates.
    if (pHost)
        *pHost = host;
    return true;
}

bool IsHostConnected(const CMapHost& host, int nTimeoutMs)
{
    if (host.m_strName.empty())
        return false;
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(host.m_strName), host.m_nPort);
    // The timeout is clamped to at least 1 ms, so a zero or negative value never becomes Qt's -1,
    // which means waiting without limit.
    bool bConnected = socket.waitForConnected(std::max(nTimeoutMs, 1));
    socket.abort();
    return bConnected;
}
