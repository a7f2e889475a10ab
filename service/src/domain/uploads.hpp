#pragma once
// Uploaded files: storing the bytes under the data folder by a random key,
// the attachment records (audio gets a transcoded copy, domain/transcode),
// linking them to a message and serving them back under /cdn/{key}. A file belongs to the channel
// it was uploaded to; only a member of that channel may upload to it, and only its uploader may
// link it. A task card's file belongs to the card instead: only members of the card's workspace
// upload to it, and it goes when the card goes.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/channels.hpp"

namespace orbisk::domain::uploads {

using nlohmann::json;

// Creates the uploads folder and starts the audio transcoder, which takes up
// what an earlier run left unfinished.
void prepare(SharedState& s);
// Where the stored files live, and the address a stored file is served at.
std::filesystem::path files_folder(SharedState& s);
std::string file_url(SharedState& s, const std::string& key);

struct NewFile {
  std::string target_type;  // "channel", "dm", "thread" (the target id is the channel id) or
                            // "task-card" (the card id)
  std::string target_id;
  std::string name;
  std::string content_type;
  std::string data_base64;
};
// Decodes, checks the size limit, stores and answers the attachment record.
json upload(SharedState& s, const auth::Session& session, const NewFile& file);

// Standard Base64 (with padding, no line breaks) to bytes; nothing when malformed.
std::optional<std::string> decode_base64(const std::string& text);
// "File is too large (limit 50 MB)" for the configured limit.
std::string too_large_text(std::size_t limit_bytes);
// The body size an upload of `limit_bytes` of file content may need (Base64 plus the fields).
std::size_t request_body_limit(std::size_t limit_bytes);

// Checks that every id names a file this user uploaded to this channel and
// that no message holds yet (400 otherwise). Caller holds the db lock.
void check_linkable(SharedState& s, const auth::Session& session, const channels::Channel& channel,
                    const std::vector<std::string>& ids);
// Links the files to the message. Caller holds the db lock and checked the ids.
void link(SharedState& s, const std::vector<std::string>& ids, std::int64_t message_id);
// The attachment records of a message, in upload order.
json of_message(SharedState& s, std::int64_t message_id);

// The attachment records attached to a card, in the order they were attached. Caller holds the
// db lock.
json of_card(SharedState& s, const std::string& card_id);
// The stored keys (files and transcoded copies) of the attachments of one card, of every card of
// a list, or of every card of a board, read before the rows go. Caller holds the db lock.
enum class CardScope { card, list, board };
std::vector<std::string> card_file_keys(SharedState& s, CardScope scope, const std::string& id);
// Removes stored files whose rows are gone; a file already missing is no fault.
void remove_stored(SharedState& s, const std::vector<std::string>& keys);

// Forgets the files of deleted messages (thread replies included) and of deleted channels: their
// attachment rows go in one transaction, and their stored files once it has committed, so a
// failure leaves both. `channel_id` narrows it to one channel; empty, every channel (at start-up,
// which finishes what a failure or a stop between a delete and this left). Never throws: the
// file host refuses such files meanwhile. Call it after the deleting change has committed, with
// no transaction open.
void forget_deleted(SharedState& s, const std::string& channel_id);

// A stored file as served: bytes, type and the headers that keep it inert.
struct Served {
  int status = 200;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};
// Serves the file stored under `key`; `range` is the Range header (may be empty).
Served serve(SharedState& s, const std::string& key, const std::string& range);

// Whether a type may be shown in place (images other than SVG, audio, video).
bool shown_inline(const std::string& content_type);
// The type a stored file is answered with: active types (HTML, SVG, XML,
// scripts) and malformed types become application/octet-stream.
std::string served_type(const std::string& content_type);

struct ByteRange {
  std::uint64_t first = 0, last = 0;  // inclusive
};
// Parses one "bytes=a-b", "bytes=a-" or "bytes=-n" range against a size.
// Nothing with `satisfiable` false when it lies outside; nothing with
// `satisfiable` true when the header is absent or not a single byte range.
std::optional<ByteRange> parse_range(const std::string& header, std::uint64_t size,
                                     bool& satisfiable);

}  // namespace orbisk::domain::uploads
