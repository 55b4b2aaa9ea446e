// The endpoint under the pressure a public-facing server meets: floods of idle and slow connections,
// requests and handshakes trickled a byte at a time, oversized bodies announced in the headers.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "mgmt/Endpoint.h"
#include "mgmt/Transport.h"
#include "tests/mgmt/Flood.h"

using namespace ward::mgmt;
using namespace ward::mgmt::test;

namespace {

CallHandler Echo() {
  return [](Session&, const RtcCall& c) -> RtcValue { return *c.Find("text"); };
}

// One call as wardctl makes it: a fresh client, one connection, one call.
std::string WardctlEcho(int port, const std::string& text) {
  ClientModule cm(TransportSettings::ForCommandLine("127.0.0.1", static_cast<uint32_t>(port)));
  RtcCall call("Echo");
  call.SetWideString("text", text);
  return cm.Execute(call).AsWideString();
}

TEST(EndpointFlood, IdleAndSlowConnectionsFromOneAddressDoNotStarveAnother) {
  EndpointOptions o;
  o.KeepAliveTimeoutSeconds = 1;
  Endpoint ep(Echo(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  Flood flood(port, "127.0.0.2", 600, 300);
  ASSERT_EQ(flood.Opened(), 900u);  // the backlog took every one
  for (int i = 0; i < 5; ++i) {
    const std::string text = "call " + std::to_string(i) + " under the flood";
    EXPECT_EQ(WardctlEcho(port, text), text);
  }
}

// A deadline for the whole handshake and the whole request: a peer that sends a byte every 100 ms
// never lets a per-read time-out fire, and must be cut off all the same.
TEST(EndpointLimits, TrickledHandshakesAndRequestsMeetADeadline) {
  EndpointOptions o;
  o.HandshakeTimeoutSeconds = 1;
  o.RequestTimeoutSeconds = 1;
  std::mutex m;
  std::vector<std::string> refused;
  o.OnRefused = [&](const std::string&, const std::string& why) {
    std::lock_guard lk(m);
    refused.push_back(why);
  };
  Endpoint ep(Echo(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();

  const int silent = ConnectFrom(port);
  EXPECT_TRUE(ClosedByPeer(silent, 4000)) << "a connection that never starts its handshake";
  ::close(silent);

  // Each case opens its connection just before trickling into it: an idle one would be closed anyway.
  int hello = -1;
  std::unique_ptr<RawTls> request;
  const std::string head = "POST /sshdmgr HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a');
  const struct {
    const char* what;
    std::function<int()> open;
    std::function<bool(size_t)> sendByte;
  } cases[] = {
      {"a TLS record trickled into the handshake", [&] { return hello = ConnectFrom(port); },
       [&](size_t i) {
         static constexpr unsigned char rec[] = {0x16, 0x03, 0x01, 0x40, 0x00};
         const unsigned char b = i < sizeof rec ? rec[i] : 'a';
         return ::send(hello, &b, 1, MSG_NOSIGNAL) == 1;
       }},
      {"request headers trickled after the handshake",
       [&] {
         request = std::make_unique<RawTls>(port);
         return request->Ok() ? request->Fd() : -1;
       },
       [&](size_t i) { return request->Send(head.substr(i % head.size(), 1)); }},
  };
  for (const auto& c : cases) {
    const int fd = c.open();
    ASSERT_GE(fd, 0) << c.what;
    size_t sent = 0;
    bool closed = false;
    for (; sent < 40 && !closed; ++sent)  // 4 seconds of trickle at most
      closed = !c.sendByte(sent) || ClosedByPeer(fd, 100);
    EXPECT_TRUE(closed) << c.what;
    EXPECT_GT(sent, 5u) << c.what << ": bytes were taken before the cut";
  }
  ::close(hello);
  ep.Stop();
  std::lock_guard lk(m);
  EXPECT_EQ(std::count_if(
                refused.begin(), refused.end(),
                [](const std::string& w) { return w.starts_with("the request was not complete within 1"); }),
            1)
      << ::testing::PrintToString(refused);
}

// Refused from the headers alone, without waiting for a body that may never come.
TEST(EndpointLimits, BadHeadersAreAnsweredAtOnce) {
  EndpointOptions o;
  o.MaxBodyBytes = 4096;
  std::atomic<int> handled{0};
  Endpoint ep(
      [&](Session&, const RtcCall&) {
        ++handled;
        return RtcValue();
      },
      o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"POST /sshdmgr HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n", "HTTP/1.1 413 "},
      {"POST /sshdmgr HTTP/1.1\r\nHost: x\r\nContent-Length: 4097\r\n\r\n", "HTTP/1.1 413 "},
      {"POST /sshdmgr HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 "},
      {"POST /sshdmgr HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /sshdmgr HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /sshdmgr HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"hello\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const auto& c : cases) {
    RawTls raw(port);
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(raw.Send(c.request));
    // The request deadline is 10 s: an answer within 3 s was not waiting for a body.
    const std::string answer = raw.ReadUntilClosed(3000);
    EXPECT_TRUE(answer.starts_with(c.status)) << c.request.substr(0, 80) << " -> " << answer.substr(0, 40);
  }
  EXPECT_EQ(handled, 0);
}

TEST(EndpointLimits, ConnectionsPerAddressAreCapped) {
  EndpointOptions o;
  o.MaxConnectionsPerAddress = 4;
  std::atomic<int> capReports{0};
  o.OnRefused = [&](const std::string& peer, const std::string& why) {
    if (peer == "127.0.0.2" && why.starts_with("more than 4 connections")) ++capReports;
  };
  Endpoint ep(Echo(), o);
  const int port = ep.Bind("127.0.0.1", 0);
  ep.Start();
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(ConnectFrom(port, "127.0.0.2"));
  for (int i = 0; i < 3; ++i) {
    const int over = ConnectFrom(port, "127.0.0.2");
    EXPECT_TRUE(ClosedByPeer(over, 2000)) << "connection " << 5 + i << " from one address";
    ::close(over);
  }
  for (int fd : held) EXPECT_FALSE(ClosedByPeer(fd, 50));
  EXPECT_EQ(WardctlEcho(port, "another address"), "another address");
  // A freed place is taken again.
  ::close(held.back());
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  held.push_back(ConnectFrom(port, "127.0.0.2"));
  EXPECT_FALSE(ClosedByPeer(held.back(), 300));
  for (int fd : held) ::close(fd);
  ep.Stop();
  EXPECT_EQ(capReports, 1);  // one report, not one per connection
}

}  // namespace
