// Audio transcoding with the real ffmpeg: an uploaded WAV gets an MP3 copy
// that is announced on the socket and served; a missing, failing, slow or
// oversized run marks the attachment failed with a reason while the original
// stays served; only the containers ffmpeg is meant to read are opened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "domain/transcode.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
namespace transcode = orbisk::domain::transcode;
namespace fs = std::filesystem;

namespace {

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A mono 16-bit PCM WAV of a 440 Hz tone.
std::string wav(double seconds, std::uint32_t rate = 16000) {
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string out = "RIFF";
  put_le(out, 36 + samples * 2, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, rate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    put_le(out, static_cast<std::uint16_t>(v), 2);
  }
  return out;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string cdn_path(const std::string& url) { return url.substr(url.find("/cdn/")); }

bool looks_like_mp3(const std::string& bytes) {
  if (bytes.rfind("ID3", 0) == 0) return true;
  return bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
         (static_cast<unsigned char>(bytes[1]) & 0xe0) == 0xe0;
}

struct Posted {
  json file;
  std::int64_t message_id = 0;
};

Posted upload_and_post(TestService& svc, const Account& a, const std::string& channel,
                       const std::string& name, const std::string& type, const std::string& bytes) {
  auto up = svc.post("/upload",
                     {{"targetType", "channel"},
                      {"targetId", channel},
                      {"fileName", name},
                      {"contentType", type},
                      {"fileData", base64(bytes)}},
                     a.token);
  EXPECT_EQ(up.status, 201) << up.body;
  auto posted = svc.post("/chat/channels/" + channel + "/messages",
                         {{"text", ""}, {"attachmentIds", {up.json["file"]["id"]}}}, a.token);
  EXPECT_EQ(posted.status, 201) << posted.body;
  return {up.json["file"], posted.json["message"]["id"].get<std::int64_t>()};
}

// Update events of one attachment until it is ready or failed.
std::vector<json> updates_until_done(SocketClient& socket, const std::string& attachment_id) {
  std::vector<json> seen;
  for (;;) {
    auto event = socket.wait_for("attachment-transcode-updated", std::chrono::seconds(30));
    if (!event) return seen;
    if ((*event)["attachment"]["id"] != attachment_id) continue;
    seen.push_back(*event);
    const auto status = (*event)["attachment"]["transcodeStatus"];
    if (status == "ready" || status == "failed") return seen;
  }
}

TEST(Transcode, WavBecomesMp3AnnouncedToTheChannelAndServed) {
  TestService svc;
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  SocketClient socket(svc.port());
  ASSERT_TRUE(socket.authenticate(a.token));

  const auto original = wav(2.0);
  auto sent = upload_and_post(svc, a, general, "voice-message-1.wav", "audio/wav", original);
  EXPECT_EQ(sent.file["transcodeStatus"], "pending");
  EXPECT_TRUE(sent.file["transcodedUrl"].is_null());

  const auto updates = updates_until_done(socket, sent.file["id"]);
  ASSERT_GE(updates.size(), 2U);
  EXPECT_EQ(updates.front()["attachment"]["transcodeStatus"], "processing");
  const auto& done = updates.back();
  EXPECT_EQ(done["channelId"], general);
  ASSERT_EQ(done["attachment"]["transcodeStatus"], "ready") << done.dump();
  EXPECT_EQ(done["attachment"]["transcodedContentType"], "audio/mpeg");
  EXPECT_TRUE(done["attachment"]["transcodeError"].is_null());
  // The message was posted before ffmpeg finished a 2 s file, or the list is empty.
  if (!done["messageIds"].empty()) {
    EXPECT_EQ(done["messageIds"], json::array({sent.message_id}));
  }

  const std::string url = done["attachment"]["transcodedUrl"];
  auto mp3 = svc.get(cdn_path(url));
  ASSERT_EQ(mp3.status, 200);
  EXPECT_EQ(mp3.header("content-type"), "audio/mpeg");
  EXPECT_TRUE(looks_like_mp3(mp3.body));
  EXPECT_LT(mp3.body.size(), original.size() / 2);
  EXPECT_NE(mp3.header("content-disposition").find("voice-message-1.mp3"), std::string::npos);
  EXPECT_TRUE(svc.get(cdn_path(sent.file["url"])).body == original) << "original kept";

  // Later readers get the finished fields with the message.
  auto page = svc.get("/chat/channels/" + general + "/bootstrap", a.token);
  const auto& attachment = page.json["messages"].back()["attachments"][0];
  EXPECT_EQ(attachment["transcodeStatus"], "ready");
  EXPECT_EQ(attachment["transcodedUrl"], url);
}

TEST(Transcode, MissingFfmpegFailsWithAReasonAndKeepsTheOriginal) {
  TestService::Options options;
  options.configure = [](Config& c) { c.ffmpeg = "/nonexistent/bin/ffmpeg"; };
  TestService svc(options);
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  SocketClient socket(svc.port());
  ASSERT_TRUE(socket.authenticate(a.token));

  const auto original = wav(0.5);
  auto sent = upload_and_post(svc, a, general, "memo.wav", "audio/wav", original);
  const auto updates = updates_until_done(socket, sent.file["id"]);
  ASSERT_FALSE(updates.empty());
  const auto& failed = updates.back()["attachment"];
  EXPECT_EQ(failed["transcodeStatus"], "failed");
  EXPECT_EQ(failed["transcodeError"],
            "ffmpeg was not found (/nonexistent/bin/ffmpeg); install ffmpeg or point --ffmpeg at "
            "it, then upload the file again");
  EXPECT_TRUE(failed["transcodedUrl"].is_null());
  auto served = svc.get(cdn_path(sent.file["url"]));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("content-type"), "audio/wav");
  EXPECT_TRUE(served.body == original);
}

TEST(Transcode, AReplysAudioIsAnnouncedWithItsThread) {
  // ffmpeg waits for a gate file, so the reply is linked before the copy is ready.
  const auto dir =
      fs::temp_directory_path() / ("orbisk-transcode-gate-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto gate = dir / "open";
  write(dir / "ffmpeg", "#!/bin/sh\nwhile [ ! -e '" + gate.string() +
                            "' ]; do sleep 0.05; done\nexec ffmpeg \"$@\"\n");
  fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
  TestService::Options options;
  options.configure = [&](Config& c) { c.ffmpeg = (dir / "ffmpeg").string(); };
  TestService svc(options);
  auto a = svc.signup("a@example.test", "Acme");
  const auto general = svc.general_channel(a);
  SocketClient socket(svc.port());
  ASSERT_TRUE(socket.authenticate(a.token));
  auto parent =
      svc.post("/chat/channels/" + general + "/messages", {{"text", "<p>q</p>"}}, a.token);
  ASSERT_EQ(parent.status, 201) << parent.body;
  const auto parent_id = parent.json["message"]["id"].get<std::int64_t>();
  auto up = svc.post("/upload",
                     {{"targetType", "thread"},
                      {"targetId", general},
                      {"fileName", "answer.wav"},
                      {"contentType", "audio/wav"},
                      {"fileData", base64(wav(0.5))}},
                     a.token);
  ASSERT_EQ(up.status, 201) << up.body;
  auto reply = svc.post("/chat/channels/" + general + "/threads",
                        {{"parentMessageId", parent_id},
                         {"text", "<p>a</p>"},
                         {"attachmentIds", {up.json["file"]["id"]}}},
                        a.token);
  ASSERT_EQ(reply.status, 201) << reply.body;
  write(gate, "");
  const auto updates = updates_until_done(socket, up.json["file"]["id"]);
  fs::remove_all(dir);
  ASSERT_FALSE(updates.empty());
  const auto& done = updates.back();
  EXPECT_EQ(done["attachment"]["transcodeStatus"], "ready") << done.dump();
  EXPECT_EQ(done["messageIds"], json::array());
  EXPECT_EQ(done["threadReplyIds"], json::array({reply.json["id"]}));
  EXPECT_EQ(done["parentMessageIds"], json::array({parent_id}));
}

TEST(Transcode, OnlyAudioThatIsNotMp3IsTranscoded) {
  for (const char* type : {"audio/wav", "audio/webm;codecs=opus", "audio/mp4", "audio/ogg",
                           "AUDIO/X-M4A", "audio/aac"})
    EXPECT_TRUE(transcode::wanted(type)) << type;
  for (const char* type : {"audio/mpeg", "audio/mp3", "video/webm", "image/png", "", "audio"})
    EXPECT_FALSE(transcode::wanted(type)) << type;
}

TEST(Transcode, PublicUrlNamesTheFiles) {
  TestService::Options options;
  options.configure = [](Config& c) { c.public_url = "https://files.example.test"; };
  TestService svc(options);
  auto a = svc.signup("a@example.test", "Acme");
  auto sent = upload_and_post(svc, a, svc.general_channel(a), "a.png", "image/png", "png");
  EXPECT_EQ(sent.file["url"],
            "https://files.example.test/cdn/" + sent.file["key"].get<std::string>());
  EXPECT_TRUE(sent.file["transcodeStatus"].is_null());
}

// One run of ffmpeg against files in a temporary folder.
struct RunCase {
  const char* name;
  std::string (*input)(const fs::path& dir);
  std::string program;  // empty: the real ffmpeg
  std::int64_t time_limit_ms;
  std::uint64_t output_limit;
  const char* error_start;  // empty: succeeds
};

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, EndAsExpected) {
  const auto& c = GetParam();
  const auto dir =
      fs::temp_directory_path() / ("orbisk-transcode-" + std::to_string(::getpid()) + "-" + c.name);
  fs::create_directories(dir);
  transcode::Job job;
  job.input = dir / "in";
  job.output = dir / "out";
  write(job.input, c.input(dir));
  job.ffmpeg = "ffmpeg";
  if (!c.program.empty()) {
    job.ffmpeg = (dir / "fake-ffmpeg").string();
    write(job.ffmpeg, c.program);
    fs::permissions(job.ffmpeg, fs::perms::owner_all);
  }
  job.time_limit = std::chrono::milliseconds(c.time_limit_ms);
  job.output_limit = c.output_limit;
  std::atomic<bool> cancel{false};
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = transcode::run(job, cancel);
  const auto took = std::chrono::steady_clock::now() - started;
  if (std::string(c.error_start).empty()) {
    EXPECT_TRUE(outcome.ok) << outcome.error;
  } else {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.rfind(c.error_start, 0), 0U) << outcome.error;
    EXPECT_EQ(outcome.error.find(dir.string()), std::string::npos) << "no server paths";
  }
  EXPECT_LT(took, std::chrono::milliseconds(c.time_limit_ms) + std::chrono::seconds(5));
  fs::remove_all(dir);
}

