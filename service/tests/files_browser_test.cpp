// The files browser at the HTTP level: only files of the member's own
// channels and direct messages, the kind and channel filters, a name search
// that takes %, _ and \ literally, and paging values clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "domain/files_browser.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
namespace files_browser = orbisk::domain::files_browser;

namespace {

// Percent-encodes every byte except ASCII letters, digits and "-", ".", "~", so characters like
// "%", "_", "\" or spaces reach the service as themselves and not as URL syntax. For example,
// "_off" becomes "%5Foff" and "  song  " becomes "%20%20song%20%20".
std::string encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Four bytes hold the three characters "%XX" plus the terminating zero that snprintf writes.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A 1,000-character stem: one file gets this name, so the search cases can check that a long
// needle is matched in full.
const std::string kLongName = std::string(1000, 'q');

// Two members of one workspace and a stranger in another. Every file is
// posted by the owner; `member` is the one whose view is checked.
struct Shared {
  // Declared first on purpose: the initializers of owner and stranger call into svc, and members
  // are built in declaration order.
  TestService svc;
  Account owner = svc.signup("owner@example.test", "Acme");
  // Left empty here and filled in the constructor body, because joining needs the owner's account
  // first.
  Account member;
  Account stranger = svc.signup("stranger@example.test", "Elsewhere");
  // Channel ids, in order: the owner's #general, a private channel the member never joins, a
  // private channel the member joins and then leaves, the owner–member direct message, and the
  // stranger's #general.
  std::string general, secret, left, dm, foreign;

  Shared() {
    member = svc.join(owner, "member@example.test");
    general = svc.general_channel(owner);
    foreign = svc.general_channel(stranger);
    // "secret" never gets the member. "was-here" invites the member so that the member can leave
    // it below.
    secret = private_channel("secret", false);
    left = private_channel("was-here", true);
    auto opened = svc.post("/chat/dms", {{"orgId", owner.org_id}, {"otherUserId", member.user_id}},
                           owner.token);
    EXPECT_LT(opened.status, 300) << opened.body;
    dm = opened.json["channel"]["id"];

    // Each send is a separate message, so the newest-first order expected by the "documents" case
    // follows the order of these calls. Within one message, the expected lists keep the attachment
    // order.
    send(owner, general, {{"photo.png", "image/png"}, {"clip.mp4", "video/mp4"}});
    send(owner, general, {{"song.mp3", "audio/mpeg"}, {"report.pdf", "application/pdf"}});
    // In each of these pairs, the second name is a decoy. The literal-search cases expect only the
    // first name, so a "%" or "_" taken as a wildcard would wrongly pull the decoy in.
    send(owner, general, {{"100%_off.txt", "text/plain"}, {"100xxoff.txt", "text/plain"}});
    send(owner, general, {{"back\\slash.txt", "text/plain"}, {"backXslash.txt", "text/plain"}});
    // Mixed case, so that searching for "plan" shows the search ignores case.
    send(owner, general, {{"Quarterly_PLAN.key", "application/octet-stream"}});
    send(owner, general, {{kLongName + ".txt", "text/plain"}});
    send(owner, secret, {{"secret.png", "image/png"}});
    // Posted while the member still belongs to the channel; the member's view must still leave it
    // out after they leave.
    send(owner, left, {{"before-leaving.png", "image/png"}});
    EXPECT_EQ(svc.post("/chat/channels/" + left + "/leave", json::object(), member.token).status,
              200);
    // Posted after the member left; only the owner should see it.
    send(owner, left, {{"after-leaving.png", "image/png"}});
    send(owner, dm, {{"between-us.pdf", "application/pdf"}});
    // Posted in another workspace; only the stranger should see it.
    send(stranger, foreign, {{"foreign.png", "image/png"}});
    // Uploaded but never sent, and sent then deleted: neither is a shared file.
    upload(owner, general, "draft.png", "image/png");
    const auto gone = send(owner, general, {{"gone.png", "image/png"}});
    EXPECT_EQ(
        svc.request("DELETE", "/chat/channels/" + general + "/messages/" + gone, {}, owner.token)
            .status,
        200);
  }

  // Creates a non-public channel as the owner, adds the member only when with_member is true, and
  // returns the channel id.
  std::string private_channel(const std::string& name, bool with_member) {
    auto r = svc.post("/chat/channels", {{"name", name}, {"isPublic", false}}, owner.token);
    EXPECT_EQ(r.status, 201) << r.body;
    const std::string id = r.json["channel"]["id"];
    if (with_member) {
      EXPECT_EQ(
          svc.post("/chat/channels/" + id + "/invite", {{"userId", member.user_id}}, owner.token)
              .status,
          200);
    }
    return id;
  }

