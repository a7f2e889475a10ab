// Links from outside: only the two known shapes pass, and a link that is
// refused never reaches the page; accepted ones wait for the page to listen.
#include "app/deep_link.hpp"

#include <gtest/gtest.h>

#include "app/link_inbox.hpp"

namespace orbisk {
namespace {

// Used as a well-formed invite token in accepted links and in the inbox payload below.
const std::string kToken = "Qm9vbGVhbl9pbnZpdGVfdG9rZW5fMzJi";  // the service's 32-letter shape

TEST(DeepLink, AcceptsTheKnownShapes) {
  // DeepLink fields run kind, token, the two channel ids, then the two app-return parts, unused
  // ones empty. One trailing slash is tolerated, scheme and host match in any case while the token
  // keeps its own, the token may hold . ~ - _, and exactly kMaxInviteTokenBytes is still accepted.
  const std::pair<std::string, DeepLink> cases[] = {
      {"orbisk://invite/" + kToken, {DeepLink::Kind::Invite, kToken, {}, {}, {}, {}}},
      {"orbisk://invite/" + kToken + "/", {DeepLink::Kind::Invite, kToken, {}, {}, {}, {}}},
      {"ORBISK://Invite/" + kToken, {DeepLink::Kind::Invite, kToken, {}, {}, {}, {}}},
      {"orbisk://invite/a.b~c-d_e", {DeepLink::Kind::Invite, "a.b~c-d_e", {}, {}, {}, {}}},
      {"orbisk://invite/" + std::string(kMaxInviteTokenBytes, 't'),
       {DeepLink::Kind::Invite, std::string(kMaxInviteTokenBytes, 't'), {}, {}, {}, {}}},
      {"orbisk://channel/12/345", {DeepLink::Kind::Channel, {}, "12", "345", {}, {}}},
      {"orbisk://channel/org_a-1/general-2/",
       {DeepLink::Kind::Channel, {}, "org_a-1", "general-2", {}, {}}},
  };
  for (const auto& [text, expected] : cases) {
    std::string why;
    // why receives the refusal reason and is printed only if parsing fails.
    const auto link = parse_deep_link(text, &why);
    ASSERT_TRUE(link.has_value()) << text << ": " << why;
    EXPECT_EQ(*link, expected) << text;
  }
}

// App returns keep their query and fragment raw, still percent-encoded, split at the #; a
// 1500-byte code is still accepted.
TEST(DeepLink, PassesConsentReturnsOnAsTheyCame) {
  const auto app_return = [](std::string query, std::string fragment) {
    DeepLink link{DeepLink::Kind::AppReturn, {}, {}, {}, {}, {}};
    link.query = std::move(query);
    link.fragment = std::move(fragment);
    return link;
  };
  const std::string long_code(1500, 'c');
  const std::pair<std::string, DeepLink> cases[] = {
      {"orbisk://apps/return?installation_id=77&setup_action=install&state=s1",
       app_return("installation_id=77&setup_action=install&state=s1", "")},
      {"orbisk://apps/return?code=" + long_code + "&state=s2",
       app_return("code=" + long_code + "&state=s2", "")},
      {"orbisk://apps/return?trelloState=s3#token=abc", app_return("trelloState=s3", "token=abc")},
      {"orbisk://apps/return?trelloState=s3#error=Token%20request%20rejected",
       app_return("trelloState=s3", "error=Token%20request%20rejected")},
  };
  for (const auto& [text, expected] : cases) {
    std::string why;
    const auto link = parse_deep_link(text, &why);
    ASSERT_TRUE(link.has_value()) << text << ": " << why;
    EXPECT_EQ(*link, expected) << text;
  }
  // to_json writes the kind as app-return and includes the fragment key even when it is empty.
  EXPECT_EQ(app_return("code=1", "").to_json(),
            (Json{{"kind", "app-return"}, {"query", "code=1"}, {"fragment", ""}}));
}

TEST(DeepLink, RefusesEverythingElseWithAReason) {
  // Covers the interface's own origin, empty or extra path segments, limits one byte over, literal
  // and encoded dot segments, encoded slashes and NULs, any query or fragment on invite links,
  // userinfo and ports, a missing authority, bytes outside ASCII or the URL grammar, unknown
  // paths, hosts and schemes, and app returns with no parameters or the wrong path.
  const std::string cases[] = {
      "",
      "orbisk:",
      "orbisk://localhost/",  // the interface's own origin
      "orbisk://localhost/index.html?inviteToken=abc",
      "orbisk://invite/",  // no token
      "orbisk://invite",
      "orbisk://invite//abc",
      "orbisk://invite/abc/def",                                        // more than a token
      "orbisk://invite/" + std::string(kMaxInviteTokenBytes + 1, 't'),  // over-long token
      "orbisk://invite/..",
      "orbisk://invite/.",
      "orbisk://invite/../../etc",  // dot segments (a URL parser drops them)
      "orbisk://invite/./abc",
      "orbisk://channel/1/../2",
      "orbisk://invite/%2e%2e",     // encoded dot segment
      "orbisk://invite/abc%2Fdef",  // encoded slash
      "orbisk://invite/abc%00",
      "orbisk://invite/abc?next=https://evil.example",  // query
      "orbisk://invite/abc#frag",
      "orbisk://user@invite/abc",
      "orbisk://invite:80/abc",
      "orbisk:invite/abc",  // no authority
      "orbisk:///invite/abc",
      "orbisk://invite/ab c",  // outside the URL grammar
      "orbisk://invite/abc\"onload=\"x",
      "orbisk://invite/<script>",
      "orbisk://invite/abc\n",
      "orbisk://invite/t\xc3\xa9st",  // not ASCII
      "orbisk://channel/12",          // workspace only
      "orbisk://channel/12/34/56",
      "orbisk://channel/12/a.b",  // ids are letters, digits, - and _
      "orbisk://channel/" + std::string(kMaxIdBytes + 1, '1') + "/2",
      "orbisk://settings/profile",  // unknown path
      "orbisk://INVITE.evil/abc",
      "https://invite/abc",  // another scheme
      "javascript:alert(1)",
      "orbisk://invite/" + std::string(kMaxDeepLinkBytes, 'a'),  // over the link limit
      "orbisk://apps/return",                                    // no parameters
      "orbisk://apps/other?code=1",
      "orbisk://apps/return/x?code=1",
      "orbisk://apps?code=1",
      "orbisk://user@apps/return?code=1",
      "orbisk://apps/return?code=<script>",
      "orbisk://apps/return?code=" + std::string(kMaxAppReturnBytes, 'c'),  // over its limit
  };
  for (const auto& text : cases) {
    std::string why;
    EXPECT_FALSE(parse_deep_link(text, &why).has_value()) << text;
    // Each refusal must also fill why, so a log line can say what was wrong.
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(DeepLink, OnlyOurSchemeCountsAsALinkOnTheCommandLine) {
  // Only a scheme prefix matched in any case and followed by a colon is checked, not the rest of
  // the link, so switches and other URLs on the command line are told apart from links.
  EXPECT_TRUE(looks_like_deep_link("orbisk://invite/x"));
  EXPECT_TRUE(looks_like_deep_link("Orbisk:anything"));
  EXPECT_FALSE(looks_like_deep_link("--automation"));
  EXPECT_FALSE(looks_like_deep_link("orbisk"));
  EXPECT_FALSE(looks_like_deep_link("https://orbisk.dev/"));
}

TEST(DeepLink, LogExcerptsAreOneShortPrintableLine) {
  // without_query cuts at whichever of ? or # comes first.
  EXPECT_EQ(without_query("orbisk://apps/return?code=secret#token=t"), "orbisk://apps/return");
  EXPECT_EQ(without_query("orbisk://apps/return#token=t"), "orbisk://apps/return");
  // Control bytes and the backslash become \x with two hex digits; past the limit, that many bytes
  // are kept and three dots appended, so 100 x's at limit 10 give ten x's and "...".
  EXPECT_EQ(printable_excerpt("a\nb\x1b[31m\\", 80), "a\\x0ab\\x1b[31m\\x5c");
  EXPECT_EQ(printable_excerpt(std::string(100, 'x'), 10), std::string(10, 'x') + "...");
}

// What the hub sent: the callback id it targeted and the full event payload.
struct Sent {
  std::uint32_t callback;
  Json payload;
};

TEST(LinkInbox, AcceptedLinksWaitForTheListenerAndRefusedOnesNeverArrive) {
  std::vector<Sent> sent;
  auto events = std::make_shared<EventHub>([&](std::uint32_t callback, Json payload) {
    sent.push_back({callback, payload});
  });
  LinkInbox inbox(events);
  // Accepted links are held while nobody listens; the refused one is dropped at receive, which
  // returns false.
  EXPECT_TRUE(inbox.receive("orbisk://invite/" + kToken));
  EXPECT_FALSE(inbox.receive("orbisk://invite/../../etc"));
  EXPECT_TRUE(sent.empty());

  // Registering the listener flushes the waiting link at once to callback 7, wrapped with the
  // event name and the id listen returned.
  const auto listener = events->listen(kDeepLinkEvent, 7);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].callback, 7u);
  EXPECT_EQ(sent[0].payload, (Json{{"event", kDeepLinkEvent},
                                   {"id", listener},
                                   {"payload", {{"kind", "invite"}, {"token", kToken}}}}));

  // With a listener present, a new link goes out immediately.
  EXPECT_TRUE(inbox.receive("orbisk://channel/1/2"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].payload["payload"],
            (Json{{"kind", "channel"}, {"workspaceId", "1"}, {"channelId", "2"}}));
  // Delivered once: a second listener gets only what comes next.
  events->listen(kDeepLinkEvent, 8);
  EXPECT_EQ(sent.size(), 2u);
}

TEST(LinkInbox, KeepsOnlyTheNewestLinksWhileNobodyListens) {
  std::vector<Sent> sent;
  auto events = std::make_shared<EventHub>([&](std::uint32_t callback, Json payload) {
    sent.push_back({callback, payload});
  });
  LinkInbox inbox(events);
  // kMaxWaiting + 3 links arrive with channel ids 0 up to kMaxWaiting + 2; the three oldest, 0 to
  // 2, are dropped, so delivery starts at 3 and ends at the newest, in arrival order.
  for (std::size_t i = 0; i < LinkInbox::kMaxWaiting + 3; ++i) {
    inbox.receive("orbisk://channel/1/" + std::to_string(i));
  }
  events->listen(kDeepLinkEvent, 1);
  ASSERT_EQ(sent.size(), LinkInbox::kMaxWaiting);
  EXPECT_EQ(sent.front().payload["payload"]["channelId"], "3");
  EXPECT_EQ(sent.back().payload["payload"]["channelId"],
            std::to_string(LinkInbox::kMaxWaiting + 2));
}

}  // namespace
}  // namespace orbisk
