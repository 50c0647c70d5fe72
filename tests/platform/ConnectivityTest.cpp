/*
 * Checks how ParseMapHost splits a typed map server address into a name, a port and the authority
 * text, and whether IsHostConnected can reach that host. Accepted inputs are table rows compared
 * field by field. Rejected inputs must return false, say why in the error string and leave the
 * target host as it was. The connection test parses the port of a local QTcpServer and tries the
 * same host while the server listens and again after it closes.
 */
#include "platform/Connectivity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include <ostream>

namespace {

// The expected split of one input. szAuthority carries the port only when one was typed, and it
// puts an IPv6 name in brackets.
struct HostCase {
    const char* szText;
    const char* szName;
    int nPort;
    const char* szAuthority;
};

// Lets gtest name each parameter in its output by the input text.
void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << '"' << c.szText << '"';
}

class MapHostAccepted : public testing::TestWithParam<HostCase> {};

TEST_P(MapHostAccepted, SplitsNameAndPort)
{
    const HostCase& c = GetParam();
    CMapHost host;
    std::string strError;
    ASSERT_TRUE(ParseMapHost(c.szText, &host, &strError)) << c.szText << ": " << strError;
    EXPECT_EQ(host.m_strName, c.szName);
    EXPECT_EQ(host.m_nPort, c.nPort);
    EXPECT_EQ(host.m_strAuthority, c.szAuthority);
}

// A missing port becomes 80 and blanks and tabs around the text are dropped. A bare "::1" still
// gets brackets in its authority.
INSTANTIATE_TEST_SUITE_P(
    Hosts, MapHostAccepted,
    testing::Values(HostCase{"maps.example.com", "maps.example.com", 80, "maps.example.com"},
                    HostCase{"localhost:8080", "localhost", 8080, "localhost:8080"},
                    HostCase{"  map-server.local:81 \t", "map-server.local", 81, "map-server.local:81"},
                    HostCase{"127.0.0.1", "127.0.0.1", 80, "127.0.0.1"},
                    HostCase{"127.0.0.1:65535", "127.0.0.1", 65535, "127.0.0.1:65535"},
                    HostCase{"[::1]:8000", "::1", 8000, "[::1]:8000"},
                    HostCase{"[fe80::1]", "fe80::1", 80, "[fe80::1]"},
                    HostCase{"::1", "::1", 80, "[::1]"},
                    HostCase{"x1", "x1", 80, "x1"}));

class MapHostRejected : public testing::TestWithParam<const char*> {};

TEST_P(MapHostRejected, SaysWhy)
{
    CMapHost host;
    // A sentinel: finding it unchanged afterwards shows that a failed parse writes nothing into
    // the host.
    host.m_strName = "untouched";
    std::string strError;
    EXPECT_FALSE(ParseMapHost(GetParam(), &host, &strError)) << GetParam();
    EXPECT_FALSE(strError.empty());
    EXPECT_EQ(host.m_strName, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Hosts, MapHostRejected,
                         testing::Values("", "   ", "http://maps.example.com", "maps.example.com/ViewerMap.aspx",
                                         "user@maps.example.com", "maps.example.com:0", "maps.example.com:65536",
                                         "maps.example.com:", "maps.example.com:80x", "maps.example.com:+80",
                                         "maps example.com", "-maps.example.com", "maps..example.com",
                                         "maps.example.com.", "maps.example.com?x=1", "maps_example.com",
                                         "999.1.1.1", "1.2.3", "[::1", "[::1]x", "[maps.example.com]:80",
                                         "1:2:3", "127.0.0.1:80:80", "ma\xc3\xa9ps.example.com", "a\nb"));

TEST(MapHostConnection, OpensOnlyWhereSomeoneListens)
{
    int argc = 0;
    // The Qt network classes need an application object. argc must outlive it because
    // QCoreApplication keeps a reference to it.
    QCoreApplication app(argc, nullptr);
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is read back through serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    CMapHost host;
    ASSERT_TRUE(ParseMapHost("127.0.0.1:" + std::to_string(server.serverPort()), &host));
    EXPECT_TRUE(IsHostConnected(host, 2000));

    server.close();
    EXPECT_FALSE(IsHostConnected(host, 2000));
    // A host that was never parsed fails as well.
    EXPECT_FALSE(IsHostConnected(CMapHost(), 2000));
}

} // namespace