  std::string upload(const Account& a, const std::string& channel, const std::string& name,
                     const std::string& type) {
    // The stored bytes are the text "bytes of <name>". The entry test checks the reported size and
    // the bytes served against that text.
    auto r = svc.post("/upload",
                      {{"targetType", "channel"},
                       {"targetId", channel},
                       {"fileName", name},
                       {"contentType", type},
                       {"fileData", base64("bytes of " + name)}},
                      a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json["file"]["id"];
  }

  // Posts one message carrying the files; answers its id.
  std::string send(const Account& a, const std::string& channel,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    auto ids = json::array();
    for (const auto& [name, type] : files) ids.push_back(upload(a, channel, name, type));
    auto r = svc.post("/chat/channels/" + channel + "/messages",
                      {{"text", "<p>files</p>"}, {"attachmentIds", ids}}, a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    // The message id may come back as a JSON string or a number. A number is turned into its JSON
    // text, so callers always get a string.
    return r.json["message"]["id"].is_string() ? r.json["message"]["id"].get<std::string>()
                                               : r.json["message"]["id"].dump();
  }

  std::vector<std::string> names(const std::string& query, const Account& who) {
    // A limit of 100 is well above the files anyone here sees, so one page returns the whole list.
    // The query argument must start with "&".
    auto r = svc.get("/files?limit=100" + query, who.token);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    std::vector<std::string> out;
    for (const auto& f : r.json["files"]) out.push_back(f["name"]);
    return out;
  }
};

// A function-local static: it is built once, on first use, and every test shares this one service
// and its files. Tests must therefore only read from it.
Shared& shared() {
  static Shared instance;
  return instance;
}

// Compares names without regard to order; any duplicates would collapse.
std::set<std::string> as_set(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

// Twelve names. "before-leaving.png" is kept here for the owner's set and removed for the
// member's, which leaves the 11 files that the paging tests count. "draft.png" and "gone.png" are
// in no set.
const std::set<std::string> kMemberSees = {
    "photo.png",          "clip.mp4",         "song.mp3",           "report.pdf",
    "100%_off.txt",       "100xxoff.txt",     "back\\slash.txt",    "backXslash.txt",
    "Quarterly_PLAN.key", kLongName + ".txt", "before-leaving.png", "between-us.pdf"};

}  // namespace

TEST(FilesBrowser, MemberSeesOnlyFilesOfTheirOwnChannelsAndDirectMessages) {
  auto& t = shared();
  // "before-leaving.png" is in a channel the member left: it must not show either.
  std::set<std::string> expected = kMemberSees;
  expected.erase("before-leaving.png");
  EXPECT_EQ(as_set(t.names("", t.member)), expected);
  // The owner also sees the private channel and both files of the channel the member left.
  auto owner_sees = kMemberSees;
  // The owner is in every channel of the workspace, including the direct message, so their set is
  // the member's plus these two.
  owner_sees.insert({"secret.png", "after-leaving.png"});
  EXPECT_EQ(as_set(t.names("", t.owner)), owner_sees);
  // The stranger's view holds nothing from the other workspace.
  EXPECT_EQ(as_set(t.names("", t.stranger)), std::set<std::string>{"foreign.png"});
}

struct FilterCase {
  const char* label;
  std::string query;               // appended to /files?limit=100
  std::vector<std::string> names;  // in answer order (newest message first)
};

class FilesBrowserFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(FilesBrowserFilters, ListsExactlyTheMatchingFiles) {
  auto& t = shared();
  const auto& c = GetParam();
  std::string query = c.query;
  // The cases are values fixed when the suite is instantiated, before any channel exists. So
  // placeholders such as "{general}" are swapped here for the real ids. Only the first occurrence
  // of each mark is replaced.
  for (const auto& [mark, id] : {std::pair<std::string, std::string>{"{general}", t.general},
                                 {"{secret}", t.secret},
                                 {"{left}", t.left},
                                 {"{dm}", t.dm},
                                 {"{foreign}", t.foreign}})
    if (auto at = query.find(mark); at != std::string::npos) query.replace(at, mark.size(), id);
  // Compared as vectors, so the answer order must match exactly.
  EXPECT_EQ(t.names(query, t.member), c.names) << c.label;
}

// "documents" takes every file that is not an image, video or audio, including text/plain and
// application/octet-stream. In "search and kind together", "o" also matches "before-leaving.png"
// and "secret.png" is an image, but the member sees neither, so only "photo.png" remains. Five
// thousand "q"s are longer than the 1,004-character name, so they match nothing. The name
// generator uses the index because the labels contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesBrowserFilters,
    testing::Values(
        FilterCase{"images", "&fileType=images", {"photo.png"}},
        FilterCase{"videos", "&fileType=videos", {"clip.mp4"}},
        FilterCase{"audio", "&fileType=audio", {"song.mp3"}},
        FilterCase{"documents, newest message first",
                   "&fileType=documents",
                   {"between-us.pdf", kLongName + ".txt", "Quarterly_PLAN.key", "back\\slash.txt",
                    "backXslash.txt", "100%_off.txt", "100xxoff.txt", "report.pdf"}},
        FilterCase{"kind in any case", "&fileType=IMAGES", {"photo.png"}},
        FilterCase{"one channel and one kind", "&channelId={general}&fileType=audio", {"song.mp3"}},
        FilterCase{"the direct message", "&channelId={dm}", {"between-us.pdf"}},
        FilterCase{"a channel never joined", "&channelId={secret}", {}},
        FilterCase{"a channel left", "&channelId={left}", {}},
        FilterCase{"another workspace's channel", "&channelId={foreign}", {}},
        FilterCase{"percent is literal", "&searchQuery=" + encoded("%"), {"100%_off.txt"}},
        FilterCase{"underscore is literal", "&searchQuery=" + encoded("_off"), {"100%_off.txt"}},
        FilterCase{"backslash is literal", "&searchQuery=" + encoded("\\"), {"back\\slash.txt"}},
        FilterCase{"search ignores case", "&searchQuery=plan", {"Quarterly_PLAN.key"}},
        FilterCase{"search is trimmed", "&searchQuery=" + encoded("  song  "), {"song.mp3"}},
        FilterCase{"search of spaces only is no search",
                   "&fileType=audio&searchQuery=" + encoded("   "),
                   {"song.mp3"}},
        FilterCase{"a 1,000-character search", "&searchQuery=" + kLongName, {kLongName + ".txt"}},
        FilterCase{"a 1,000-character search of wildcards",
                   "&searchQuery=" + encoded(std::string(1000, '%')),
                   {}},
        FilterCase{"a search longer than any name", "&searchQuery=" + std::string(5000, 'q'), {}},
        FilterCase{"search and kind together",
                   "&fileType=images&searchQuery=" + encoded("o"),
                   {"photo.png"}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::to_string(info.index); });

struct PagingCase {
  std::string query;
  // The expected HTTP status. The rows with 400 leave the numeric fields at zero; they are never
  // read.
  int status;
  std::int64_t page, limit, total_pages, count;
  bool has_more;
};

class FilesBrowserPaging : public testing::TestWithParam<PagingCase> {};

// The member sees 11 files.
TEST_P(FilesBrowserPaging, ClampsOutOfRangeValues) {
  auto& t = shared();
  const auto& c = GetParam();
  auto r = t.svc.get("/files?" + c.query, t.member.token);
  ASSERT_EQ(r.status, c.status) << c.query << ": " << r.body;
  // For a refused request, only a string "error" field is checked.
  if (c.status != 200) {
    EXPECT_TRUE(r.json["error"].is_string()) << r.body;
    return;
  }
  const auto& p = r.json["pagination"];
  EXPECT_EQ(p["page"], c.page) << c.query;
  EXPECT_EQ(p["limit"], c.limit) << c.query;
  // The total is 11 in every accepted case, whatever page is asked for.
  EXPECT_EQ(p["total"], 11) << c.query;
  EXPECT_EQ(p["totalPages"], c.total_pages) << c.query;
  EXPECT_EQ(p["hasMore"], c.has_more) << c.query;
  EXPECT_EQ(static_cast<std::int64_t>(r.json["files"].size()), c.count) << c.query;
}

// With limit=4, totalPages = ceil(11 / 4) = 3, and page 3 holds 11 - 8 = 3 files. Page 4 is past
// the end: it stays 4 but holds 0 files and has no more. Page 0 or -7 becomes 1. An overlong page
// number becomes files_browser::kMaxPage. A limit of 0 or -1 becomes 1, giving 11 pages, and
// 100000 becomes 100. Empty values fall back to page 1 and limit 20. Non-integers and an unknown
// kind give 400.
INSTANTIATE_TEST_SUITE_P(Cases, FilesBrowserPaging,
                         testing::Values(PagingCase{"", 200, 1, 20, 1, 11, false},
                                         PagingCase{"page=1&limit=4", 200, 1, 4, 3, 4, true},
                                         PagingCase{"page=3&limit=4", 200, 3, 4, 3, 3, false},
                                         PagingCase{"page=4&limit=4", 200, 4, 4, 3, 0, false},
                                         PagingCase{"page=0&limit=4", 200, 1, 4, 3, 4, true},
                                         PagingCase{"page=-7&limit=4", 200, 1, 4, 3, 4, true},
                                         PagingCase{"page=99999999999999999999999999&limit=4", 200,
                                                    files_browser::kMaxPage, 4, 3, 0, false},
                                         PagingCase{"limit=0", 200, 1, 1, 11, 1, true},
                                         PagingCase{"limit=-1", 200, 1, 1, 11, 1, true},
                                         PagingCase{"limit=100000", 200, 1, 100, 1, 11, false},
                                         PagingCase{"page=&limit=", 200, 1, 20, 1, 11, false},
                                         PagingCase{"page=two", 400, 0, 0, 0, 0, false},
                                         PagingCase{"limit=1.5", 400, 0, 0, 0, 0, false},
                                         PagingCase{"fileType=spreadsheets", 400, 0, 0, 0, 0,
                                                    false}));

TEST(FilesBrowser, PagesFollowOneAnotherWithoutGapsOrRepeats) {
  auto& t = shared();
  std::vector<std::string> paged;
  // Three pages of 4 cover all 11 files.
  for (int page = 1; page <= 3; ++page) {
    auto r = t.svc.get("/files?limit=4&page=" + std::to_string(page), t.member.token);
    ASSERT_EQ(r.status, 200) << r.body;
    for (const auto& f : r.json["files"]) paged.push_back(f["id"]);
  }
  std::vector<std::string> whole;
  const auto all = t.svc.get("/files?limit=100", t.member.token);
  for (const auto& f : all.json["files"]) whole.push_back(f["id"]);
  // The joined pages equal the single full list in the same order. This needs an order that stays
  // stable across requests.
  EXPECT_EQ(paged, whole);
  EXPECT_EQ(whole.size(), 11U);
}

TEST(FilesBrowser, EntryNamesItsChannelMessageAndUploader) {
  auto& t = shared();
  // Among the member's documents, only "between-us.pdf" contains "between".
  auto r = t.svc.get("/files?fileType=documents&searchQuery=between", t.member.token);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.json["files"].size(), 1U) << r.body;
  const auto& dm_file = r.json["files"][0];
  EXPECT_EQ(dm_file["channel_id"], t.dm);
  EXPECT_EQ(dm_file["channel_type"], "dm");
  EXPECT_EQ(dm_file["channel_name"], "Test own");  // the other person, as the member sees it
  EXPECT_EQ(dm_file["content_type"], "application/pdf");
  EXPECT_EQ(dm_file["uploaded_by"], t.owner.user_id);
  EXPECT_EQ(dm_file["uploader_name"], "Test own");
  // "bytes of between-us.pdf" is 9 + 14 = 23 bytes, which is the body that upload stored.
  EXPECT_EQ(dm_file["size"], std::string("bytes of between-us.pdf").size());
  // The file was sent in a top-level message, so it has no parent message.
  EXPECT_TRUE(dm_file["parent_message_id"].is_null());

  // For the member, the images list holds only "photo.png". at(0) throws if the list is empty,
  // which fails the test.
  auto image = t.svc.get("/files?fileType=images", t.member.token).json["files"].at(0);
  EXPECT_EQ(image["channel_type"], "channel");
  EXPECT_EQ(image["channel_name"], "general");
  // The message id leads to a message of that channel holding this very file.
  auto page = t.svc.get("/chat/channels/" + t.general + "/bootstrap", t.member.token);
  bool found = false;
  for (const auto& m : page.json["messages"]) {
    // The same normalization as in send, so string and numeric ids compare alike.
    const auto id = m["id"].is_string() ? m["id"].get<std::string>() : m["id"].dump();
    if (id != image["message_id"]) continue;
    // Once set, found stays true for the rest of the loop.
    for (const auto& a : m["attachments"]) found = found || a["id"] == image["id"];
  }
  EXPECT_TRUE(found) << image.dump();
  // The address serves the stored bytes.
  const std::string url = image["url"];
  // Only the path from "/cdn/" onward is requested, so the call goes to the test service whatever
  // host the url names. No token is passed, so the bytes are served without a session.
  auto served = t.svc.get(url.substr(url.find("/cdn/")));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "bytes of photo.png");
}

TEST(FilesBrowser, RefusesRequestsWithoutASession) {
  auto& t = shared();
  // The first call has no token at all; the second has a token the service cannot read.
  EXPECT_EQ(t.svc.get("/files").status, 401);
  EXPECT_EQ(t.svc.get("/files", "not-a-token").status, 401);
}
