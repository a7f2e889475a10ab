// File uploads and the file host: stored bytes come back identical, ranges,
// caching and inert serving of any type, the size limit, Base64 and access
// checks, and attachments linked to messages in answers, pages and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "app/config.hpp"

#include "domain/uploads.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
namespace uploads = orbisk::domain::uploads;

namespace {

std::string every_byte(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

Reply upload(TestService& svc, const Account& a, const std::string& channel,
             const std::string& name, const std::string& type, const std::string& bytes) {
  return svc.post("/upload",
                  {{"targetType", "channel"},
                   {"targetId", channel},
                   {"fileName", name},
                   {"contentType", type},
                   {"fileData", base64(bytes)}},
                  a.token);
}

// The path of a file URL on this service ("/cdn/KEY").
std::string cdn_path(const json& file) {
  const std::string url = file["url"];
  return url.substr(url.find("/cdn/"));
}

struct Fixture {
  TestService svc;
  Account a = svc.signup("a@example.test", "Acme");
  std::string general = svc.general_channel(a);
};

TEST(Uploads, StoredFileComesBackIdenticalWithItsRecord) {
  Fixture f;
  const auto bytes = every_byte(300'000);
  auto r = upload(f.svc, f.a, f.general, "photo.png", "image/png", bytes);
  ASSERT_EQ(r.status, 201) << r.body;
  const auto& file = r.json["file"];
  EXPECT_EQ(file["name"], "photo.png");
  EXPECT_EQ(file["size"], 300'000);
  EXPECT_EQ(file["contentType"], "image/png");
  EXPECT_EQ(file["uploadedBy"], f.a.user_id);
  const std::string url = file["url"];
  EXPECT_EQ(url.substr(url.find("/cdn/")), "/cdn/" + file["key"].get<std::string>());
  EXPECT_TRUE(file["transcodedUrl"].is_null());

  auto got = f.svc.get(cdn_path(file));
  ASSERT_EQ(got.status, 200);
  EXPECT_TRUE(got.body == bytes) << "served bytes differ from the upload";
  EXPECT_EQ(got.header("content-type"), "image/png");
  EXPECT_EQ(got.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(got.header("accept-ranges"), "bytes");
  EXPECT_EQ(got.header("cache-control"), "private, max-age=31536000, immutable");
  EXPECT_EQ(got.header("content-disposition").rfind("inline;", 0), 0U);
}

struct RangeCase {
  const char* name;
  const char* header;
  int status;
  std::size_t first, length;
  const char* content_range;
};

class Ranges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Ranges, AnswerThePartAsked) {
  const auto& c = GetParam();
  Fixture f;
  const auto bytes = every_byte(1000);
  auto r = upload(f.svc, f.a, f.general, "voice.ogg", "audio/ogg", bytes);
  ASSERT_EQ(r.status, 201) << r.body;
  auto got =
      f.svc.request("GET", cdn_path(r.json["file"]), std::nullopt, "", {{"Range", c.header}});
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.header("content-range"), c.content_range);
  if (c.status != 416) {
    EXPECT_TRUE(got.body == bytes.substr(c.first, c.length));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ranges,
    ::testing::Values(RangeCase{"start_and_end", "bytes=10-19", 206, 10, 10, "bytes 10-19/1000"},
                      RangeCase{"open_end", "bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
                      RangeCase{"suffix", "bytes=-5", 206, 995, 5, "bytes 995-999/1000"},
                      RangeCase{"end_past_size", "bytes=500-5000", 206, 500, 500,
                                "bytes 500-999/1000"},
                      RangeCase{"start_past_size", "bytes=1000-", 416, 0, 0, "bytes */1000"},
                      RangeCase{"several_ranges_whole_file", "bytes=0-1,5-6", 200, 0, 1000, ""},
                      RangeCase{"malformed_whole_file", "bytes=x-2", 200, 0, 1000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct InertCase {
  const char* name;
  const char* given_type;
  const char* served_type;
};

class LyingTypes : public ::testing::TestWithParam<InertCase> {};

TEST_P(LyingTypes, AreServedAsDownloadsThatCannotRun) {
  const auto& c = GetParam();
  Fixture f;
  const std::string page = "<html><script>alert(document.cookie)</script><svg onload=alert(1)>";
  auto r = upload(f.svc, f.a, f.general, "../../evil\".html", c.given_type, page);
  ASSERT_EQ(r.status, 201) << r.body;
  auto got = f.svc.get(cdn_path(r.json["file"]));
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.header("content-type"), c.served_type);
  EXPECT_EQ(got.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(got.header("content-security-policy"), "default-src 'none'; sandbox");
  const auto disposition = got.header("content-disposition");
  EXPECT_EQ(disposition.rfind("attachment; filename=\".._.._evil_.html\"", 0), 0U) << disposition;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LyingTypes,
    ::testing::Values(InertCase{"html", "text/html", "application/octet-stream"},
                      InertCase{"html_upper_case_with_charset", " TEXT/HTML; charset=utf-8",
                                "application/octet-stream"},
                      InertCase{"svg_as_image", "image/svg+xml", "application/octet-stream"},
                      InertCase{"xhtml", "application/xhtml+xml", "application/octet-stream"},
                      InertCase{"xml_suffix", "application/rss+xml", "application/octet-stream"},
                      InertCase{"not_a_type", "<script>", "application/octet-stream"},
                      InertCase{"header_injection", "text/plain\r\nX-Evil: 1",
                                "application/octet-stream"},
                      InertCase{"plain_text_kept", "text/plain", "text/plain"},
                      InertCase{"pdf_kept", "application/pdf", "application/pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Uploads, NamesAreKeptAsGivenAndNeverUsedAsPaths) {
  Fixture f;
  const std::string name = "../../token-secret\x01/" + std::string(480, 'n') + "\\..";
  auto r = upload(f.svc, f.a, f.general, name, "application/octet-stream", "overwrite?");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json["file"]["name"], name);
  const auto uploads_dir = f.svc.data_dir() / "uploads";
  for (const auto& entry : std::filesystem::directory_iterator(uploads_dir))
    EXPECT_EQ(entry.path().filename().string(), r.json["file"]["key"].get<std::string>());
  EXPECT_NE(f.svc.get(cdn_path(r.json["file"])).body, "") << "file is served under its key";
  ASSERT_TRUE(std::filesystem::exists(f.svc.data_dir() / "token-secret"));
  for (const char* probe : {"/cdn/..%2Ftoken-secret", "/cdn/%2E%2E%2Ftoken-secret",
                            "/cdn/..%2F..%2Fuploads", "/cdn/token-secret"}) {
    auto got = f.svc.get(probe);
    EXPECT_EQ(got.status, 404) << probe;
    EXPECT_EQ(got.body.find("overwrite?"), std::string::npos) << probe;
  }
}

TEST(Uploads, RefusesBadBase64) {
  Fixture f;
  for (const char* data : {"abc", "!!!!", "YWJj\nYWJj", "data:image/png;base64,YWJj", "YW=j"}) {
    auto r = f.svc.post("/upload",
                        {{"targetType", "channel"},
                         {"targetId", f.general},
                         {"fileName", "a.png"},
                         {"contentType", "image/png"},
                         {"fileData", data}},
                        f.a.token);
    EXPECT_EQ(r.status, 400) << data;
    EXPECT_EQ(r.json["error"], "fileData is not valid Base64") << data;
  }
}

TEST(Uploads, FilesOverTheLimitAreAnsweredWith413) {
  Fixture f;
  constexpr std::size_t limit = 50U * 1024 * 1024;
  // Just over the limit: refused from the Base64 length, before decoding.
  auto r = upload(f.svc, f.a, f.general, "big.bin", "", std::string(limit + 1, 'x'));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.json["error"], "File is too large (limit 50 MB)");
  EXPECT_TRUE(std::filesystem::is_empty(f.svc.data_dir() / "uploads"));
}

TEST(Uploads, LimitIsASetting) {
  std::vector<std::string> args{"orbisk-service", "--upload-limit", "3"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::string error;
  bool help = false;
  auto config = parse_args(static_cast<int>(argv.size()), argv.data(), error, help);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->upload_limit, 3U * 1024 * 1024);
  EXPECT_EQ(uploads::too_large_text(config->upload_limit), "File is too large (limit 3 MB)");
  EXPECT_EQ(uploads::too_large_text(1536U * 1024), "File is too large (limit 1.5 MB)");
  EXPECT_EQ(Config{}.upload_limit, 50U * 1024 * 1024);
}

TEST(Uploads, OnlyMembersOfTheTargetChannelMayUpload) {
  Fixture f;
  auto outsider = f.svc.signup("b@example.test", "Other");
  auto r = upload(f.svc, outsider, f.general, "a.txt", "text/plain", "hi");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(f.svc.post("/upload", {{"targetId", f.general}, {"fileData", "aGk="}}).status, 401);
  auto bad_target =
      f.svc.post("/upload", {{"targetType", "../x"}, {"targetId", f.general}, {"fileData", "aGk="}},
                 f.a.token);
  EXPECT_EQ(bad_target.status, 400);
}

TEST(Uploads, MessagesCarryTheirAttachmentsInAnswersPagesAndEvents) {
  Fixture f;
  auto member = f.svc.signup("b@example.test", "Other");
  SocketClient socket(f.svc.port());
  ASSERT_TRUE(socket.authenticate(f.a.token));
  auto one = upload(f.svc, f.a, f.general, "one.png", "image/png", "1").json["file"];
  // MP3 is served as uploaded, so its record does not change in the background.
  auto two = upload(f.svc, f.a, f.general, "two.mp3", "audio/mpeg", "2").json["file"];

  auto posted = f.svc.post("/chat/channels/" + f.general + "/messages",
                           {{"text", ""}, {"attachmentIds", {one["id"], two["id"]}}}, f.a.token);
  ASSERT_EQ(posted.status, 201) << posted.body;
  const auto& message = posted.json["message"];
  ASSERT_EQ(message["attachments"].size(), 2U);
  EXPECT_EQ(message["attachments"][0], one);
  EXPECT_EQ(message["attachments"][1], two);

  auto event = socket.wait_for("message");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["message"]["attachments"], message["attachments"]);
  auto page = f.svc.get("/chat/channels/" + f.general + "/bootstrap", f.a.token);
  EXPECT_EQ(page.json["messages"].back()["attachments"], message["attachments"]);

  // A file links once, and only by its uploader in its own channel.
  auto again = f.svc.post("/chat/channels/" + f.general + "/messages",
                          {{"text", "<p>x</p>"}, {"attachmentIds", {one["id"]}}}, f.a.token);
  EXPECT_EQ(again.status, 400);
  auto foreign_file =
      upload(f.svc, member, f.svc.general_channel(member), "b.png", "image/png", "b");
  auto borrowed = f.svc.post(
      "/chat/channels/" + f.general + "/messages",
      {{"text", "<p>x</p>"}, {"attachmentIds", {foreign_file.json["file"]["id"]}}}, f.a.token);
  EXPECT_EQ(borrowed.status, 400);
  auto wrong_type = f.svc.post("/chat/channels/" + f.general + "/messages",
                               {{"text", "<p>x</p>"}, {"attachmentIds", {1}}}, f.a.token);
  EXPECT_EQ(wrong_type.status, 400);
}

// ---- deleting what carries files ----

// A message in `channel` carrying two files, one with a finished transcoded copy, and the keys of
// everything stored for them.
struct Carried {
  std::string message_id;
  std::vector<std::string> keys;
};

Carried post_with_files(Fixture& f, const std::string& channel,
                        const std::optional<std::string>& parent = std::nullopt) {
  const auto target = parent ? "thread" : "channel";
  std::vector<std::string> ids, keys;
  for (const char* name : {"plan.pdf", "memo.ogg"}) {
    auto r = f.svc.post("/upload",
                        {{"targetType", target},
                         {"targetId", channel},
                         {"fileName", name},
                         {"contentType", "application/pdf"},
                         {"fileData", base64(every_byte(2000))}},
                        f.a.token);
    EXPECT_EQ(r.status, 201) << r.body;
    ids.push_back(r.json["file"]["id"]);
    keys.push_back(r.json["file"]["key"]);
  }
  // The transcoder's finished state: a stored copy named by the attachment.
  const std::string copy = "copy-" + keys.back();
  std::ofstream(f.svc.data_dir() / "uploads" / copy) << "mp3 bytes";
  {
    auto& db = f.svc.state().db;
    auto guard = db.lock();
    db.exec(
        "UPDATE attachments SET transcoded_key = ?, transcoded_content_type = 'audio/mpeg', "
        "transcode_status = 'ready' WHERE id = ?",
        copy, ids.back());
  }
  keys.push_back(copy);
  json body{{"text", "<p>files</p>"}, {"attachmentIds", ids}};
  if (parent) body["parentMessageId"] = std::stoll(*parent);
  auto posted = f.svc.post("/chat/channels/" + channel + (parent ? "/threads" : "/messages"), body,
                           f.a.token);
  EXPECT_EQ(posted.status, 201) << posted.body;
  const auto& record = parent ? posted.json : posted.json["message"];
  return {record["id"].dump(), keys};
}

// Whether the file host answers the key, and whether its bytes are in the data folder.
void expect_stored(Fixture& f, const std::vector<std::string>& keys, bool served, bool on_disk) {
  for (const auto& key : keys) {
    EXPECT_EQ(f.svc.get("/cdn/" + key).status, served ? 200 : 404) << key;
    EXPECT_EQ(std::filesystem::exists(f.svc.data_dir() / "uploads" / key), on_disk) << key;
  }
}

// The keys the files browser lists.
std::vector<std::string> browsed_keys(Fixture& f) {
  std::vector<std::string> keys;
  const auto page = f.svc.get("/files?limit=100", f.a.token);
  EXPECT_EQ(page.status, 200) << page.body;
  for (const auto& file : page.json["files"]) keys.push_back(file["key"]);
  return keys;
}

bool listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

struct DeletionCase {
  const char* name;
  // Posts what will be deleted in `channel` and deletes it; answers the keys that must go.
  std::function<std::vector<std::string>(Fixture&, const std::string& channel)> run;
};

Reply delete_as(Fixture& f, const std::string& path) {
  return f.svc.request("DELETE", path, std::nullopt, f.a.token);
}

class Deletions : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(Deletions, StopServingAndRemoveTheFilesOfWhatWentButNothingElse) {
  Fixture f;
  auto created = f.svc.post("/chat/channels", {{"name", "drafts"}}, f.a.token);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string channel = created.json["channel"]["id"];
  const auto kept = post_with_files(f, f.general);
  const auto gone = GetParam().run(f, channel);
  ASSERT_FALSE(gone.empty());
  expect_stored(f, gone, false, false);
  expect_stored(f, kept.keys, true, true);
  const auto browsed = browsed_keys(f);
  for (const auto& key : gone) EXPECT_FALSE(listed(browsed, key)) << key;
  EXPECT_TRUE(listed(browsed, kept.keys.front()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Deletions,
    ::testing::Values(
        DeletionCase{
            "message",
            [](Fixture& f, const std::string& channel) {
              const auto m = post_with_files(f, channel);
              EXPECT_EQ(
                  delete_as(f, "/chat/channels/" + channel + "/messages/" + m.message_id).status,
                  200);
              return m.keys;
            }},
        DeletionCase{
            "thread_reply",
            [](Fixture& f, const std::string& channel) {
              const auto parent = post_with_files(f, channel);
              const auto reply = post_with_files(f, channel, parent.message_id);
              EXPECT_EQ(
                  delete_as(f, "/chat/channels/" + channel + "/threads/" + reply.message_id).status,
                  200);
              expect_stored(f, parent.keys, true, true);
              return reply.keys;
            }},
        DeletionCase{"message_with_its_replies",
                     [](Fixture& f, const std::string& channel) {
                       auto parent = post_with_files(f, channel);
                       const auto reply = post_with_files(f, channel, parent.message_id);
                       EXPECT_EQ(delete_as(f, "/chat/channels/" + channel + "/messages/" +
                                                  parent.message_id)
                                     .status,
                                 200);
                       parent.keys.insert(parent.keys.end(), reply.keys.begin(), reply.keys.end());
                       return parent.keys;
                     }},
        DeletionCase{"channel",
                     [](Fixture& f, const std::string& channel) {
                       auto posted = post_with_files(f, channel);
                       // A file uploaded but never posted goes with its channel too.
                       auto loose = f.svc.post("/upload",
                                               {{"targetId", channel},
                                                {"fileName", "loose.txt"},
                                                {"contentType", "text/plain"},
                                                {"fileData", base64("loose")}},
                                               f.a.token);
                       posted.keys.push_back(loose.json["file"]["key"]);
                       EXPECT_EQ(delete_as(f, "/chat/channels/" + channel).status, 200);
                       return posted.keys;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Uploads, ARefusedDeleteKeepsTheFilesServed) {
  Fixture f;
  const auto m = post_with_files(f, f.general);
  auto outsider = f.svc.signup("b@example.test", "Other");
  auto refused =
      f.svc.request("DELETE", "/chat/channels/" + f.general + "/messages/" + m.message_id,
                    std::nullopt, outsider.token);
  EXPECT_EQ(refused.status, 404);
  expect_stored(f, m.keys, true, true);
}

TEST(Uploads, FilesWhoseRowsCouldNotGoStayUntilTheNextStartAndAreNotServedMeanwhile) {
  Fixture f;
  const auto m = post_with_files(f, f.general);
  auto& db = f.svc.state().db;
  {
    auto guard = db.lock();
    db.exec_script(
        "CREATE TRIGGER keep_attachments BEFORE DELETE ON attachments "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  }
  auto deleted = delete_as(f, "/chat/channels/" + f.general + "/messages/" + m.message_id);
  EXPECT_EQ(deleted.status, 200) << "the message itself is deleted: " << deleted.body;
  {
    auto guard = db.lock();
    auto rows = db.query("SELECT COUNT(*) FROM attachments");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.integer(0), 2) << "the rolled-back delete keeps the rows";
  }
  expect_stored(f, m.keys, false, true);
  EXPECT_TRUE(browsed_keys(f).empty());
  {
    auto guard = db.lock();
    db.exec_script("DROP TRIGGER keep_attachments");
  }
  f.svc.restart();
  expect_stored(f, m.keys, false, false);
  auto guard = f.svc.state().db.lock();
  auto rows = f.svc.state().db.query("SELECT COUNT(*) FROM attachments");
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.integer(0), 0);
}

}  // namespace
