// Posts and their comments at the HTTP level: only the author changes a post
// or a comment, other workspaces never reach them, deleting a post takes its
// comments along, and each post record carries its comment count and its
// most recent commenters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;

namespace {

// One workspace with four members, and one outsider with a workspace of their own.
struct Team {
  TestService svc;
  Account owner, mate, third, fourth, outsider;
  // The owner is assigned first because join adds members through owner. The outsider signs up
  // separately, so it never shares the workspace.
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = join("mate@example.test");
    third = join("third@example.test");
    fourth = join("fourth@example.test");
    outsider = svc.signup("outsider@example.test", "Other");
  }
  Account join(const std::string& email) { return svc.join(owner, email); }
  // call forwards to svc.request with the account's token. A std::nullopt body sends no body,
  // which the GET and DELETE probes rely on.
  Reply call(const std::string& method, const std::string& path, const Account& as,
             const std::optional<json>& body = std::nullopt) {
    return svc.request(method, path, body, as.token);
  }
  // post returns the new id as a string ready to build paths. The default title "Release notes" is
  // what several checks expect to find unchanged.
  std::string post(const Account& as, const std::string& title = "Release notes",
                   const std::string& content = "<p>What changed</p>") {
    auto r = call("POST", "/posts", as, json{{"title", title}, {"content", content}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["post"]["id"];
  }
  std::string comment(const Account& as, const std::string& post, const std::string& text) {
    auto r = call("POST", "/posts/" + post + "/comments", as, json{{"content", text}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["comment"]["id"];
  }
  // load and comment_texts always read as the owner, so they can check state after another
  // account's attempts without depending on that account's access.
  json load(const std::string& post) {
    auto r = call("GET", "/posts/" + post, owner);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json["post"];
  }
  std::vector<std::string> comment_texts(const std::string& post) {
    auto r = call("GET", "/posts/" + post + "/comments", owner);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> out;
    // Comments are kept in the order the service returns them, and the counts test expects newest
    // first.
    for (const auto& c : r.json["comments"]) out.push_back(c["content"]);
    return out;
  }
};

std::vector<std::string> commenter_ids(const json& post) {
  std::vector<std::string> out;
  for (const auto& c : post["recent_commenters"]) out.push_back(c["id"]);
  return out;
}

// The mate belongs to the same workspace, so each author-only action is expected to give 403 with
// its own error text, unlike the 404 an outsider gets.
TEST(Posts, OnlyTheAuthorEditsOrDeletesAPostOrAComment) {
  Team t;
  const auto post = t.post(t.owner, "Original", "<p>Body</p>");
  const auto comment = t.comment(t.owner, post, "Mine");
  struct Probe {
    const char* method;
    std::string path;
    json body;
    const char* error;
  };
  // The DELETE rows use nullptr, which becomes a null json. The loop below turns a null body into
  // no body at all.
  const std::vector<Probe> probes = {
      {"PUT",
       "/posts/" + post,
       {{"title", "Taken"}, {"content", "<p>x</p>"}},
       "Only the author can edit this post"},
      {"DELETE", "/posts/" + post, nullptr, "Only the author can delete this post"},
      {"PUT",
       "/comments/" + comment,
       {{"content", "Taken"}},
       "Only the author can edit this comment"},
      {"DELETE", "/comments/" + comment, nullptr, "Only the author can delete this comment"},
  };
  for (const auto& p : probes) {
    auto r = t.call(p.method, p.path, t.mate,
                    p.body.is_null() ? std::nullopt : std::optional<json>(p.body));
    EXPECT_EQ(r.status, 403) << p.method << " " << p.path << ": " << r.body;
    EXPECT_EQ(r.json.value("error", ""), p.error) << p.method << " " << p.path;
  }
  // Nothing changed, and the mate still reads and comments on the post.
  const auto loaded = t.load(post);
  EXPECT_EQ(loaded["title"], "Original");
  // Equal timestamps show that the four refused attempts left the post untouched.
  EXPECT_EQ(loaded["updated_at"], loaded["created_at"]);
  EXPECT_EQ(t.comment_texts(post), std::vector<std::string>{"Mine"});
  EXPECT_EQ(t.call("GET", "/posts/" + post, t.mate).status, 200);
  // The mate's "Theirs" comment must survive when the owner's comment is deleted later, which
  // shows that deleting a comment removes only that one.
  t.comment(t.mate, post, "Theirs");

  // The author may do all four.
  auto edited = t.call("PUT", "/posts/" + post, t.owner,
                       json{{"title", "Renamed"}, {"content", "<p>New</p>"}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json["post"]["title"], "Renamed");
  EXPECT_EQ(edited.json["post"]["content"], "<p>New</p>");
  EXPECT_NE(edited.json["post"]["updated_at"], edited.json["post"]["created_at"]);
  auto comment_edit = t.call("PUT", "/comments/" + comment, t.owner, json{{"content", "Fixed"}});
  ASSERT_EQ(comment_edit.status, 200) << comment_edit.body;
  EXPECT_EQ(comment_edit.json["comment"]["content"], "Fixed");
  EXPECT_NE(comment_edit.json["comment"]["updated_at"], comment_edit.json["comment"]["created_at"]);
  EXPECT_EQ(t.call("DELETE", "/comments/" + comment, t.owner).status, 200);
  EXPECT_EQ(t.comment_texts(post), std::vector<std::string>{"Theirs"});
  // After the delete, even the author gets 404 when reading the post.
  EXPECT_EQ(t.call("DELETE", "/posts/" + post, t.owner).status, 200);
  EXPECT_EQ(t.call("GET", "/posts/" + post, t.owner).status, 404);
}

// Every post and comment route is tried twice: as the outsider, expecting 404, and with no token,
// expecting 401.
TEST(Posts, AnotherWorkspaceNeverReachesAPost) {
  Team t;
  const auto post = t.post(t.owner);
  const auto comment = t.comment(t.owner, post, "Hello");
  const std::vector<std::pair<const char*, std::string>> probes = {
      {"GET", "/posts/" + post},
      {"PUT", "/posts/" + post},
      {"DELETE", "/posts/" + post},
      {"GET", "/posts/" + post + "/comments"},
      {"POST", "/posts/" + post + "/comments"},
      {"PUT", "/comments/" + comment},
      {"DELETE", "/comments/" + comment},
  };
  // One body holding both title and content serves every PUT and POST probe.
  const json body{{"title", "x"}, {"content", "x"}};
  for (const auto& [method, path] : probes) {
    // GET and DELETE probes send no body.
    const bool has_body = std::string(method) == "PUT" || std::string(method) == "POST";
    auto r = t.call(method, path, t.outsider, has_body ? std::optional<json>(body) : std::nullopt);
    EXPECT_EQ(r.status, 404) << method << " " << path << ": " << r.body;
    // This request is built without any token, so it is expected to be refused as unauthenticated
    // before any lookup.
    EXPECT_EQ(
        t.svc.request(method, path, has_body ? std::optional<json>(body) : std::nullopt).status,
        401)
        << method << " " << path;
  }
  // The post list is per workspace: the outsider sees none and the mate sees the owner's one post.
  EXPECT_EQ(t.call("GET", "/posts", t.outsider).json["posts"].size(), 0u);
  EXPECT_EQ(t.call("GET", "/posts", t.mate).json["posts"].size(), 1u);
  EXPECT_EQ(t.comment_texts(post), std::vector<std::string>{"Hello"});
  EXPECT_EQ(t.load(post)["title"], "Release notes");
}

// Deleting a post must remove its comment rows from the database itself, not just hide them, while
// the other post keeps its comment and count.
TEST(Posts, DeletingAPostTakesItsComments) {
  Team t;
  const auto post = t.post(t.owner);
  const auto kept = t.post(t.owner, "Another");
  const auto first = t.comment(t.mate, post, "One");
  t.comment(t.third, post, "Two");
  t.comment(t.mate, kept, "Stays");
  ASSERT_EQ(t.call("DELETE", "/posts/" + post, t.owner).status, 200);

  // The comment table is read directly through the service state, with post bound to "?". next()
  // must yield the single COUNT row, and column 0 must be zero.
  auto count = t.svc.state().db.query("SELECT COUNT(*) FROM post_comments WHERE post_id = ?", post);
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.integer(0), 0);
  // The comment's own author now gets 404, not 403, because its post is gone.
  EXPECT_EQ(t.call("PUT", "/comments/" + first, t.mate, json{{"content", "Late"}}).status, 404);
  EXPECT_EQ(t.call("GET", "/posts/" + post + "/comments", t.mate).status, 404);
  EXPECT_EQ(t.comment_texts(kept), std::vector<std::string>{"Stays"});
  const auto listed = t.call("GET", "/posts", t.mate).json["posts"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], kept);
  EXPECT_EQ(listed[0]["comment_count"], 1);
}

// Trace of authors in time order: owner a, mate b, third c, fourth d, mate e. Taking distinct
// authors from the latest gives mate (e), fourth (d), third (c), and the owner is cut off at
// three. After e is deleted, the mate's latest comment is b, so the order becomes fourth, third,
// mate.
TEST(Posts, CountsAndRecentCommentersFollowTheComments) {
  Team t;
  const auto post = t.post(t.owner);
  auto listed = t.call("GET", "/posts", t.mate).json["posts"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["comment_count"], 0);
  EXPECT_TRUE(listed[0]["recent_commenters"].empty());

  t.comment(t.owner, post, "a");
  t.comment(t.mate, post, "b");
  t.comment(t.third, post, "c");
  t.comment(t.fourth, post, "d");
  const auto last = t.comment(t.mate, post, "e");
  // Distinct authors, the latest commenter first, at most three.
  const std::vector<std::string> expected{t.mate.user_id, t.fourth.user_id, t.third.user_id};
  // The list is read as third, another member, and the record is expected to look the same to
  // them.
  listed = t.call("GET", "/posts", t.third).json["posts"];
  EXPECT_EQ(listed[0]["comment_count"], 5);
  EXPECT_EQ(commenter_ids(listed[0]), expected);
  EXPECT_EQ(listed[0]["recent_commenters"][0]["first_name"], "Test");
  EXPECT_EQ(listed[0]["recent_commenters"][0]["last_name"], "mat");
  EXPECT_EQ(commenter_ids(t.load(post)), expected);
  // Newest comment first.
  EXPECT_EQ(t.comment_texts(post), (std::vector<std::string>{"e", "d", "c", "b", "a"}));

  // Only the mate, as author of "e", can delete it. This recomputes both the count and the
  // commenter order.
  ASSERT_EQ(t.call("DELETE", "/comments/" + last, t.mate).status, 200);
  const auto after = t.load(post);
  EXPECT_EQ(after["comment_count"], 4);
  EXPECT_EQ(commenter_ids(after),
            (std::vector<std::string>{t.fourth.user_id, t.third.user_id, t.mate.user_id}));
}

// The second post is by the mate, so the author fields of the newest entry belong to the mate.
TEST(Posts, ListIsNewestFirstAndAnUnchangedSaveIsNoEdit) {
  Team t;
  const auto older = t.post(t.owner, "Older");
  const auto newer = t.post(t.mate, "Newer");
  const auto listed = t.call("GET", "/posts", t.owner).json["posts"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], newer);
  EXPECT_EQ(listed[1]["id"], older);
  EXPECT_EQ(listed[0]["author_id"], t.mate.user_id);
  EXPECT_EQ(listed[0]["author_first_name"], "Test");
  EXPECT_EQ(listed[0]["author_last_name"], "mat");

  // The title differs only by surrounding spaces and the content is identical. updated_at is still
  // expected to equal created_at, so the title is trimmed before comparing and a save with no real
  // change does not count as an edit.
  auto same = t.call("PUT", "/posts/" + older, t.owner,
                     json{{"title", " Older "}, {"content", "<p>What changed</p>"}});
  ASSERT_EQ(same.status, 200) << same.body;
  EXPECT_EQ(same.json["post"]["updated_at"], same.json["post"]["created_at"]);
}

// target selects the route: "post" creates, "edit" updates the post, "comment" adds a comment and
// "comment-edit" updates the comment.
struct BadText {
  const char* name;
  const char* target;  // "post", "edit", "comment"
  json body;
  int status;
};

class PostTexts : public ::testing::TestWithParam<BadText> {};

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each case gets a fresh Team with one post and one comment, so the edit targets exist. Unless
// target changes them, the request is POST /posts.
TEST_P(PostTexts, AreCheckedAtTheDoor) {
  const auto& c = GetParam();
  Team t;
  const auto post = t.post(t.owner);
  const auto comment = t.comment(t.owner, post, "Hi");
  std::string method = "POST", path = "/posts";
  // The comma operator assigns both method and path in one statement.
  if (std::string(c.target) == "edit") method = "PUT", path = "/posts/" + post;
  if (std::string(c.target) == "comment") path = "/posts/" + post + "/comments";
  if (std::string(c.target) == "comment-edit") method = "PUT", path = "/comments/" + comment;
  auto r = t.call(method, path, t.owner, c.body);
  EXPECT_EQ(r.status, c.status) << r.body;
  // For refusals the error text must not be empty, and the stored post title and comment list must
  // be unchanged. This is checked even for create cases, where nothing existing was touched.
  if (c.status == 400) {
    EXPECT_FALSE(r.json.value("error", "").empty()) << r.body;
    // A refused edit leaves the record as it was.
    EXPECT_EQ(t.load(post)["title"], "Release notes");
    EXPECT_EQ(t.comment_texts(post), std::vector<std::string>{"Hi"});
  }
}

// Limits covered: a 200-character title passes and 201 fails, a 5000-character comment passes and
// 5001 fails, and 200001 characters of content fails an edit. A number title and an array as
// content are refused. Each case name becomes the test name suffix, so it uses only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostTexts,
    ::testing::Values(
        BadText{"blank_title", "post", {{"title", "   "}, {"content", "<p>x</p>"}}, 400},
        BadText{"missing_content", "post", {{"title", "T"}}, 400},
        BadText{"blank_content", "post", {{"title", "T"}, {"content", " \n "}}, 400},
        BadText{"number_title", "post", {{"title", 5}, {"content", "x"}}, 400},
        BadText{"title_of_201", "post", {{"title", repeated("a", 201)}, {"content", "x"}}, 400},
        BadText{
            "title_of_200_accents", "post", {{"title", repeated("é", 200)}, {"content", "x"}}, 201},
        BadText{"edit_blank_title", "edit", {{"title", ""}, {"content", "x"}}, 400},
        BadText{"edit_content_too_long",
                "edit",
                {{"title", "T"}, {"content", repeated("a", 200001)}},
                400},
        BadText{"blank_comment", "comment", {{"content", "  "}}, 400},
        BadText{"comment_of_5001", "comment", {{"content", repeated("a", 5001)}}, 400},
        BadText{"comment_of_5000", "comment", {{"content", repeated("a", 5000)}}, 201},
        BadText{"comment_edit_blank", "comment-edit", {{"content", ""}}, 400},
        BadText{"comment_edit_array", "comment-edit", {{"content", json::array()}}, 400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