// An HLS playlist whose one segment is an MPEG-TS file elsewhere on the disk:
// read as a playlist, ffmpeg would transcode that other file.
std::string playlist(const fs::path& dir) {
  const auto segment = dir / "elsewhere.ts";
  const auto made = std::system(("ffmpeg -nostdin -loglevel error -f lavfi -i "
                                 "sine=frequency=440:duration=1 -c:a mp2 -f mpegts -y '" +
                                 segment.string() + "'")
                                    .c_str());
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(fs::exists(segment));
  return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + segment.string() +
         "\n#EXT-X-ENDLIST\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Runs,
    ::testing::Values(
        RunCase{"wav", [](const fs::path&) { return wav(1.0); }, "", 60'000, 1U << 20, ""},
        RunCase{"not_audio", [](const fs::path&) { return std::string(5000, 'x'); }, "", 60'000,
                1U << 20, "ffmpeg could not convert the file: "},
        RunCase{"local_playlist_refused", playlist, "", 60'000, 1U << 20,
                "ffmpeg could not convert the file: "},
        RunCase{"output_over_the_cap", [](const fs::path&) { return wav(20.0); }, "", 60'000,
                16U * 1024, "the transcoded file would exceed 16 KB"},
        RunCase{"too_slow", [](const fs::path&) { return wav(0.1); }, "#!/bin/sh\nexec sleep 30\n",
                500, 1U << 20, "transcoding took longer than 1 s and was stopped"},
        RunCase{"exit_code_without_words", [](const fs::path&) { return wav(0.1); },
                "#!/bin/sh\nexit 3\n", 60'000, 1U << 20, "ffmpeg failed with exit code 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
